#include "PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

namespace
{
const char kCupsd[] = "/usr/sbin/cupsd";
const char kSystemLib[] = "/usr/lib/cups";
// The print system's helpers the filters need, taken from the machine.
const char* const kLinkedFolders[] = {"filter",  "cgi-bin",  "daemon",
                                      "monitor", "notifier", "driver"};

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

QString BinDir()
{
    return qEnvironmentVariable("FAX_BIN_DIR");
}
} // namespace

PrivateCups::PrivateCups() = default;

PrivateCups::~PrivateCups()
{
    if (m_cupsd.state() != QProcess::NotRunning)
    {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }
}

bool PrivateCups::WriteConfiguration(qint64 maxJobBytes, QString* why)
{
    const QString root = m_dir.path();
    // The filters run as the print system's own user: they must reach the
    // spool and the helpers through the folder.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
    QDir dir(root);
    for (const char* folder : {"etc/ppd", "spool/tmp", "cache", "state", "log", "lib/backend"})
        dir.mkpath(QLatin1String(folder));
    for (const char* folder : kLinkedFolders)
        QFile::link(QStringLiteral("%1/%2").arg(kSystemLib, folder),
                    dir.filePath(QStringLiteral("lib/") + folder));
    // Root's alone, so the print system runs it as root.
    const QString backend = dir.filePath(QStringLiteral("lib/backend/tessaryfax"));
    if (!QFile::copy(BinDir() + QStringLiteral("/tessaryfax"), backend) ||
        !QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    {
        *why = QStringLiteral("the backend tessaryfax is not built");
        return false;
    }
    const QString cupsd = QStringLiteral("Listen %1\n"
                                         "LogLevel info\n"
                                         "Browsing No\n"
                                         "WebInterface No\n"
                                         "DefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n")
                              .arg(Socket());
    QString files = QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\n"
                                   "TempDir %1/spool/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                                   "ServerBin %1/lib\nErrorLog %1/log/error_log\n"
                                   "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                   "Printcap %1/printcap\nDataDir /usr/share/cups\n"
                                   "SystemGroup root\nFileDevice No\n"
                                   "SetEnv TESSARYFAX_SPOOL %2\n")
                        .arg(root, InboxRoot());
    if (maxJobBytes > 0)
        files += QStringLiteral("SetEnv TESSARYFAX_MAX_BYTES %1\n").arg(maxJobBytes);
    if (!WriteText(dir.filePath(QStringLiteral("etc/cupsd.conf")), cupsd) ||
        !WriteText(dir.filePath(QStringLiteral("etc/cups-files.conf")), files))
    {
        *why = QStringLiteral("cannot write the configuration");
        return false;
    }
    return true;
}

bool PrivateCups::Start(qint64 maxJobBytes, QString* why)
{
    if (geteuid() != 0)
    {
        *why = QStringLiteral("not root: the print system runs the fax backend as root");
        return false;
    }
    if (!QFile::exists(QLatin1String(kCupsd)) ||
        !QFile::exists(QStringLiteral("%1/filter/texttopdf").arg(kSystemLib)))
    {
        *why = QStringLiteral("cupsd or the cups-filters are not installed");
        return false;
    }
    if (!m_dir.isValid() || !WriteConfiguration(maxJobBytes, why))
        return false;
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.start(QLatin1String(kCupsd),
                  {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.filePath("etc/cupsd.conf"),
                   QStringLiteral("-s"), m_dir.filePath("etc/cups-files.conf")});
    QDeadlineTimer deadline(20000);
    QString answer;
    while (Tool(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &answer) != 0 ||
           !answer.startsWith(QStringLiteral("scheduler is running")))
    {
        if (m_cupsd.state() == QProcess::NotRunning || deadline.hasExpired())
        {
            *why = QStringLiteral("cupsd did not start: ") +
                   QString::fromLocal8Bit(m_cupsd.readAll()).trimmed();
            return false;
        }
        QThread::msleep(50);
    }
    const int added =
        Tool(QStringLiteral("lpadmin"),
             {"-p", "eFax", "-E", "-v", "tessaryfax:/", "-P", BinDir() + "/eFax.ppd", "-o",
              "printer-is-shared=false", "-o", "printer-error-policy=abort-job"});
    if (added != 0)
    {
        *why = QStringLiteral("lpadmin could not add the queue");
        return false;
    }
    return true;
}

int PrivateCups::Tool(const QString& program, const QStringList& arguments, QString* output) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), Socket());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    return tool.exitCode();
}

int PrivateCups::Print(const QString& file, const QStringList& options) const
{
    QString answer;
    if (Tool(QStringLiteral("lp"), QStringList{"-d", "eFax"} + options + QStringList{file},
             &answer) != 0)
        return 0;
    // "request id is eFax-7 (1 file(s))"
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("eFax-(\\d+)")).match(answer);
    return id.hasMatch() ? id.captured(1).toInt() : 0;
}

bool PrivateCups::IsJobDone(int job) const
{
    QString pending;
    Tool(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("eFax")}, &pending);
    return !pending.contains(QStringLiteral("eFax-%1 ").arg(job));
}

QStringList PrivateCups::JobLog(int job) const
{
    QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QString tag = QStringLiteral("[Job %1] ").arg(job);
    QStringList lines;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
        if (line.contains(tag))
            lines << line;
    return lines;
}
