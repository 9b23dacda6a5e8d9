#include "OfficeServer.h"

#include "NativePath.h"
#include "OfficeProfile.h"
#include "ProgramRunner.h"
#include "TrustedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    kForeignPipe = 6,
};

// The environment variable that names the UNO pipe to the bridge.
const char kPipeVariable[] = "TESSARY_UNO_PIPE";

// The bridge script, installed beside the programs.
const char kBridgeName[] = "OfficeBridge.py";

// bytes random bytes as hexadecimal digits.
std::string RandomHex(size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    std::random_device device; // the kernel's random source
    for (unsigned char& byte : random)
        byte = static_cast<unsigned char>(device());
    std::string hex;
    for (unsigned char byte : random)
    {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Why LibreOffice failed on a document goes to the program's standard error:
// the user sees only that it could not be converted.
void ReportAttempt(const std::string& source, const std::string& why)
{
    qWarning("LibreOffice could not print %s: %s", source.c_str(),
             why.empty() ? "no reason given" : why.c_str());
}

bool PastDeadline(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::steady_clock::now() >= deadline;
}
} // namespace

OfficeServer& OfficeServer::Shared()
{
    static OfficeServer server;
    return server;
}

OfficeServer::~OfficeServer()
{
    m_idle.End();
    // A conversion still running is cut short; one whose thread was ended
    // by force holds the lock for good.
    std::unique_lock<std::timed_mutex> lock(m_mutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::seconds(1)) && m_bridge)
        m_bridge->Kill();
    StopLocked();
}

pid_t OfficeServer::BridgePid() const
{
    std::lock_guard<std::timed_mutex> lock(m_mutex);
    return m_bridge ? m_bridge->Pid() : -1;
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
    m_idle.SetLimit(limit);
}

void OfficeServer::NoteUse()
{
    m_lastUse = IdleWatch::Clock::now().time_since_epoch().count();
    m_idle.Poke();
}

IdleWatch::Clock::time_point OfficeServer::StopIfIdle(IdleWatch::Clock::time_point now,
                                                      std::chrono::milliseconds limit)
{
    if (limit.count() <= 0)
        return IdleWatch::Clock::time_point::max();
    const auto due =
        IdleWatch::Clock::time_point(IdleWatch::Clock::duration(m_lastUse.load())) + limit;
    if (now < due)
        return due;
    // Unused long enough. A conversion running now holds the server and
    // counts as a use once it ends.
    std::unique_lock<std::timed_mutex> lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock())
        StopLocked();
    // Nothing to stop until the next use.
    return IdleWatch::Clock::time_point::max();
}

OfficeServer::Result OfficeServer::ConvertToPdf(const Tools& tools, const std::string& source,
                                                const std::string& pdf, const std::string& inFilter,
                                                int timeoutMs, QString* refusal)
{
    std::lock_guard<std::timed_mutex> lock(m_mutex);
    QString why;
    const Result result = ConvertLocked(tools, source, pdf, inFilter, timeoutMs, &why);
    if (refusal != nullptr)
        *refusal = why;
    NoteUse();
    return result;
}

OfficeServer::Result OfficeServer::ConvertLocked(const Tools& tools, const std::string& source,
                                                 const std::string& pdf,
                                                 const std::string& inFilter, int timeoutMs,
                                                 QString* refusal)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A LibreOffice that dies on the document is started once more: it may
    // have died of something else. Dying twice is the document's doing.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (!EnsureRunning(tools))
        {
            *refusal = m_refusal;
            if (!m_refusal.isEmpty())
                return Result::Refused;
            return m_noBridge ? Result::NoBridge : Result::Crashed;
        }
        if (PastDeadline(deadline))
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
                m_bridge->Kill();
                StopLocked();
                return Result::TimedOut;
            }
            const ProgramOutcome ended = StopLocked();
            if (ended.kind == ProgramOutcome::Exited && ended.exitCode == kNoBridge)
            {
                m_noBridge = true;
                return Result::NoBridge;
            }
            // A pipe of another user's under a name no one else can know:
            // whoever made it can read the user's files; nothing more is
            // started until the user has been told.
            if (ended.kind == ProgramOutcome::Exited && ended.exitCode == kForeignPipe)
            {
                ReportAttempt(source, "its UNO pipe belongs to another user; refused");
                *refusal = OfficeHome::ForeignPipeText(OfficeProfile::PipePath(m_pipeName));
                m_home.reset(); // the next start under names wholly new
                return Result::Refused;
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
    if (!m_bridge->Send(request))
        return false;
    std::string answer;
    const auto complete = [](const std::string& received)
    { return received.find('\n') != std::string::npos; };
    switch (m_bridge->Await(&answer, complete, deadline))
    {
    case KeptProcess::Wait::Answered:
        break;
    case KeptProcess::Wait::TimedOut:
        *timedOut = true;
        return false;
    case KeptProcess::Wait::Ended:
        return false;
    }
    const size_t end = answer.find('\n');
    const size_t space = answer.find(' ');
    *code = std::atoi(answer.c_str());
    *why = space < end ? answer.substr(space + 1, end - space - 1) : std::string();
    return true;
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
    if (m_bridge && m_bridge->IsRunning(&ended))
        return true;
    if (m_bridge)
    {
        // It has ended, but helpers may be left in its group.
        m_bridge->Forget();
        m_bridge.reset();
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
    const std::string script = BridgeScript();
    if (script.empty())
    {
        // Not installed with the programs: each document gets a
        // LibreOffice of its own.
        m_noBridge = true;
        return false;
    }
    m_refusal.clear();
    if (!m_home)
        m_home = std::make_unique<OfficeHome>();
    // LibreOffice's profile and temporary files (and the bridge's) in a
    // folder of their own, run confined where the system allows.
    ProgramOptions run;
    if (!m_home->PrepareStart(m_tools.office, QByteArray(), &run, &m_refusal))
    {
        m_home.reset(); // a new folder, with new names, for the next try
        return false;
    }
    // A new UNO pipe name for each start (a LibreOffice that was killed may
    // have left its pipe behind), that no other user can guess ahead where
    // the pipe lies in the shared /tmp.
    m_pipeName = "tessary_" + RandomHex(16);
    if (!OfficeProfile::AcceptOnPipe(m_home->Profile(), m_pipeName))
        return false;
    run.environment.push_back(std::string(kPipeVariable) + '=' + m_pipeName);
    m_bridge = std::make_unique<KeptProcess>();
    if (!m_bridge->Start(m_tools.python, {"-I", script, "serve", m_tools.office}, run.environment,
                         KeptProcess::Errors::Discarded, run.confinement))
    {
        m_bridge.reset();
        m_noBridge = true;
        return false;
    }
    return true;
}

std::string OfficeServer::BridgeScript()
{
    return BridgeScriptFor(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

std::string OfficeServer::BridgeScriptFor(const QString& program)
{
    QStringList candidates = {QFileInfo(program).dir().filePath(QLatin1String(kBridgeName))};
#ifdef FAX_BUILD_DIR
    // A program of the build tree outside its bin folder (tests, benchmarks).
    // An installed or copied program has nothing to do with the build tree,
    // which may be anybody's to change.
    const QString tree = QFileInfo(QStringLiteral(FAX_BUILD_DIR)).canonicalFilePath();
    if (!tree.isEmpty() && program.startsWith(tree + QLatin1Char('/')))
        candidates << QStringLiteral(FAX_BUILD_BIN_DIR "/") + QLatin1String(kBridgeName);
#endif
    for (const QString& candidate : candidates)
        if (TrustedProgram::IsTrusted(candidate))
            return NativeFsPath(candidate);
    return std::string();
}

ProgramOutcome OfficeServer::StopLocked()
{
    if (!m_bridge)
        return ProgramOutcome();
    // Closing the socket is what asks the bridge to shut LibreOffice down.
    const ProgramOutcome ended = m_bridge->Finish(kStopWaitMs);
    m_bridge.reset();
    return ended;
}
