// The ways a user ends the real client after logging in to the fake
// server's demo account: the 文件 menu's 退出, the tray menu's 退出, and
// closing the window where there is no tray, which asks first. Ending
// leaves nothing running (neither the client nor the Ghostscript and office
// suite it started for the compose window) and exits with 0; the menu's 退出
// and a confirmed close log out first, the tray's quits at once.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "LineMessages.h"
#include "TessaryProcess.h"

#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct ProcessEntry
{
    pid_t pid = 0;
    pid_t parent = 0;
    QString name;
};

QList<ProcessEntry> LivingProcesses()
{
    QList<ProcessEntry> living;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries)
    {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!number || !status.open(QIODevice::ReadOnly))
            continue;
        ProcessEntry process{pid, 0, QString()};
        bool zombie = false;
        for (const QByteArray& line : status.readAll().split('\n'))
        {
            if (line.startsWith("Name:"))
                process.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("State:"))
                zombie = line.mid(6).trimmed().startsWith('Z');
            else if (line.startsWith("PPid:"))
                process.parent = pid_t(line.mid(5).trimmed().toInt());
        }
        if (!zombie)
            living << process;
    }
    return living;
}

// The names of the living processes below pid.
QStringList DescendantsOf(pid_t pid)
{
    const QList<ProcessEntry> living = LivingProcesses();
    QList<pid_t> parents{pid};
    QStringList names;
    for (int at = 0; at < parents.size(); ++at)
        for (const ProcessEntry& process : living)
            if (process.parent == parents.at(at))
            {
                parents << process.pid;
                names << process.name;
            }
    return names;
}

// This process is the subreaper of everything the client starts: what the
// client leaves behind, even started anew in a session of its own, becomes
// a child of this process. "pid name" of each, the client included while
// it runs.
// The sanitizer's own symbolizer, which a sanitized client starts as it
// ends to name the frames of its report, is adopted here like any orphan;
// it is not the client's, and it ends when its report is written.
bool IsSanitizerTool(const ProcessEntry& process)
{
    return process.name.startsWith(QStringLiteral("llvm-symbolizer"));
}

QStringList LeftBehind()
{
    QStringList left;
    for (const ProcessEntry& process : LivingProcesses())
        if (process.parent == ::getpid() && !IsSanitizerTool(process))
            left << QStringLiteral("%1 %2").arg(process.pid).arg(process.name);
    return left;
}

// Whether a process of that name runs below pid at some moment before the
// timeout. Asked once per look: the office suite restarts itself once on a
// fresh profile, so a second look a moment later may not find it.
bool SeenBelow(pid_t pid, const QString& name, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!DescendantsOf(pid).contains(name))
    {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

bool OfficeInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}
} // namespace

class TestQuitPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void quitPaths_data();
    void quitPaths();
};

void TestQuitPaths::initTestCase()
{
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
}

// Whatever a row left is ended, so that the next row starts clean.
void TestQuitPaths::cleanup()
{
    for (const QString& left : LeftBehind())
    {
        const pid_t pid = pid_t(left.section(' ', 0, 0).toInt());
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

void TestQuitPaths::quitPaths_data()
{
    QTest::addColumn<QStringList>("command"); // what the user does
    QTest::addColumn<QString>("answer");      // to the question, when one comes
    QTest::addColumn<QStringList>("open");    // a dialog opened meanwhile: command, dialog
    QTest::addColumn<bool>("compose");        // the compose window open: Ghostscript and office run
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("logsOut");
    QTest::addColumn<bool>("asked");
    QTest::newRow("文件 menu 退出") << QStringList{"click", "CtlTbarExit"} << "" << QStringList()
                                    << true << true << true << false;
    QTest::newRow("tray menu 退出") << QStringList{"click", "quitAction"} << "" << QStringList()
                                    << true << true << false << false;
    QTest::newRow("window closed, 是") << QStringList{"call", "QT_CdlgTessary", "close"} << "yes"
                                       << QStringList() << true << true << true << true;
    QTest::newRow("window closed, 否") << QStringList{"call", "QT_CdlgTessary", "close"} << "no"
                                       << QStringList() << false << false << false << true;
    // The tray menu still answers while a modal dialog is open.
    QTest::newRow("tray menu 退出, 选项设置 open")
        << QStringList{"click", "quitAction"} << ""
        << QStringList{"CtlMenuOptionSeting", "CdlgSysOption"} << false << true << false << false;
    QTest::newRow("tray menu 退出, 关于 open")
        << QStringList{"click", "quitAction"} << "" << QStringList{"CtlMenuAbout", "CdlgAbout"}
        << false << true << false << false;
}

void TestQuitPaths::quitPaths()
{
    QFETCH(QStringList, command);
    QFETCH(QString, answer);
    QFETCH(QStringList, open);
    QFETCH(bool, compose);
    QFETCH(bool, ends);
    QFETCH(bool, logsOut);
    QFETCH(bool, asked);
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    TessaryProcess client;
    client.PointAt(server.Port());
    QVERIFY(client.Start());
    QVERIFY(client.LogIn(QString::fromLatin1(FakeFaxDemo::kAccount),
                         QString::fromLatin1(FakeFaxDemo::kPassword)));
    QVERIFY(client.Ok({"visible", "QT_CdlgTessary"}));
    if (!answer.isEmpty())
        QVERIFY(client.Ok({"answer", answer}));
    if (compose)
    {
        QVERIFY(client.Ok({"click", "CtlTbarCreateFax"}));
        QVERIFY(client.Ok({"visible", "CdlgCreateFax"}));
        // Started ahead for the attachments the user is about to add.
        QVERIFY(SeenBelow(pid_t(client.Pid()), QStringLiteral("gs"), 60000));
        if (OfficeInstalled())
            QVERIFY(SeenBelow(pid_t(client.Pid()), QStringLiteral("soffice.bin"), 120000));
    }
    if (!open.isEmpty())
        QVERIFY(client.Ok({"click", open.at(0)}) && client.Ok({"visible", open.at(1)}));

    QVERIFY(client.Ok(command));
    const QString question = QStringLiteral("确定要退出程序吗?");
    if (ends)
    {
        // An office suite still starting is waited for: minutes on a loaded machine.
        QVERIFY2(client.WaitForEnd(180000), qPrintable(client.Output().right(2000)));
        QCOMPARE(client.ExitCode(), 0);
        // What it started has ended before it: a killed client's
        // Ghostscript and office suite stay a few seconds longer.
        const QStringList left = LeftBehind();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1String(", "))));
    }
    else
    {
        QTRY_VERIFY_WITH_TIMEOUT(client.Messages().contains(question), 10000);
        QVERIFY(client.Ok({"state", "QT_CdlgTessary"}, nullptr, 10000));
        QVERIFY(client.Command({"state", "QT_CdlgTessary"}).contains(QStringLiteral("visible")));
        QVERIFY(client.IsRunning());
    }
    QCOMPARE(client.Messages().contains(question), asked);
    const int logouts =
        server.RequestCount(LINE_MSG_Auth_Quit::kProInd, LINE_MSG_Auth_Quit::kMsgType);
    QCOMPARE(logouts > 0, logsOut);
}

QTEST_MAIN(TestQuitPaths)
#include "TestQuitPaths.moc"
