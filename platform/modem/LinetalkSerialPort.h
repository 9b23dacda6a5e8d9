#pragma once

#include <chrono>
#include <functional>
#include <string>

// A serial port a fax modem sits on, opened raw (no echo, no line editing,
// 8 data bits) and without making it our controlling terminal. Reads never
// block for longer than asked, so a thread that owns the port can keep its
// timers running. A port that goes away (a USB modem unplugged, the other
// end of a pseudo-terminal closed) reads as Lost.
class LinetalkSerialPort
{
public:
    enum class Status
    {
        Ok,
        Absent, // no such device
        Denied, // the user lacks the rights (not in the dialout group)
        Busy,   // another program holds the port
        Failed, // any other error
        Lost,   // the device went away while open
    };

    LinetalkSerialPort() = default;
    ~LinetalkSerialPort();
    LinetalkSerialPort(const LinetalkSerialPort&) = delete;
    LinetalkSerialPort& operator=(const LinetalkSerialPort&) = delete;

    // Opens the device file (a full path) and sets it raw.
    Status Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Writes all of data; false when the port is gone.
    bool Write(const std::string& data);
    // Appends what arrives within wait (nothing when wait passes quietly) to
    // data. Ok, or Lost when the device went away.
    Status Read(std::string* data, std::chrono::milliseconds wait);

    // Sends command + CR and collects the reply lines up to a final result
    // code (OK, ERROR, CONNECT, NO CARRIER, ...); false on silence within
    // wait, a lost port or a stop. Echoed command lines are left out.
    bool Command(const std::string& command, std::chrono::milliseconds wait, std::string* final,
                 std::string* lines);

    // What the thread that owns the port is asked to stop by: a command's
    // wait for its answer then ends within a moment (the command is still
    // sent, a hang-up among them). Without it a command waits its time.
    void SetStop(std::function<bool()> stopped) { m_stopped = std::move(stopped); }

    // The system's words for why the port could not be opened.
    const std::string& Reason() const { return m_reason; }

private:
    bool Stopped() const { return m_stopped && m_stopped(); }

    int m_fd = -1;
    std::string m_reason;
    std::function<bool()> m_stopped;
};
