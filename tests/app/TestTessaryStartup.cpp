// The start of the real program in a program folder of its own: the write
// test, a waiting upgrade, one copy at a time; and the tray start. The copy
// is the program's test variant; the shipped program has no test hooks.

#include "AppDir.h"
#include "CObjControl.h"
#include "CdlgTessary.h"
#include "ForeignOwner.h"
#include "MessageBoxRecorder.h"
#include "ReadOnlyFolder.h"
#include "TessaryProcess.h"
#include "TessaryStartup.h"

#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace
{
const QByteArray kPendingModuleList =
    "<root><LocalList><module N=\"Tessary\" Down=\"1\" V=\"9\" PackPath=\"\" UpFinish=\"0\"/>"
    "</LocalList></root>";

// A program folder holding a copy of the client; message boxes go to a file
// beside it.
class ProgramCopy
{
public:
    ProgramCopy() { QFile::copy(TessaryProcess::TestVariant(), Path(QStringLiteral("Tessary"))); }
    QString Path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString Folder() const { return m_dir.path() + QLatin1Char('/'); }
    QString XdgData() const { return m_home.path() + QStringLiteral("/.local/share"); }
    QString Home() const { return m_home.path(); }
    void Write(const QString& name, const QByteArray& bytes, bool executable = false) const
    {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
    void Start(QProcess& process, const QStringList& arguments = {},
               const QProcessEnvironment& extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TESSARY_MESSAGE_LOG"), m_messages.path() + QStringLiteral("/m"));
        // A home of its own: a program folder it cannot write sends the
        // user's data to the XDG folders below it.
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), XdgData());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
        env.insert(extra);
        process.setProcessEnvironment(env);
        process.start(Path(QStringLiteral("Tessary")), arguments);
    }
    // Runs the program to its end; its exit code, -1 when it did not end.
    int Run(const QProcessEnvironment& extra = {}) const
    {
        QProcess process;
        Start(process, {}, extra);
        if (!process.waitForFinished(20000))
        {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString Messages() const
    {
        QFile file(m_messages.path() + QStringLiteral("/m"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_messages;
    QTemporaryDir m_home;
};
} // namespace

class TestTessaryStartup : public QObject
{
    Q_OBJECT

private slots:
    void readOnlyProgramFolder();
    void readOnlyProgramFolderKeepsDataInXdgFolders();
    void dataFolderAnotherUserCanMoveStopsTheStart();
    void pendingUpgradeStartsTheHelper();
    void pendingUpgradeWithoutHelper();
    void oneCopyAtATime();
    void runningCopyThatDoesNotAnswer();
    void driverSocketOthersCanReachIsRefused();
    void testHooksOnlyInTheTestVariant_data();
    void testHooksOnlyInTheTestVariant();
    void startsInTray_data();
    void startsInTray();
    void unknownOptionStartsNothing_data();
    void unknownOptionStartsNothing();
    void minimiseAndClose_data();
    void minimiseAndClose();
    void restoresMaximised_data();
    void restoresMaximised();
};

// Neither the program folder nor the XDG data folder takes a file: the
// client says so and stops.
void TestTessaryStartup::readOnlyProgramFolder()
{
    ProgramCopy program;
    const QString data = program.XdgData() + QStringLiteral("/tessary");
    QVERIFY(QDir().mkpath(data));
    ReadOnlyFolder readOnly(program.Folder());
    ReadOnlyFolder readOnlyData(data);
    if (!readOnly.IsActive() || !readOnlyData.IsActive())
        QSKIP("the file system cannot make the folder read-only for root");
    QCOMPARE(program.Run(), 0);
    QCOMPARE(program.Messages(),
             QStringLiteral("运行权限过低，请用管理员权限运行软件或安装到非系统分区。\n"));
}

// A program folder the user cannot write (an install into the system) is no
// reason to stop: the user's data goes to the XDG data folder instead.
void TestTessaryStartup::readOnlyProgramFolderKeepsDataInXdgFolders()
{
    ProgramCopy program;
    ReadOnlyFolder readOnly(program.Folder());
    if (!readOnly.IsActive())
        QSKIP("the file system cannot make the folder read-only for root");
    QProcess process;
    program.Start(process);
    const QString data = program.XdgData() + QStringLiteral("/tessary/");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(data + QStringLiteral("Data")).isDir(), 20000);
    QVERIFY(process.state() == QProcess::Running);
    QCOMPARE(QFileInfo(data).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    process.kill();
    process.waitForFinished();
    QCOMPARE(program.Messages(), QString());
}

// An installed client whose XDG data folder lies through a link another
// user made keeps nothing there: it says which folder stands in the way and
// stops.
void TestTessaryStartup::dataFolderAnotherUserCanMoveStopsTheStart()
{
    ForeignOwner other;
    if (!other.Find())
        QSKIP("needs root and a second user (nobody) to own the link");
    ProgramCopy program;
    program.Write(QString::fromLatin1(SYSTEM_INSTALL_MARKER), "installed\n");
    const QString theirs = program.Home() + QStringLiteral("/theirs");
    QVERIFY(QDir().mkpath(theirs));
    QVERIFY(other.TakeOver(theirs));
    const QString link = program.Home() + QStringLiteral("/share");
    QVERIFY(QFile::link(theirs, link));
    QVERIFY(::lchown(QFile::encodeName(link).constData(), other.uid, other.gid) == 0);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_DATA_HOME"), link);
    QCOMPARE(program.Run(extra), 0);
    QVERIFY2(program.Messages().contains(QStringLiteral("用户数据文件夹不安全")) &&
                 program.Messages().contains(link + QStringLiteral(" is a link of another user's")),
             qPrintable(program.Messages()));
    QVERIFY(QDir(theirs).isEmpty());
}

void TestTessaryStartup::pendingUpgradeStartsTheHelper()
{
    ProgramCopy program;
    program.Write(QStringLiteral("ModuleVer.cfg"), kPendingModuleList);
    program.Write(QStringLiteral("Swapwell"),
                  "#!/bin/sh\necho started > \"$(dirname \"$0\")/helper-ran\"\n", true);
    QCOMPARE(program.Run(), 0);
    QTRY_VERIFY(QFile::exists(program.Path(QStringLiteral("helper-ran"))));
    QCOMPARE(program.Messages(), QString());
    QVERIFY(!QFile::exists(program.Path(QStringLiteral("greywind.lock"))));
}

void TestTessaryStartup::pendingUpgradeWithoutHelper()
{
    ProgramCopy program;
    program.Write(QStringLiteral("ModuleVer.cfg"), kPendingModuleList);
    QCOMPARE(program.Run(), 0);
    QCOMPARE(program.Messages(), QStringLiteral("找不到更新程序,请到官网重新下载软件安装.\n"));
}

void TestTessaryStartup::oneCopyAtATime()
{
    ProgramCopy program;
    QProcess first;
    program.Start(first);
    QTRY_VERIFY(QFile::exists(program.Path(QStringLiteral("greywind.lock"))));

    // A second start hands over to the first (at its login dialog) and ends.
    QCOMPARE(program.Run(), 0);
    QCOMPARE(program.Messages(), QString());
    QCOMPARE(first.state(), QProcess::Running);

    // A copy that crashed leaves its lock and its socket behind; the next
    // start takes both over, and a start after it hands over to it.
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished();
    QVERIFY(QFile::exists(program.Path(QStringLiteral("greywind.lock"))));
    QProcess third;
    program.Start(third);
    QVERIFY(!third.waitForFinished(1500)); // at its login dialog
    QCOMPARE(program.Run(), 0);
    QCOMPARE(program.Messages(), QString());
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished();
    // The write test leaves nothing behind.
    const QStringList left = QDir(program.Folder()).entryList({QStringLiteral("UAC*")});
    QVERIFY2(left.size() <= 1, qPrintable(left.join(' '))); // the killed copies' files
}

void TestTessaryStartup::runningCopyThatDoesNotAnswer()
{
    // A copy that holds the lock but takes no hand-over (one of an older
    // version, or one in another temporary folder) is named to the user
    // with the reason, and this start ends.
    ProgramCopy program;
    QLockFile running(program.Path(QStringLiteral("greywind.lock")));
    QVERIFY(running.tryLock(0));
    QCOMPARE(program.Run(), 5);
    QVERIFY2(program.Messages().startsWith(QStringLiteral("程序已在运行,但无法联系它:")),
             qPrintable(program.Messages()));
}

void TestTessaryStartup::driverSocketOthersCanReachIsRefused()
{
    // The test driver types and clicks: a socket in a folder other users may
    // enter is not taken, and the program starts as without it.
    ProgramCopy program;
    QTemporaryDir open;
    QVERIFY(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
    QLocalServer driver;
    QVERIFY(driver.listen(open.path() + QStringLiteral("/driver")));
    QProcessEnvironment env;
    env.insert(QStringLiteral("TESSARY_TEST_DRIVER"), driver.fullServerName());
    QProcess process;
    program.Start(process, {}, env);
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += process.readAllStandardError()).contains("test driver refused"), 20000);
    QVERIFY(!driver.hasPendingConnections());
    QCOMPARE(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished();
}

// The test driver types and clicks for whoever serves its socket: the
// shipped program has neither it nor the file message recorder.
void TestTessaryStartup::testHooksOnlyInTheTestVariant_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("hooked");
    QTest::newRow("shipped") << qEnvironmentVariable("FAX_BIN_DIR") + QStringLiteral("/Tessary")
                             << false;
    QTest::newRow("test variant") << TessaryProcess::TestVariant() << true;
}

void TestTessaryStartup::testHooksOnlyInTheTestVariant()
{
    QFETCH(QString, program);
    QFETCH(bool, hooked);
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    QCOMPARE(TessaryProcess::HasTestHooks(program), hooked);
}

void TestTessaryStartup::startsInTray_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("inTray");
    QTest::newRow("no argument") << QStringList{"Tessary"} << false;
    QTest::newRow("-startup") << QStringList{"Tessary", "-startup"} << true;
    QTest::newRow("-STARTUP") << QStringList{"Tessary", "-STARTUP"} << false;
    QTest::newRow("later position") << QStringList{"Tessary", "x", "-startup"} << false;
    QTest::newRow("demo started for the command line")
        << QStringList{"Tessary", "--demo", "-startup", "-for-command-line"} << true;
    QTest::newRow("demo started by the user") << QStringList{"Tessary", "--demo"} << false;
}

// An option the client does not take is a usage error: the usage on
// standard error, exit 2, no window system asked for (none is there) and
// nothing made, not even the demo's folder.
void TestTessaryStartup::unknownOptionStartsNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("alone") << QStringList{"--bogus"} << "--bogus";
    QTest::newRow("after --demo") << QStringList{"--demo", "--bogus"} << "--bogus";
    QTest::newRow("after -startup") << QStringList{"-startup", "extra"} << "extra";
    QTest::newRow("--demo not first") << QStringList{"-startup", "--demo"} << "--demo";
}

void TestTessaryStartup::unknownOptionStartsNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    ProgramCopy program;
    QProcess process;
    // Asked for, a window system that is not there ends the program.
    QProcessEnvironment noDisplay;
    noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    noDisplay.insert(QStringLiteral("DISPLAY"), QString());
    noDisplay.insert(QStringLiteral("WAYLAND_DISPLAY"), QString());
    program.Start(process, arguments, noDisplay);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("未知的参数 Unknown argument: ") + named),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("tessary --list BOX")), qPrintable(err));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFileInfo::exists(program.XdgData() + QStringLiteral("/tessary")));
    QCOMPARE(program.Messages(), QString());
}

void TestTessaryStartup::startsInTray()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, inTray);
    QCOMPARE(TessaryStartup::StartsInTray(arguments), inTray);
}

bool g_trayShown = true;
bool TrayProbe()
{
    return g_trayShown;
}

// Minimise, close and the "-startup" start, with a tray and without one: the
// window is never hidden where nothing can bring it back.
void TestTessaryStartup::minimiseAndClose_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("hidden");    // hidden to the tray
    QTest::addColumn<bool>("minimized"); // in the task bar
    QTest::addColumn<QString>("asked");  // the question of a close
    QTest::newRow("tray, minimise") << true << "minimise" << true << false << "";
    QTest::newRow("tray, close") << true << "close" << true << false << "";
    QTest::newRow("tray, -startup") << true << "startup" << true << false << "";
    QTest::newRow("no tray, minimise") << false << "minimise" << false << true << "";
    QTest::newRow("no tray, close") << false << "close" << false << false << "确定要退出程序吗?";
    QTest::newRow("no tray, -startup") << false << "startup" << false << true << "";
    QTest::newRow("tray gone while hidden") << true << "tray gone" << false << true << "";
}

void TestTessaryStartup::minimiseAndClose()
{
    QFETCH(bool, tray);
    QFETCH(QString, how);
    QFETCH(bool, hidden);
    QFETCH(bool, minimized);
    QFETCH(QString, asked);
    MessageBoxRecorder boxes; // answers Ok, not Yes: the close is not confirmed
    g_trayShown = tray;
    CdlgTessary::SetTrayProbe(&TrayProbe);
    CdlgTessary window;
    window.InitTrayIcon();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (how == QLatin1String("close"))
        window.close();
    else // the tray start minimises as the minimise button does
        window.TrayShowWindow();
    if (how == QLatin1String("tray gone"))
    {
        QTRY_VERIFY(!window.isVisible());
        g_trayShown = false;
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
    }
    QTest::qWait(50);
    QTRY_COMPARE(!window.isVisible(), hidden);
    QCOMPARE(window.isVisible() && window.isMinimized(), minimized);
    QCOMPARE(boxes.Texts(), asked.isEmpty() ? QStringList() : QStringList{asked});
    CdlgTessary::SetTrayProbe(&QSystemTrayIcon::isSystemTrayAvailable);
}

// Minimised and brought back, without a tray: a window maximised before
// comes back maximised, also where the window system reports the minimised
// window as minimised only (as X11 does), which drops the maximised flag.
void TestTessaryStartup::restoresMaximised_data()
{
    QTest::addColumn<bool>("maximised"); // before the minimise
    QTest::addColumn<QString>("minimise");
    QTest::addColumn<QString>("restore");
    // "button": the window minimises itself (-startup, the tray's restore
    // entry) and X11 then reports it minimised only; "title bar": the window
    // manager iconifies it; "flags kept": a window system that keeps the
    // maximised flag with the minimised one.
    QTest::newRow("maximised, button, second start") << true << "button"
                                                     << "second start";
    QTest::newRow("maximised, button, task bar") << true << "button"
                                                 << "task bar";
    QTest::newRow("maximised, title bar, second start") << true << "title bar"
                                                        << "second start";
    QTest::newRow("maximised, title bar, task bar") << true << "title bar"
                                                    << "task bar";
    QTest::newRow("maximised, flags kept, second start") << true << "flags kept"
                                                         << "second start";
    QTest::newRow("normal, button, second start") << false << "button"
                                                  << "second start";
    QTest::newRow("normal, title bar, task bar") << false << "title bar"
                                                 << "task bar";
}

void TestTessaryStartup::restoresMaximised()
{
    QFETCH(bool, maximised);
    QFETCH(QString, minimise);
    QFETCH(QString, restore);
    g_trayShown = false;
    CdlgTessary::SetTrayProbe(&TrayProbe);
    CdlgTessary window;
    window.InitTrayIcon();
    if (maximised)
        window.showMaximized();
    else
        window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.isMaximized(), maximised);

    if (minimise != QLatin1String("title bar"))
        window.showMinimized();
    if (minimise != QLatin1String("flags kept")) // X11's report: minimised, nothing else
        window.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(window.isMinimized());

    if (restore == QLatin1String("second start"))
        window.BringToFront();
    else // the task bar's click: the window system takes the minimised state away
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    QTRY_VERIFY(!window.isMinimized());
    QTest::qWait(50);
    QTRY_COMPARE(window.isMaximized(), maximised);
    QVERIFY(window.isVisible());
    CdlgTessary::SetTrayProbe(&QSystemTrayIcon::isSystemTrayAvailable);
}

QTEST_MAIN(TestTessaryStartup)
#include "TestTessaryStartup.moc"
