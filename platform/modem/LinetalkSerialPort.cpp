/*
 * Drives a modem's serial device through POSIX calls. Open opens it non-blocking, takes an
 * exclusive flock so that two programs do not talk to one modem, and sets it raw at 115200 baud.
 * Write and Read wrap write and poll/read so a stalled or vanished device gives a status and never
 * hangs. Command builds on both: it writes an AT command, collects reply lines with
 * LinetalkModemReply, and looks at the stop at short intervals until a final result code or its
 * deadline.
 */
#include "LinetalkSerialPort.h"

#include "Deadline.h"
#include "LinetalkModemReply.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// How long a command's wait goes between two looks at the stop.
constexpr auto kStopLook = std::chrono::milliseconds(50);

// Maps open's errno to a Status; any value not listed is Failed.
LinetalkSerialPort::Status StatusOf(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return LinetalkSerialPort::Status::Absent;
    case EACCES:
    case EPERM:
        return LinetalkSerialPort::Status::Denied;
    case EBUSY:
    case EWOULDBLOCK:
        return LinetalkSerialPort::Status::Busy;
    default:
        return LinetalkSerialPort::Status::Failed;
    }
}

bool SetRaw(int fd)
{
    termios mode{};
    if (tcgetattr(fd, &mode) != 0)
        return false;
    cfmakeraw(&mode);
    // CLOCAL ignores the modem's carrier line and CREAD enables the receiver; hardware flow
    // control is turned off.
    mode.c_cflag |= CLOCAL | CREAD;
    mode.c_cflag &= ~tcflag_t(CRTSCTS);
    cfsetispeed(&mode, B115200);
    cfsetospeed(&mode, B115200);
    // VMIN 0 and VTIME 0 make read return at once with what is there; the waiting is done by poll
    // in Read.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &mode) == 0;
}
} // namespace

LinetalkSerialPort::~LinetalkSerialPort()
{
    Close();
}

LinetalkSerialPort::Status LinetalkSerialPort::Open(const std::string& path)
{
    // Reopening closes any port held before, so a failed Open leaves the object closed.
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        m_reason = std::strerror(error);
        return StatusOf(error);
    }
    // Another fax or modem program that holds the port holds this lock too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        m_reason = "held by another program";
        ::close(fd);
        return Status::Busy;
    }
    if (!SetRaw(fd))
    {
        m_reason = std::strerror(errno);
        ::close(fd);
        return Status::Failed;
    }
    // Drops bytes left in the device's buffers from before, so the first reply read is to the
    // first command sent.
    tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    m_reason.clear();
    return Status::Ok;
}

void LinetalkSerialPort::Close()
{
    // Safe to call twice: the descriptor is reset to -1, which the destructor and IsOpen rely on.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool LinetalkSerialPort::Write(const std::string& data)
{
    size_t done = 0;
    while (m_fd >= 0 && done < data.size())
    {
        const ssize_t written = ::write(m_fd, data.data() + done, data.size() - done);
        if (written > 0)
        {
            done += size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // The port is non-blocking, so a full output buffer gives EAGAIN; it waits up to a second
        // for room, and a timeout or an error on the device ends the write with false.
        if (written < 0 && errno == EAGAIN)
        {
            pollfd out{m_fd, POLLOUT, 0};
            if (::poll(&out, 1, 1000) > 0 && !(out.revents & (POLLERR | POLLHUP | POLLNVAL)))
                continue;
        }
        return false;
    }
    // Empty data on an open port is true; a closed port is false.
    return m_fd >= 0;
}

LinetalkSerialPort::Status LinetalkSerialPort::Read(std::string* data,
                                                    std::chrono::milliseconds wait)
{
    if (m_fd < 0)
        return Status::Lost;
    pollfd in{m_fd, POLLIN, 0};
    // One poll and at most one read of up to 4096 bytes per call; callers loop for more.
    const int ready = ::poll(&in, 1, int(wait.count()));
    if (ready < 0)
        return errno == EINTR ? Status::Ok : Status::Lost;
    if (ready == 0)
        return Status::Ok;
    char buffer[4096];
    const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    if (got > 0)
    {
        data->append(buffer, size_t(got));
        return Status::Ok;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return Status::Ok;
    // Zero bytes after a ready poll, or EIO: the device is gone.
    return Status::Lost;
}

bool LinetalkSerialPort::Command(const std::string& command, std::chrono::milliseconds wait,
                                 std::string* final, std::string* lines)
{
    if (!Write(command + "\r"))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string pending;
    // Each read waits for the time left clamped to [1, 50] ms, so a stop is seen within about 50
    // ms; a 2000 ms wait makes about 40 reads when the modem is silent.
    while (std::chrono::steady_clock::now() < deadline && !Stopped())
    {
        const std::chrono::milliseconds left(Deadline::MillisecondsUntil(deadline));
        if (Read(&pending, std::clamp(left, std::chrono::milliseconds(1), kStopLook)) != Status::Ok)
            return false;
        std::string line;
        // A partial line stays in pending until its end arrives; pending is local, so bytes after
        // the final line are dropped.
        while (LinetalkModemReply::TakeLine(&pending, &line))
        {
            // Only an exact copy of the command text counts as echo.
            if (line == command)
                continue; // the modem's echo
            if (LinetalkModemReply::IsFinal(line))
            {
                *final = line;
                return true;
            }
            if (lines)
                *lines += line + "\n";
        }
    }
    return false;
}
