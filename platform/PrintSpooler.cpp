#include "PrintSpooler.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace
{
const int kMaxQueueNameLength = 127;

// The spooler's answers are parsed, so they must not come translated.
QProcessEnvironment UntranslatedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}
} // namespace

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
    QProcess process;
    process.setProcessEnvironment(UntranslatedEnvironment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args, QIODevice::ReadOnly);
    if (!process.waitForStarted(m_nTimeoutMs))
        return -1;
    if (!process.waitForFinished(m_nTimeoutMs))
    {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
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
