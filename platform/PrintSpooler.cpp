/*
 * Checks and prepares the CUPS print spooler through its command-line tools, whose paths come from
 * Tools. lpstat answers whether the scheduler runs and whether a queue exists, systemctl or cupsd
 * start it, and lpadmin adds a PDF queue. Every tool run goes through ProgramRunner with the
 * spooler's time limit. InstallPdfQueue waits for the scheduler, then adds the queue only when
 * lpstat does not already know it.
 */
#include "PrintSpooler.h"

#include "ProgramRunner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace
{
const int kMaxQueueNameLength = 127;
const int kRunningPollMs = 1000;
const char kPdfDevice[] = "cups-pdf:/";
const char kPdfDriver[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

std::vector<std::string> Arguments(const QStringList& args)
{
    std::vector<std::string> list;
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    return list;
}
} // namespace

PrintSpooler::PrintSpooler() : PrintSpooler(Tools()) {}

PrintSpooler::PrintSpooler(const Tools& tools, int timeoutMs)
    : m_tools(tools), m_nTimeoutMs(timeoutMs)
{
}

// Queue names go to the tools as arguments. A leading '-' would read as an option, so "-x" is
// refused, as are spaces, control characters and the listed punctuation.
bool PrintSpooler::IsValidQueueName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxQueueNameLength || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name)
    {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
        if (QStringLiteral("/\\?'\"#").contains(c))
            return false;
    }
    return true;
}

// Returns the tool's exit code, or -1 when the tool is not found, did not exit normally or ran out
// of time. Callers comparing with 0 therefore treat all of those as failure.
int PrintSpooler::RunTool(const QString& program, const QStringList& args, QByteArray* output) const
{
    const std::string path = ProgramRunner::FindProgram(program.toStdString());
    if (path.empty())
        return -1;
    ProgramOptions options;
    // The spooler's answers are parsed, so they must not come translated.
    options.environment = {"LC_ALL=C"};
    options.captureOutput = output != nullptr;
    const ProgramOutcome outcome = ProgramRunner::Run(path, Arguments(args), m_nTimeoutMs, options);
    if (outcome.kind != ProgramOutcome::Exited)
        return -1;
    if (output)
        *output = QByteArray::fromStdString(outcome.output);
    return outcome.exitCode;
}

bool PrintSpooler::IsQueueInstalled(const QString& name) const
{
    if (!IsValidQueueName(name))
        return false;
    return RunTool(m_tools.lpstat, {QStringLiteral("-p"), name}, nullptr) == 0;
}

bool PrintSpooler::IsRunning() const
{
    // lpstat -r ends with 0 either way; only its answer tells.
    QByteArray answer;
    if (RunTool(m_tools.lpstat, {QStringLiteral("-r")}, &answer) != 0)
        return false;
    return answer.trimmed() == "scheduler is running";
}

bool PrintSpooler::Start() const
{
    // With systemd, success only means that systemctl was launched. WaitUntilRunning is what tells
    // whether the scheduler came up.
    if (QFileInfo(m_tools.systemdRunDir).isDir())
        return QProcess::startDetached(
            m_tools.systemctl,
            {QStringLiteral("enable"), QStringLiteral("--now"), QStringLiteral("cups")});
    // Without systemd nobody else starts the daemon; a second one would only
    // fight the first for its port and files.
    if (IsRunning())
        return true;
    return QProcess::startDetached(m_tools.cupsd, {});
}

bool PrintSpooler::WaitUntilRunning(int waitMs) const
{
    QElapsedTimer clock;
    clock.start();
    while (!IsRunning())
    {
        if (clock.elapsed() >= waitMs)
            return false;
        // Each sleep is at most a second and never runs past the limit: with waitMs 2500 the
        // checks come at about 0, 1000, 2000 and 2500 ms.
        QThread::msleep(std::min<qint64>(kRunningPollMs, waitMs - clock.elapsed()));
    }
    return true;
}

bool PrintSpooler::InstallPdfQueue(const QString& name, int spoolerWaitMs) const
{
    if (!IsValidQueueName(name) || !WaitUntilRunning(spoolerWaitMs))
        return false;
    // An existing queue counts as success, so calling this again is not an error.
    if (IsQueueInstalled(name))
        return true;
    // -E after the queue's name enables it and has it accept jobs.
    const QStringList args{QStringLiteral("-p"),
                           name,
                           QStringLiteral("-E"),
                           QStringLiteral("-v"),
                           QLatin1String(kPdfDevice),
                           QStringLiteral("-P"),
                           QLatin1String(kPdfDriver),
                           QStringLiteral("-o"),
                           QStringLiteral("printer-is-shared=false")};
    return RunTool(m_tools.lpadmin, args, nullptr) == 0;
}
