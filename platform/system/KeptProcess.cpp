/*
 * Keeps one child program running and talks with it over a Unix socket pair. One end serves as the
 * child's input and output, and also its error output when asked; this object holds the other end.
 * Callers Send bytes, then Await until a completeness test passes, the deadline passes or a stop
 * test says so. Finish and the destructor close the channel and end the program through
 * ProgramRunner, while Forget kills its group without waiting.
 */
#include "KeptProcess.h"

#include "Deadline.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// How often a waiting caller asks whether it should stop.
constexpr int kStopCheckMs = 20;
} // namespace

KeptProcess::~KeptProcess()
{
    if (m_pid > 0)
        Finish(kEndWaitMs);
    CloseChannel();
}

bool KeptProcess::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& environment, Errors errors,
                        const Confinement& confinement)
{
    int channel[2];
    // Close-on-exec keeps both ends of the channel out of any other program this process runs.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return false;
    m_pid = ProgramRunner::Start(program, args, channel[1], channel[1], environment,
                                 errors == Errors::WithOutput ? channel[1] : -1, confinement);
    // Our copy of the child's end is closed at once, so the channel reads end-of-file once the
    // child side closes theirs.
    close(channel[1]);
    if (m_pid <= 0)
    {
        close(channel[0]);
        m_pid = -1;
        return false;
    }
    m_channel = channel[0];
    return true;
}

bool KeptProcess::Send(const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();)
    {
        // A program that has ended must not end us: no SIGPIPE.
        const ssize_t done =
            send(m_channel, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        // Zero bytes sent also counts as failure, so the loop cannot spin.
        if (done <= 0)
            return false;
        sent += size_t(done);
    }
    return true;
}

KeptProcess::Wait KeptProcess::Await(std::string* received,
                                     const std::function<bool(const std::string&)>& complete,
                                     Clock::time_point deadline, const std::function<bool()>& stop,
                                     size_t keepBytes)
{
    for (;;)
    {
        // Completeness is tested before any waiting, so data already received answers at once,
        // even past the deadline.
        if (complete(*received))
            return Wait::Answered;
        if ((stop && stop()) || Clock::now() >= deadline)
            return Wait::TimedOut;
        const int left = Deadline::MillisecondsUntil(deadline);
        pollfd wait = {m_channel, POLLIN, 0};
        // With a stop test, the poll is cut into 20 ms slices so stop is asked often; a poll that
        // returns 0 loops back to recheck the deadline.
        const int ready = poll(&wait, 1, stop ? std::min(left, kStopCheckMs) : left);
        if (ready < 0 && errno != EINTR)
            return Wait::Ended;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = recv(m_channel, buffer, sizeof(buffer), 0);
        if (got == 0 || (got < 0 && errno != EINTR))
            return Wait::Ended;
        if (got > 0)
            received->append(buffer, size_t(got));
        // keepBytes keeps only the newest bytes: with 1000 kept and 1200 held, the first 200 are
        // dropped before the next completeness test.
        if (keepBytes > 0 && received->size() > keepBytes)
            received->erase(0, received->size() - keepBytes);
    }
}

bool KeptProcess::IsRunning(ProgramOutcome* ended)
{
    return m_pid > 0 && ProgramRunner::IsRunning(m_pid, ended);
}

ProgramOutcome KeptProcess::Finish(int waitMs)
{
    CloseChannel();
    if (m_pid <= 0)
        return ProgramOutcome();
    const ProgramOutcome ended = ProgramRunner::Finish(m_pid, waitMs);
    m_pid = -1;
    return ended;
}

void KeptProcess::Kill()
{
    // A negative pid signals the whole process group the child leads, helpers included; the child
    // is not reaped here.
    if (m_pid > 0)
        kill(-m_pid, SIGKILL);
}

void KeptProcess::Forget()
{
    CloseChannel();
    Kill();
    // The pid is dropped unreaped, so neither Finish nor the destructor will wait for it.
    m_pid = -1;
}

void KeptProcess::CloseChannel()
{
    if (m_channel >= 0)
        close(m_channel);
    m_channel = -1;
}
