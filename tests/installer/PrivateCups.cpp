/*
 * Start checks for root and an installed cupsd and filters, then writes a configuration into the
 * temporary folder. That configuration links the machine's helper folders, places the backend and
 * appends Debian's policy blocks. Start then runs cupsd in the foreground, polls lpstat until the
 * scheduler answers, and may add the eFax queue. Tool and Print run client tools aimed at the
 * private socket, while IsJobDone, JobLog and QueueSettings read back what cupsd keeps there. The
 * destructor stops cupsd.
 */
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

// True only when the file opens and every byte of the UTF-8 text is written.
bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

QString BinDir()
{
    // The folder holding the built backend and eFax.ppd, read from the environment on each call.
    return qEnvironmentVariable("FAX_BIN_DIR");
}
} // namespace

PrivateCups::PrivateCups() = default;

// Asks cupsd to stop and gives it 10 seconds, then kills it and waits up to 5 more seconds so the
// process is reaped before the folder goes.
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

// The operation policies of Debian's own configuration: the queue's
// "authenticated" one among them.
QString DebianPolicies()
{
    QFile file(QStringLiteral("/usr/share/cups/cupsd.conf.default"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    // Everything from the first "<Policy " to the end of the file is kept, so all later policy
    // blocks come along. Start fails when this is empty, either because the file is missing or
    // because it has no policy block.
    const int first = text.indexOf(QStringLiteral("<Policy "));
    return first < 0 ? QString() : text.mid(first);
}

bool PrivateCups::PlaceBackend(const Setup& setup, QString* why)
{
    QDir dir(m_dir.path());
    // A given backends folder is linked in whole as lib/backend, and the built backend is not
    // copied.
    if (!setup.backendDir.isEmpty())
        return QFile::link(setup.backendDir, dir.filePath(QStringLiteral("lib/backend")));
    dir.mkpath(QStringLiteral("lib/backend"));
    // Root's alone, so the print system runs it as root.
    const QString backend = dir.filePath(QStringLiteral("lib/backend/tessaryfax"));
    // Either a failed copy or a failed permission change is reported the same way, as the backend
    // not being built.
    if (!QFile::copy(BinDir() + QStringLiteral("/tessaryfax"), backend) ||
        !QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    {
        *why = QStringLiteral("the backend tessaryfax is not built");
        return false;
    }
    return true;
}

bool PrivateCups::WriteConfiguration(const Setup& setup, QString* why)
{
    const QString root = m_dir.path();
    // The filters run as the print system's own user: they must reach the
    // spool and the helpers through the folder.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
    QDir dir(root);
    // These are the folders the cups-files.conf paths below point into.
    for (const char* folder : {"etc/ppd", "spool/tmp", "cache", "state", "log"})
        dir.mkpath(QLatin1String(folder));
    dir.mkpath(QStringLiteral("lib"));
    // Each helper folder becomes a symbolic link, for example lib/filter to /usr/lib/cups/filter.
    // Link failures are not checked.
    for (const char* folder : kLinkedFolders)
        QFile::link(QStringLiteral("%1/%2").arg(kSystemLib, folder),
                    dir.filePath(QStringLiteral("lib/") + folder));
    if (!PlaceBackend(setup, why))
        return false;
    const QString policies = DebianPolicies();
    if (policies.isEmpty())
    {
        *why = QStringLiteral("no /usr/share/cups/cupsd.conf.default to take the policies from");
        return false;
    }
    // Local users are known by the socket's peer credentials; the printers'
    // settings are written at once, for the test to read.
    const QString cupsd = QStringLiteral("Listen %1\n"
                                         "LogLevel info\n"
                                         "Browsing No\n"
                                         "WebInterface No\n"
                                         "DefaultAuthType Basic\n"
                                         "DirtyCleanInterval 0\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n")
                              .arg(Socket()) +
                          policies;
    // %1 is the temporary folder and %2 the inbox root. With a root of /tmp/x this gives
    // "ServerRoot /tmp/x/etc", and SetEnv hands the inbox root to the backend.
    QString files = QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\n"
                                   "TempDir %1/spool/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                                   "ServerBin %1/lib\nErrorLog %1/log/error_log\n"
                                   "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                   "Printcap %1/printcap\nDataDir /usr/share/cups\n"
                                   "SystemGroup root\nFileDevice No\n"
                                   "SetEnv TESSARYFAX_SPOOL %2\n")
                        .arg(root, InboxRoot());
    // Only a positive limit is passed on; 0 leaves the backend's own limit.
    if (setup.maxJobBytes > 0)
        files += QStringLiteral("SetEnv TESSARYFAX_MAX_BYTES %1\n").arg(setup.maxJobBytes);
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
    // The other fields keep their defaults: the built backend, InboxRoot() as the inbox, and the
    // eFax queue added.
    Setup setup;
    setup.maxJobBytes = maxJobBytes;
    return Start(setup, why);
}

QStringList PrivateCups::QueueOptions()
{
    return {"-o", "printer-is-shared=false",        "-o", "printer-error-policy=abort-job",
            "-o", "printer-op-policy=authenticated"};
}

bool PrivateCups::Start(const Setup& setup, QString* why)
{
    // Stored first because WriteConfiguration reads it through InboxRoot().
    m_spoolRoot = setup.spoolRoot;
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
    if (!m_dir.isValid() || !WriteConfiguration(setup, why))
        return false;
    // Merged, so on failure readAll() shows both of cupsd's streams.
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground as this QProcess's child, and -c and -s name the two files
    // just written.
    m_cupsd.start(QLatin1String(kCupsd),
                  {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.filePath("etc/cupsd.conf"),
                   QStringLiteral("-s"), m_dir.filePath("etc/cups-files.conf")});
    QDeadlineTimer deadline(20000);
    QString answer;
    // Polls every 50 ms for up to 20 seconds. LC_ALL=C in Tool makes the English "scheduler is
    // running" answer reliable to match.
    while (Tool(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &answer) != 0 ||
           !answer.startsWith(QStringLiteral("scheduler is running")))
    {
        // Stops waiting at once if cupsd has exited, for example after rejecting its
        // configuration.
        if (m_cupsd.state() == QProcess::NotRunning || deadline.hasExpired())
        {
            *why = QStringLiteral("cupsd did not start: ") +
                   QString::fromLocal8Bit(m_cupsd.readAll()).trimmed();
            return false;
        }
        QThread::msleep(50);
    }
    if (!setup.addQueue)
        return true;
    // -E enables the queue and makes it accept jobs, -v sets the device URI to the backend, and -P
    // gives the PPD from the build folder.
    const int added =
        Tool(QStringLiteral("lpadmin"),
             QStringList{"-p", "eFax", "-E", "-v", "tessaryfax:/", "-P", BinDir() + "/eFax.ppd"} +
                 QueueOptions());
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
    // CUPS_SERVER points the client at the private socket instead of the machine's scheduler.
    env.insert(QStringLiteral("CUPS_SERVER"), Socket());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    // -1 on a 20-second timeout or a crash, and *output is then left unchanged.
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    return tool.exitCode();
}

// 0 stands for a refusal, a timeout or an unreadable answer alike, so a real job id is always
// positive here.
int PrivateCups::Print(const QString& file, const QStringList& options, QString* refusal) const
{
    // setsid: lp asks for a password on the terminal when CUPS wants one.
    QProcess lp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), Socket());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    lp.setProcessEnvironment(env);
    lp.setStandardInputFile(QProcess::nullDevice());
    // setsid -w waits for lp and passes on its exit status, so the exit code below is lp's own.
    lp.start(QStringLiteral("setsid"),
             QStringList{"-w", "lp", "-d", "eFax"} + options + QStringList{file});
    if (!lp.waitForFinished(20000) || lp.exitStatus() != QProcess::NormalExit)
        return 0;
    const QString answer = QString::fromLocal8Bit(lp.readAllStandardOutput());
    if (refusal)
        *refusal = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
    if (lp.exitCode() != 0)
        return 0;
    // "request id is eFax-7 (1 file(s))"
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("eFax-(\\d+)")).match(answer);
    // From "request id is eFax-7 (1 file(s))" the match gives 7.
    return id.hasMatch() ? id.captured(1).toInt() : 0;
}

bool PrivateCups::IsJobDone(int job) const
{
    QString pending;
    Tool(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("eFax")}, &pending);
    // The trailing space keeps job 1 from matching a listed "eFax-12 ".
    return !pending.contains(QStringLiteral("eFax-%1 ").arg(job));
}

QStringList PrivateCups::JobLog(int job) const
{
    QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // The trailing space keeps "[Job 1] " from matching lines of job 12. The result is an empty
    // list when there is no log yet.
    const QString tag = QStringLiteral("[Job %1] ").arg(job);
    QStringList lines;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
        if (line.contains(tag))
            lines << line;
    return lines;
}

QString PrivateCups::QueueSettings() const
{
    QFile file(m_dir.filePath(QStringLiteral("etc/printers.conf")));
    // Empty until cupsd has written printers.conf.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
