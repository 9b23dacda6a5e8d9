#pragma once

#include "LinetalkClass2Call.h"
#include "LinetalkDevice.h"
#include "LinetalkSerialPort.h"
#include "LoopThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A Class 1, Class 2 or Class 2.0 fax modem on a serial port (ttyS*, ttyUSB*, ttyACM*): a thread
// of its own owns the port, reports each RING and caller-id line within a
// waiting phase, and runs the fax session when the ringing call is answered.
// When the port goes away (a USB modem unplugged) it reports
// MODEM_EVENT_PORT_LOST, ends a call under way, and opens the port again as
// soon as it is back (MODEM_EVENT_OPENED).
class LinetalkModemLine : public LinetalkDevice
{
public:
    using Sink = std::function<void(int code, const std::string& text)>;
    using Log = std::function<void(const std::string& line)>;

    // Opens the device file (a full path) and sets the modem up for
    // reception (Class 1 where it has it, else Class 2.0 or 2); null, with
    // the reason in status, when no fax modem answers there.
    static std::unique_ptr<LinetalkModemLine> Open(const std::string& path, Sink sink, Log log,
                                                   LinetalkSerialPort::Status* status);

    // Ends a call under way and waits for the thread, which sees the stop
    // in every wait (its modem commands' included).
    ~LinetalkModemLine() override;
    LinetalkModemLine(const LinetalkModemLine&) = delete;
    LinetalkModemLine& operator=(const LinetalkModemLine&) = delete;

    void StartWaiting() override;
    int State() const override { return m_state.load(); }
    bool Answer(const std::string& recvFile) override;
    bool Lend(const PortWork& work) override;

    // How long an idle modem may stay silent before it is asked whether it
    // still answers (a minute); tests shorten it.
    static void SetWatchdogPeriod(std::chrono::milliseconds period);

private:
    LinetalkModemLine(std::string path, Sink sink, Log log);

    void Run();
    bool Stopping() const;
    bool Waiting() const;
    bool Reopen();
    bool SetUpModem();
    void OnLine(const std::string& line);
    void RunCall();
    void OnPortLost();
    void EndPhase();
    void RunLentWork();
    void Watchdog();

    const std::string m_path;
    const Sink m_sink;
    const Log m_log;
    LinetalkSerialPort m_port;                               // the thread's own once it runs
    int m_modems = 0;                                        // T30_SUPPORT_... of a Class 1 modem
    const LinetalkClass2Call::Dialect* m_classTwo = nullptr; // a Class 2/2.0 modem
    std::atomic<int> m_state;
    mutable std::mutex m_mutex;
    bool m_waiting = false; // a waiting phase was started and has not ended
    bool m_answered = false;
    std::string m_recvFile;
    const PortWork* m_lent = nullptr; // work waiting for the port, under m_mutex
    bool m_lentDone = false;
    std::condition_variable m_lentEnded;
    std::chrono::steady_clock::time_point m_lastRing;  // thread only
    bool m_ringing = false;                            // thread only
    std::chrono::steady_clock::time_point m_lastHeard; // thread only: the modem last spoke
    static std::atomic<long> s_watchdogMs;
    LoopThread m_thread{"modem line"};
};
