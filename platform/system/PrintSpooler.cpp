/*
 * Drives the CUPS spooler through its tools: lpstat answers questions, while lpadmin, systemctl or
 * cupsd make changes. Each runs through ProgramRunner with LC_ALL=C and the time limit
 * m_nTimeoutMs. Queries give -1, false or an empty string on any failure. Changes give an Outcome
 * whose message names the command as typed; an empty Outcome means success. InstallFaxQueue checks
 * the name and the description, waits for the scheduler, and keeps a queue already pointing at the
 * fax device. InstallFaxBackend copies the backend into the backend folder, but only when this
 * user alone can change the file and its folder.
 */
#include "PrintSpooler.h"

#include "FileCopy.h"
#include "ProgramRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const int kMaxQueueNameLength = 127;
// WaitUntilRunning asks lpstat at most this often.
const int kRunningPollMs = 1000;

// The command as a user would type it, for messages.
QString CommandLine(const QString& program, const QStringList& args)
{
    QStringList words{program};
    for (const QString& arg : args)
        words << (arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
    return words.join(QLatin1Char(' '));
}

// A file or folder only this process's user can change: its owner and
// writable by neither group nor others.
bool OnlyOurUserCanChange(const QString& path, bool expectFolder, QString* why)
{
    struct stat info;
    // lstat does not follow links, so a link fails the kind check and is refused.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
    {
        *why = QStringLiteral("%1 不存在 (missing)").arg(path);
        return false;
    }
    const bool rightKind = expectFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    if (!rightKind)
    {
        *why = QStringLiteral("%1 不是普通文件 (not a plain file)").arg(path);
        return false;
    }
    // The mode is shown as four octal digits, for example 0775 for a group-writable folder.
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        *why = QStringLiteral("%1 可被其他用户修改 (owned by uid %2, mode %3): 不安装")
                   .arg(path)
                   .arg(info.st_uid)
                   .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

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
const QString PrintSpooler::kFaxOperationPolicy = QStringLiteral("authenticated");

PrintSpooler::PrintSpooler() : PrintSpooler(Tools()) {}

PrintSpooler::PrintSpooler(const Tools& tools, int timeoutMs)
    : m_tools(tools), m_nTimeoutMs(timeoutMs)
{
}

bool PrintSpooler::IsValidQueueName(const QString& name)
{
    // A leading '-' is refused so that lpstat and lpadmin cannot read the name as an option.
    if (name.isEmpty() || name.size() > kMaxQueueNameLength || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name)
    {
        // Control characters, the space and DEL are refused, so "Fax 1" is not a valid name.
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
    // A program that cannot be found gives -1, the same as one that never exits normally, so
    // callers see one kind of failure.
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
    // The query ends with 0 only when the queue exists.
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
    // With systemd the result is only whether systemctl could be started. Callers learn whether
    // the scheduler runs through WaitUntilRunning.
    if (QFileInfo(m_tools.systemdRunDir).isDir())
        return ProgramRunner::StartDetached(
            m_tools.systemctl,
            {QStringLiteral("enable"), QStringLiteral("--now"), QStringLiteral("cups")});
    // Without systemd nobody else starts the daemon; a second one would only
    // fight the first for its port and files.
    if (IsRunning())
        return true;
    return ProgramRunner::StartDetached(m_tools.cupsd, QStringList());
}

bool PrintSpooler::WaitUntilRunning(int waitMs) const
{
    QElapsedTimer clock;
    clock.start();
    while (!IsRunning())
    {
        if (clock.elapsed() >= waitMs)
            return false;
        // The sleep never passes the deadline by a full poll: with waitMs 2500 and 2100 ms gone,
        // it sleeps 400 ms.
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

PrintSpooler::Outcome PrintSpooler::RunChange(const QString& program, const QStringList& args) const
{
    const QString command = CommandLine(program, args);
    // Unlike RunTool, program is not searched for: it must be an executable path.
    if (!QFileInfo(program).isExecutable())
        return {QStringLiteral("%1: 找不到程序 (no such program)").arg(command)};
    ProgramOptions options;
    // Its message is shown as it is, untranslated like the command.
    options.environment = {"LC_ALL=C"};
    options.captureOutput = true;
    options.captureErrors = true;
    const ProgramOutcome outcome = ProgramRunner::Run(QFile::encodeName(program).toStdString(),
                                                      Arguments(args), m_nTimeoutMs, options);
    // Standard output and error are both captured; c_str cuts the text at the first NUL byte.
    const QString said = QString::fromLocal8Bit(outcome.output.c_str()).trimmed();
    switch (outcome.kind)
    {
    case ProgramOutcome::NotStarted:
        // A start error of 0 is reported as exit 127.
        return {QStringLiteral("%1: 无法启动 (%2)")
                    .arg(command, outcome.startError != 0
                                      ? QString::fromLocal8Bit(std::strerror(outcome.startError))
                                      : QStringLiteral("exit 127"))};
    case ProgramOutcome::TimedOut:
        return {QStringLiteral("%1: %2 秒内未完成 (did not finish)")
                    .arg(command)
                    .arg(m_nTimeoutMs / 1000)};
    case ProgramOutcome::Crashed:
        return {QStringLiteral("%1: 异常结束 (crashed) %2").arg(command, said)};
    case ProgramOutcome::Exited:
        break;
    }
    // The command's own message follows its exit code, so the user sees why it failed.
    if (outcome.exitCode != 0)
        return {QStringLiteral("%1: 退出码 %2 (exit code): %3")
                    .arg(command)
                    .arg(outcome.exitCode)
                    .arg(said)};
    return {};
}

QString PrintSpooler::FaxBackendPath() const
{
    return m_tools.backendDir + QLatin1Char('/') + kFaxBackend;
}

PrintSpooler::Outcome PrintSpooler::InstallFaxBackend(const QString& programFile) const
{
    QString why;
    // The folder too: nobody may put another file in its place once checked.
    if (!OnlyOurUserCanChange(QFileInfo(programFile).absolutePath(), true, &why) ||
        !OnlyOurUserCanChange(programFile, false, &why))
        return {why};
    const QString target = FaxBackendPath();
    // Replace is followed by setPermissions so the copy ends as 0700, executable by its owner
    // alone.
    if (FileCopy::Replace(programFile, target, FileCopy::Permissions::Private) !=
            FileCopy::Result::Ok ||
        !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {QStringLiteral("无法复制 %1 到 %2 (cannot copy)").arg(programFile, target)};
    return {};
}

PrintSpooler::Outcome PrintSpooler::InstallFaxQueue(const QString& name, const QString& description,
                                                    int spoolerWaitMs) const
{
    if (!IsValidQueueName(name))
        return {QStringLiteral("打印机名称无效 (invalid queue name): %1").arg(name)};
    if (!QFileInfo(description).isFile())
        return {
            QStringLiteral("找不到打印机描述文件 (no printer description) %1").arg(description)};
    if (!WaitUntilRunning(spoolerWaitMs))
        return {QStringLiteral("打印服务没有运行 (%1 -r: scheduler is not running)")
                    .arg(m_tools.lpstat)};
    // A queue that already points at the fax device counts as installed. A queue with the same
    // name and another device is redefined by lpadmin.
    if (QueueDevice(name) == kFaxDeviceUri)
        return {};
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
                           QStringLiteral("printer-error-policy=abort-job"),
                           QStringLiteral("-o"),
                           QStringLiteral("printer-op-policy=") + kFaxOperationPolicy};
    // The queue is not shared, aborts a job on error, and uses the authenticated operation policy.
    return RunChange(m_tools.lpadmin, args);
}
