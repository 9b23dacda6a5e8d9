/*
 * Runs the fax client as a child process and drives it. The constructor fills its program folder
 * with the test variant copied as Tessary, the office bridge and the cover templates, and routes
 * merged output to a file. Start() listens on a local socket, passes that path and a message-log
 * path in the environment, launches the program and takes its first connection as the driver.
 * Command() writes a tab-separated line over the socket and reads one newline-ended answer, and
 * Ok() and the login helpers build on it. Other queries read /proc directly, and every wait keeps
 * this process's events running.
 */
#include "TessaryProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <csignal>

namespace
{
// Runs this process's events until done() or the deadline.
template <class Done> bool WaitFor(Done done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // done() is checked before the deadline, so a condition already true returns true even with
    // timeoutMs 0; each round runs events for at most 5 ms, then sleeps 0.5 ms.
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// The fields of /proc/PID/stat: the command between its parentheses (it
// may hold spaces), then state, parent, ... after it. Empty for none.
struct ProcStat
{
    QString command;
    QByteArray state;
    qint64 parent = 0;
};

ProcStat ReadProcStat(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // The command runs from the first '(' to the last ')', so a command holding spaces or ')'
    // still parses; without both marks the result is empty.
    const int open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    // close + 2 skips the ')' and its space, so rest[0] is the state and rest[1] the parent: "123
    // (gs) S 45 ..." gives command gs, state S, parent 45.
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    return {QString::fromUtf8(line.mid(open + 1, close - open - 1)), rest.value(0),
            rest.value(1).toLongLong()};
}
} // namespace

QString TessaryProcess::TestVariant()
{
    QString bin = qEnvironmentVariable("FAX_BIN_DIR");
    if (bin.isEmpty()) // run by hand from build/tests or build/bench
        bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    return bin + QStringLiteral("/Tessary-testing");
}

bool TessaryProcess::HasTestHooks(const QString& program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return bytes.contains("TESSARY_TEST_DRIVER") || bytes.contains("TESSARY_MESSAGE_LOG");
}

TessaryProcess::TessaryProcess()
{
    const QString bin = QFileInfo(TestVariant()).path();
    // QFile::copy does not overwrite an existing target, and the results are not checked; a
    // missing program shows up as Start() failing.
    QFile::copy(TestVariant(), Folder() + QStringLiteral("Tessary"));
    // The office bridge and the cover page templates lie beside the program,
    // as an install has them (a program outside the build tree does not run
    // the build's bridge).
    QFile::copy(bin + QStringLiteral("/OfficeBridge.py"),
                Folder() + QStringLiteral("OfficeBridge.py"));
    const QString covers = QStringLiteral("/Resources/Cover/");
    QDir().mkpath(Folder() + covers);
    for (const QString& name : QDir(bin + covers).entryList(QDir::Files))
        QFile::copy(bin + covers + name, Folder() + covers + name);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to a file in the socket folder, so Output() can still read it after the program
    // has been killed; Append keeps the output of each Start().
    m_process.setStandardOutputFile(m_sockets.path() + QStringLiteral("/output"),
                                    QIODevice::Append);
}

TessaryProcess::~TessaryProcess()
{
    if (IsRunning())
        Kill();
}

void TessaryProcess::PointAt(quint16 port)
{
    QFile ip(Folder() + QStringLiteral("ip.txt"));
    if (ip.open(QIODevice::WriteOnly))
        ip.write("127.0.0.1:" + QByteArray::number(port) + "\n");
}

void TessaryProcess::UseProgram(const QString& program, const QProcessEnvironment& extra)
{
    m_program = program;
    m_extraEnvironment = extra;
}

bool TessaryProcess::Start(const QStringList& arguments)
{
    const QString socket = m_sockets.path() + QStringLiteral("/driver");
    // The server listens only once, and a later Start() reuses it; if listening fails, nothing is
    // launched.
    if (!m_server.isListening() && !m_server.listen(socket))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("TESSARY_ON_SCREEN")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESSARY_MESSAGE_LOG"),
               m_sockets.path() + QStringLiteral("/messages"));
    env.insert(QStringLiteral("TESSARY_TEST_DRIVER"), socket);
    // The extra variables go in last, so they override anything set above, the driver and
    // message-log paths included.
    env.insert(m_extraEnvironment);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(Folder());
    m_buffer.clear();
    m_started.start();
    m_process.start(m_program.isEmpty() ? Folder() + QStringLiteral("Tessary") : m_program,
                    arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    const bool connected =
        WaitFor([this] { return m_server.hasPendingConnections() || !IsRunning(); }, 30000);
    // A pending connection counts even if the program has ended by then; an exit without one, or
    // 30 s without either, is failure.
    if (!connected || !m_server.hasPendingConnections())
        return false;
    m_driver = m_server.nextPendingConnection();
    return true;
}

bool TessaryProcess::LogIn(const QString& account, const QString& password)
{
    return Ok({"visible", "CdlgLogin"}) && Ok({"set", "CdlgLogin/combo_UserName", account}) &&
           Ok({"set", "CdlgLogin/edt_PassWord", password}) && Ok({"click", "CdlgLogin/btn_Login"});
}

bool TessaryProcess::LogInSaved(const QString& account)
{
    QString shown;
    return Ok({"text", "CdlgLogin/combo_UserName"}, &shown) && shown.contains(account) &&
           Ok({"click", "CdlgLogin/btn_Login"}) && Ok({"visible", "QT_CdlgTessary"});
}

QString TessaryProcess::Command(const QStringList& fields, int timeoutMs)
{
    if (m_driver.isNull())
        return QStringLiteral("error no driver");
    m_driver->write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
    m_driver->flush();
    // m_driver is a QPointer and may become null while waiting. The buffer keeps whatever follows
    // the first newline, so an answer that has already arrived serves the next Command().
    const bool answered = WaitFor(
        [this]
        {
            if (m_driver)
                m_buffer += m_driver->readAll();
            return m_buffer.contains('\n') || m_driver.isNull() ||
                   m_driver->state() != QLocalSocket::ConnectedState;
        },
        timeoutMs);
    const int end = m_buffer.indexOf('\n');
    if (!answered || end < 0)
        return QStringLiteral("error no answer to ") + fields.join(QLatin1Char(' '));
    const QString line = QString::fromUtf8(m_buffer.left(end));
    m_buffer.remove(0, end + 1);
    return line;
}

bool TessaryProcess::Ok(const QStringList& fields, QString* answer, int timeoutMs)
{
    const QString line = Command(fields, timeoutMs);
    // Only "ok" or a line starting with "ok " counts. With answer given, "ok 3 pages" yields "3
    // pages", a bare "ok" yields an empty string, and a failure yields the whole line.
    const bool ok = line == QLatin1String("ok") || line.startsWith(QLatin1String("ok "));
    if (!ok)
        qWarning("%s -> %s", qPrintable(fields.join(QLatin1Char(' '))), qPrintable(line));
    if (answer != nullptr)
        *answer = ok ? line.mid(3) : line;
    return ok;
}

qint64 TessaryProcess::PeakRssKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For "VmHWM:     10240 kB" the text after the field name is trimmed and its first word taken,
    // giving 10240.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 TessaryProcess::ChildPid(const QString& name) const
{
    const qint64 self = m_process.processId();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
    {
        const ProcStat stat = ReadProcStat(entry);
        // The kernel's name is the prefix tested, because it may be cut to 15 bytes; entries that
        // are not processes give an empty command and are skipped, as are zombies.
        if (stat.parent == self && stat.state != "Z" && !stat.command.isEmpty() &&
            name.startsWith(stat.command))
            return entry.toLongLong();
    }
    return 0;
}

bool TessaryProcess::WaitForProcessEnd(qint64 pid, int timeoutMs)
{
    return WaitFor(
        [pid]
        {
            const ProcStat stat = ReadProcStat(QString::number(pid));
            // An unreadable stat file means the pid is gone, and a zombie counts as ended even
            // before it is reaped.
            return stat.command.isEmpty() || stat.state == "Z";
        },
        timeoutMs);
}

void TessaryProcess::Kill()
{
    // No process: pid 0 would name this program's whole process group.
    const pid_t pid = pid_t(m_process.processId());
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    // Waits up to 10 s, so QProcess sees the exit and IsRunning() turns false.
    m_process.waitForFinished(10000);
}

bool TessaryProcess::WaitForEnd(int timeoutMs)
{
    return WaitFor([this] { return !IsRunning(); }, timeoutMs);
}

QString TessaryProcess::Messages() const
{
    QFile file(m_sockets.path() + QStringLiteral("/messages"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TessaryProcess::Output() const
{
    QFile file(m_sockets.path() + QStringLiteral("/output"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
