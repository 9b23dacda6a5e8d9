#include "TerminationSignals.h"

#include "Deadline.h"
#include "ProgramRunner.h"
#include "WriteLog.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written into the socket pair by the destructor: the watcher stops.
constexpr char kStop = 0;
// The socket pair: [0] written by the handler, [1] read by the watcher.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[3];
// The object the watcher hands later signals to; null once it is gone (the
// watcher then waits out the deadline alone).
std::mutex g_ownerMutex;
TerminationSignals* g_owner = nullptr;

void OnSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    // Nothing but write: it is safe in a handler. A full pipe already
    // holds a wake-up.
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

// The next byte from the handler or the destructor; kStop on a broken pair.
char ReadByte()
{
    char byte = kStop;
    ssize_t got = 0;
    do
        got = ::read(g_pipe[1], &byte, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? byte : kStop;
}

// Ends the watcher's wait.
void WriteStop()
{
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[0], &kStop, 1);
}

// Ends the process without running anything more of it: the GUI thread
// may be stuck in what it was doing. Its children end with it.
[[noreturn]] void EndNow()
{
    static const char line[] = "Clean end past its deadline: the program ends now\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, sizeof line - 1);
    ProgramRunner::EndEveryChild();
    ::_exit(0);
}
} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onFirstSignal, int deadlineMs,
                                       QObject* parent)
    : QObject(parent), m_onFirstSignal(std::move(onFirstSignal)), m_nDeadlineMs(deadlineMs)
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return; // one instance at a time
    ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard<std::mutex> lock(g_ownerMutex);
        g_owner = this;
    }
    m_watcher.Start([this] { Watch(); }, [] { WriteStop(); });
    for (size_t i = 0; i < std::size(kSignals); ++i)
    {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_watcher.Started())
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    {
        std::lock_guard<std::mutex> lock(g_ownerMutex);
        g_owner = nullptr;
    }
    // After a signal the rest of the end (this object's owner is only one
    // part of it) stays under the deadline; the watcher keeps it alone.
    if (m_bSignalled)
    {
        m_watcher.Release();
        return;
    }
    m_watcher.End();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

// The watcher's thread.
void TerminationSignals::Watch()
{
    const char first = ReadByte();
    if (first == kStop)
        return;
    m_bSignalled = true;
    const int deadlineMs = m_nDeadlineMs;
    TakeSignal(first);
    WaitForDeadline(deadlineMs);
}

// Later signals quit the event loop; the destructor ends the wait unless a
// signal came, the deadline the process. Touches this object only through
// TakeSignal: it may be gone.
void TerminationSignals::WaitForDeadline(int deadlineMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    for (;;)
    {
        const int left = Deadline::MillisecondsUntil(deadline);
        if (left <= 0)
            EndNow();
        pollfd wait = {g_pipe[1], POLLIN, 0};
        const int ready = ::poll(&wait, 1, left);
        if (ready < 0 && errno != EINTR)
            EndNow();
        if (ready <= 0)
            continue;
        const char next = ReadByte();
        if (next == kStop)
            return;
        TakeSignal(next);
    }
}

// Watcher's thread: the work is done on the GUI thread.
void TerminationSignals::TakeSignal(int number)
{
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    if (g_owner != this)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, number]
        {
            WriteLog(0, "Signal %d: the program ends", number);
            if (++m_nSignals == 1 && m_onFirstSignal)
                m_onFirstSignal();
            else
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
