#include "PrintSpooler.h"

#include "FileCopy.h"
#include "ProgramRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace
{
const int kMaxQueueNameLength = 127;
const int kRunningPollMs = 1000;

std::vector<std::string> Arguments(const QStringList& args)
{
    std::vector<std::string> list;
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    return list;
}
} // namespace

const QString PrintSpooler::kFaxBackend = QStringLiteral("tessaryfax");
const QString PrintSpooler::kFaxDeviceUri = QStringLiteral("tessaryfax:/");

PrintSpooler::PrintSpooler() : PrintSpooler(Tools()) {}

PrintSpooler::PrintSpooler(const Tools& tools, int timeoutMs)
    : m_tools(tools), m_nTimeoutMs(timeoutMs)
{
}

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
        QThread::msleep(std::min<qint64>(kRunningPollMs, waitMs - clock.elapsed()));
    }
    return true;
}

QString PrintSpooler::QueueDevice(const QString& name) const
{
    QByteArray answer;
    if (!IsValidQueueName(name) ||
        RunTool(m_tools.lpstat, {QStringLiteral("-v"), name}, &answer) != 0)
        return QString();
    // "device for NAME: URI"
    const QByteArray prefix = "device for " + name.toUtf8() + ": ";
    for (const QByteArray& line : answer.split('\n'))
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()).trimmed());
    return QString();
}

bool PrintSpooler::InstallFaxBackend(const QString& programFile) const
{
    const QFileInfo source(programFile);
    if (!source.isFile() || source.isSymLink())
        return false;
    const QString target = m_tools.backendDir + QLatin1Char('/') + kFaxBackend;
    return FileCopy::Replace(programFile, target) == FileCopy::Result::Ok &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool PrintSpooler::InstallFaxQueue(const QString& name, const QString& description,
                                   int spoolerWaitMs) const
{
    if (!IsValidQueueName(name) || !WaitUntilRunning(spoolerWaitMs))
        return false;
    if (QueueDevice(name) == kFaxDeviceUri)
        return true;
    // -E after the queue's name enables it and has it accept jobs.
    const QStringList args{QStringLiteral("-p"),
                           name,
                           QStringLiteral("-E"),
                           QStringLiteral("-v"),
                           kFaxDeviceUri,
                           QStringLiteral("-P"),
                           description,
                           QStringLiteral("-o"),
                           QStringLiteral("printer-is-shared=false"),
                           QStringLiteral("-o"),
                           QStringLiteral("printer-error-policy=abort-job")};
    return RunTool(m_tools.lpadmin, args, nullptr) == 0;
}
