#include "OfficeServer.h"

#include "OfficeProfile.h"
#include "ProgramRunner.h"

#include <QFile>
#include <QUrl>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// LibreOffice ends within a second or two once asked; the bridge gives it ten
// before killing it.
constexpr int kStopWaitMs = 15000;

// Exit codes of the bridge.
enum BridgeExit
{
    kDone = 0,
    kNotOpened = 2,
    kNoBridge = 3,
    kGone = 4,
    kNotWritten = 5,
};

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Why LibreOffice failed on a document goes to the program's standard error:
// the user sees only that it could not be converted.
void ReportAttempt(const std::string& source, const std::string& why)
{
    qWarning("LibreOffice could not print %s: %s", source.c_str(),
             why.empty() ? "no reason given" : why.c_str());
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())
                   .count());
}
} // namespace

OfficeServer& OfficeServer::Shared()
{
    static OfficeServer server;
    return server;
}

OfficeServer::~OfficeServer()
{
    {
        std::lock_guard<std::mutex> idle(m_idleMutex);
        m_ending = true;
    }
    m_idleChanged.notify_all();
    if (m_idleWatch.joinable())
        m_idleWatch.join();
    // A conversion still running is cut short; one whose thread was ended
    // by force holds the lock for good.
    std::unique_lock<std::timed_mutex> lock(m_mutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::seconds(1)) && m_bridge > 0)
        kill(-m_bridge, SIGKILL);
    StopLocked();
}

pid_t OfficeServer::BridgePid() const
{
    std::lock_guard<std::timed_mutex> lock(m_mutex);
    return m_bridge;
}

void OfficeServer::Stop()
{
    std::lock_guard<std::timed_mutex> lock(m_mutex);
    StopLocked();
}

void OfficeServer::WarmUp(const Tools& tools)
{
    std::unique_lock<std::timed_mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return; // a conversion has it running
    if (EnsureRunning(tools))
        NoteUse();
}

void OfficeServer::SetIdleLimit(std::chrono::milliseconds limit)
{
    {
        std::lock_guard<std::mutex> idle(m_idleMutex);
        m_idleLimit = limit;
    }
    m_idleChanged.notify_all();
}

// Starts the idle watch with the first use.
void OfficeServer::NoteUse()
{
    {
        std::lock_guard<std::mutex> idle(m_idleMutex);
        m_lastUse = std::chrono::steady_clock::now();
        if (!m_idleWatch.joinable())
            m_idleWatch = std::thread([this] { WatchIdle(); });
    }
    m_idleChanged.notify_all();
}

void OfficeServer::WatchIdle()
{
    std::unique_lock<std::mutex> idle(m_idleMutex);
    while (!m_ending)
    {
        if (m_idleLimit.count() <= 0)
        {
            m_idleChanged.wait(idle);
            continue;
        }
        const auto due = m_lastUse + m_idleLimit;
        if (std::chrono::steady_clock::now() < due)
        {
            m_idleChanged.wait_until(idle, due);
            continue;
        }
        // Unused long enough. A conversion running now holds the server and
        // counts as a use once it ends.
        idle.unlock();
        std::unique_lock<std::timed_mutex> lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock())
            StopLocked();
        lock = std::unique_lock<std::timed_mutex>();
        idle.lock();
        // Nothing to stop until the next use.
        while (!m_ending && std::chrono::steady_clock::now() >= m_lastUse + m_idleLimit)
            m_idleChanged.wait(idle);
    }
}

OfficeServer::Result OfficeServer::ConvertToPdf(const Tools& tools, const std::string& source,
                                                const std::string& pdf, const std::string& inFilter,
                                                int timeoutMs)
{
    std::lock_guard<std::timed_mutex> lock(m_mutex);
    const Result result = ConvertLocked(tools, source, pdf, inFilter, timeoutMs);
    NoteUse();
    return result;
}

OfficeServer::Result OfficeServer::ConvertLocked(const Tools& tools, const std::string& source,
                                                 const std::string& pdf,
                                                 const std::string& inFilter, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A LibreOffice that dies on the document is started once more: it may
    // have died of something else. Dying twice is the document's doing.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (!EnsureRunning(tools))
            return m_noBridge ? Result::NoBridge : Result::Crashed;
        if (MillisecondsLeft(deadline) <= 0)
            return Result::TimedOut;
        int code = kGone;
        std::string why;
        bool timedOut = false;
        if (!Ask(source, pdf, inFilter, deadline, &code, &why, &timedOut))
        {
            if (timedOut)
            {
                // LibreOffice hangs on this document, and the bridge with it:
                // no asking; a fresh one serves the next.
                kill(-m_bridge, SIGKILL);
                StopLocked();
                return Result::TimedOut;
            }
            const ProgramOutcome ended = StopLocked();
            if (ended.kind == ProgramOutcome::Exited && ended.exitCode == kNoBridge)
            {
                m_noBridge = true;
                return Result::NoBridge;
            }
            // UNO in Python can die with the LibreOffice it talks to, rather
            // than raise: as good as LibreOffice gone.
            ReportAttempt(source, "the bridge ended without an answer");
            continue;
        }
        if (code != kDone)
            ReportAttempt(source, why);
        switch (code)
        {
        case kDone:
            return Result::Done;
        case kNotOpened:
            return Result::NotOpened;
        case kNotWritten:
            return Result::NotWritten;
        default:
            // Gone: the bridge ends with LibreOffice, or is about to.
            StopLocked();
            break;
        }
    }
    return Result::Crashed;
}

bool OfficeServer::Ask(const std::string& source, const std::string& pdf,
                       const std::string& inFilter, std::chrono::steady_clock::time_point deadline,
                       int* code, std::string* why, bool* timedOut)
{
    std::string request;
    for (const std::string* field : {&source, &pdf, &inFilter})
        request.append(*field).push_back('\0');
    // A bridge that has ended must not end us: no SIGPIPE.
    for (size_t sent = 0; sent < request.size();)
    {
        const ssize_t done =
            send(m_channel, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        sent += size_t(done);
    }
    std::string answer;
    for (;;)
    {
        const size_t end = answer.find('\n');
        if (end != std::string::npos)
        {
            const size_t space = answer.find(' ');
            *code = std::atoi(answer.c_str());
            *why = space < end ? answer.substr(space + 1, end - space - 1) : std::string();
            return true;
        }
        const int left = MillisecondsLeft(deadline);
        if (left <= 0)
        {
            *timedOut = true;
            return false;
        }
        pollfd wait = {m_channel, POLLIN, 0};
        const int ready = poll(&wait, 1, left);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        char buffer[1024];
        const ssize_t got = recv(m_channel, buffer, sizeof(buffer), 0);
        if (got == 0 || (got < 0 && errno != EINTR))
            return false;
        if (got > 0)
            answer.append(buffer, size_t(got));
    }
}

bool OfficeServer::EnsureRunning(const Tools& tools)
{
    if (!(tools == m_tools))
    {
        StopLocked();
        m_tools = tools;
        m_noBridge = false;
    }
    if (m_noBridge)
        return false;
    ProgramOutcome ended;
    if (m_bridge > 0 && ProgramRunner::IsRunning(m_bridge, &ended))
        return true;
    if (m_bridge > 0)
    {
        ForgetBridge();
        if (ended.kind == ProgramOutcome::Exited && ended.exitCode == kNoBridge)
        {
            m_noBridge = true;
            return false;
        }
    }
    return StartBridge();
}

bool OfficeServer::StartBridge()
{
    if (!m_home)
    {
        m_home = std::make_unique<QTemporaryDir>();
        if (!m_home->isValid() || !WriteBridgeScript())
        {
            m_home.reset();
            return false;
        }
    }
    // A new pipe name for each start: a LibreOffice that was killed may have
    // left its pipe behind.
    m_pipeName = "faxconv_" + std::to_string(getpid()) + "_" + std::to_string(++m_starts);
    const QString profileFolder = m_home->filePath(QStringLiteral("profile"));
    OfficeProfile::Prepare(profileFolder, m_tools.office);
    const std::string profile = QUrl::fromLocalFile(profileFolder).toString().toStdString();
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return false;
    m_bridge =
        ProgramRunner::Start(m_tools.python,
                             {"-I", Native(m_home->filePath(QStringLiteral("OfficeBridge.py"))),
                              "serve", m_tools.office, profile, m_pipeName},
                             channel[1], channel[1]);
    close(channel[1]);
    if (m_bridge < 0)
    {
        close(channel[0]);
        m_noBridge = true;
        return false;
    }
    m_channel = channel[0];
    return true;
}

bool OfficeServer::WriteBridgeScript()
{
    Q_INIT_RESOURCE(OfficeBridge);
    QFile script(QStringLiteral(":/platform/OfficeBridge.py"));
    QFile copy(m_home->filePath(QStringLiteral("OfficeBridge.py")));
    return script.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly) &&
           copy.write(script.readAll()) == script.size();
}

ProgramOutcome OfficeServer::StopLocked()
{
    if (m_bridge <= 0)
        return ProgramOutcome();
    // Closing the socket is what asks the bridge to shut LibreOffice down.
    close(m_channel);
    m_channel = -1;
    const ProgramOutcome ended = ProgramRunner::Finish(m_bridge, kStopWaitMs);
    m_bridge = -1;
    return ended;
}

void OfficeServer::ForgetBridge()
{
    close(m_channel);
    m_channel = -1;
    // It has ended, but helpers may be left in its group.
    kill(-m_bridge, SIGKILL);
    m_bridge = -1;
}
