// What the controller does with the upgrade query's verdict: the downloader
// (a stand-in script here) started with its argument, its exit codes, the
// update helper, the messages.

#include "ClientFixture.h"

#include "CObjConfig.h"
#include "UpgradeControl.h"
#include "XEvents.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace
{
QByteArray Description(int updateMode)
{
    // Concatenating a literal with QByteArray::number yields a QByteArray, so the mode's digits
    // land inside the quoted updateMode attribute.
    return "<?xml version=\"1.0\"?>\n<Root><Upgrade globalVer=\"4.2.0.0\" compareMode=\"2\" "
           "updateMode=\"" +
           QByteArray::number(updateMode) +
           "\"><Module name=\"Tessary\" size=\"10\" isPack=\"0\" url=\"http://h/T\">"
           "<sonInfo name=\"Tessary\" size=\"10\" ver=\"4.9\" dir=\"\"/></Module>"
           "</Upgrade></Root>";
}

// What the user is asked before anything is fetched: what, how large, from where.
const QString kDownloadQuestion =
    QStringLiteral("有新的升级,是否现在下载并安装?\n\nTessary (10 字节)\n来自 http://h/T");

// Tessary is downloaded (Down="1") but not installed (UpFinish="0"). With this list an asked check
// offers a restart and starts Swapwell, and a forced upgrade ends the client.
const QByteArray kPendingModuleList =
    "<root><LocalList><module N=\"Tessary\" Down=\"1\" V=\"9\" PackPath=\"\" UpFinish=\"0\"/>"
    "</LocalList></root>";
// Downloaded and installed (UpFinish="1") at 4.9, the ver the description's sonInfo gives. A
// forced upgrade whose downloader ends with 0 then lets the client go on.
const QByteArray kInstalledModuleList =
    "<root><LocalList><module N=\"Tessary\" Down=\"1\" V=\"4.9\" PackPath=\"\" UpFinish=\"1\"/>"
    "</LocalList></root>";

// A program that notes its arguments in a file named after it and ends
// with the given code.
void WriteStandIn(ClientFixture& f, const QString& name, int exitCode)
{
    // The script lives in the fixture's folder, so its ".ran" note appears beside it under the
    // same name.
    const QString path = f.folder.FilePath(name);
    // "$0.ran" is the script's own path plus ".ran". Calling the script twice overwrites the note,
    // so RanWith shows the last run's arguments.
    f.folder.WriteFile(name, "#!/bin/sh\necho \"$@\" > \"$0.ran\"\nexit " +
                                 QByteArray::number(exitCode) + "\n");
    // Without the owner's execute bit the script could not be started as a program.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

QString RanWith(ClientFixture& f, const QString& name)
{
    // trimmed drops the newline echo adds, so a run with argument 1 compares equal to "1".
    return QString::fromUtf8(f.folder.ReadFile(name + QStringLiteral(".ran"))).trimmed();
}

// Sends an upgrade verdict through the hub as the upgrade query would. The automatic flag is
// written to the config first, so the handling sees it. For example, verdict 1 shows nothing when
// automatic but an up-to-date message when asked.
void Verdict(ClientFixture& f, int verdict, bool automatic)
{
    // Only verdict 3 asks the download question here, so only then is Yes queued for it.
    if (verdict == 3)
        f.messages.SetNextAnswer(QMessageBox::Yes);
    GetConfig()->SetInt(CONFIG_UPDATE_CHECK_IS_AUTO, automatic ? 1 : 0);
    XUpdateEvent event(verdict);
    f.hub->Notify(&event);
}
} // namespace

class TestControlUpgrade : public QObject
{
    Q_OBJECT

private slots:
    // Takes any quit request a test left behind so it cannot be counted by the next one.
    void cleanup() { ClientFixture::TakeQuitRequest(); }
    void nothingToFetch_data();
    void nothingToFetch();
    void downloaderArgument_data();
    void downloaderArgument();
    void downloaderExitCodes_data();
    void downloaderExitCodes();
    void forcedUpgradeDone_data();
    void forcedUpgradeDone();
    void forcedDownloadHoldsInputWithoutALoopOfItsOwn();
    void downloaderMissing();
    void downloadDeclined_data();
    void downloadDeclined();
    void newClientVersion();
};

void TestControlUpgrade::nothingToFetch_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("helperStarted");
    // Only the asked check with files pending both shows a message (the restart question) and
    // starts Swapwell. An automatic check stays silent either way.
    QTest::newRow("automatic, nothing pending") << true << false << "" << false;
    QTest::newRow("automatic, files pending") << true << true << "" << false;
    QTest::newRow("asked, nothing pending")
        << false << false << "您使用的软件已经是最新版" << false;
    QTest::newRow("asked, files pending")
        << false << true << "更新包已经下载完毕,您是否现在重启软件完成升级?" << true;
}

void TestControlUpgrade::nothingToFetch()
{
    QFETCH(bool, automatic);
    QFETCH(bool, pending);
    QFETCH(QString, message);
    QFETCH(bool, helperStarted);
    ClientFixture f(false);
    // Exit code 0: the test only looks at whether Swapwell.ran appears.
    WriteStandIn(f, QStringLiteral("Swapwell"), 0);
    if (pending)
        f.folder.WriteFile(QStringLiteral("ModuleVer.cfg"), kPendingModuleList);
    // Answers the restart question of the asked, files-pending row; in the other rows it goes
    // unused.
    f.messages.SetNextAnswer(QMessageBox::Yes);
    Verdict(f, 1, automatic);
    // The checks below include absences, which QTRY cannot wait for, so the event loop first gets
    // a fixed 50 ms.
    QTest::qWait(50);
    QCOMPARE(f.messages.Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (helperStarted)
        QTRY_VERIFY(QFile::exists(f.folder.FilePath(QStringLiteral("Swapwell.ran"))));
    else
        QVERIFY(!QFile::exists(f.folder.FilePath(QStringLiteral("Swapwell.ran"))));
}

void TestControlUpgrade::downloaderArgument_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("argument");
    // Mode 1 is the only one that passes "0"; modes 2 and 3 both pass "1".
    QTest::newRow("mode 1: in the tray") << 1 << "0";
    QTest::newRow("mode 2") << 2 << "1";
    QTest::newRow("mode 3: forced") << 3 << "1";
}

void TestControlUpgrade::downloaderArgument()
{
    QFETCH(int, mode);
    QFETCH(QString, argument);
    ClientFixture f(false);
    f.folder.WriteFile(QStringLiteral("UpdateConfig.cfg"), Description(mode));
    WriteStandIn(f, QStringLiteral("Renovar"), 0);
    Verdict(f, 3, true);
    QTRY_COMPARE(RanWith(f, QStringLiteral("Renovar")), argument);
}

void TestControlUpgrade::downloaderExitCodes_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("button");
    // Exit codes 1 and 2 leave the status-bar button for installing later. Code 3 shows a message
    // and no button. Code 0 shows neither.
    QTest::newRow("0: nothing left") << 0 << "" << false;
    QTest::newRow("1: files wait") << 1 << "" << true;
    QTest::newRow("2: a file stayed locked") << 2 << "" << true;
    QTest::newRow("3: a copy failed") << 3 << "找不到下载的更新包." << false;
}

void TestControlUpgrade::downloaderExitCodes()
{
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, button);
    ClientFixture f(false);
    f.folder.WriteFile(QStringLiteral("UpdateConfig.cfg"), Description(2));
    WriteStandIn(f, QStringLiteral("Renovar"), exitCode);
    WriteStandIn(f, QStringLiteral("Swapwell"), 0);
    Verdict(f, 3, true);
    QTRY_VERIFY(QFile::exists(f.folder.FilePath(QStringLiteral("Renovar.ran"))));
    // The script writes its note before it exits, so its exit is given time to be handled before
    // the messages and the button are checked.
    QTest::qWait(300);
    // Verdict 3 always asks the download question first; any message for the exit code follows it.
    QCOMPARE(f.messages.Texts(), QStringList{kDownloadQuestion} +
                                     (message.isEmpty() ? QStringList() : QStringList{message}));
    auto* upgradeNow =
        f.window->statusBar()->findChild<QPushButton*>(QStringLiteral("btn_UpgradeNow"));
    QCOMPARE(upgradeNow != nullptr, button);
    if (upgradeNow == nullptr)
        return;
    QCOMPARE(upgradeNow->text(), QStringLiteral("点击此处升级程序"));
    // The button starts the update helper, seen as Swapwell.ran appearing.
    upgradeNow->click();
    QTRY_VERIFY(QFile::exists(f.folder.FilePath(QStringLiteral("Swapwell.ran"))));
}

void TestControlUpgrade::forcedUpgradeDone_data()
{
    QTest::addColumn<QByteArray>("moduleList");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("asked"); // only what is still to fetch is asked about
    QTest::newRow("everything installed") << kInstalledModuleList << false << false;
    QTest::newRow("files pending") << kPendingModuleList << true << false;
    // An empty list means no ModuleVer.cfg is written at all.
    QTest::newRow("files still to fetch: the downloader was closed")
        << QByteArray() << true << true;
}

// A forced upgrade whose downloader ended with 0 lets the client go on only
// when nothing is left to fetch or to install.
void TestControlUpgrade::forcedUpgradeDone()
{
    QFETCH(QByteArray, moduleList);
    QFETCH(bool, quits);
    QFETCH(bool, asked);
    ClientFixture f(false);
    f.folder.WriteFile(QStringLiteral("UpdateConfig.cfg"), Description(3));
    if (!moduleList.isEmpty())
        f.folder.WriteFile(QStringLiteral("ModuleVer.cfg"), moduleList);
    WriteStandIn(f, QStringLiteral("Renovar"), 0);
    Verdict(f, 3, true);
    QTRY_VERIFY(QFile::exists(f.folder.FilePath(QStringLiteral("Renovar.ran"))));
    // A long wait where a quit is expected, a short one where its absence is checked.
    QCOMPARE(ClientFixture::TakeQuitRequest(quits ? 5000 : 300), quits);
    QCOMPARE(f.messages.Texts(),
             (asked ? QStringList{kDownloadQuestion} : QStringList()) +
                 (quits ? QStringList{QStringLiteral("软件升级失败,请重新登录!")} : QStringList()));
}

namespace
{
// Counts the keys that reach it.
class KeyCounter : public QObject
{
public:
    int keys = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Counts only key presses, so the key's release does not change the count.
        if (event->type() == QEvent::KeyPress)
            ++keys;
        // Returning false lets every event go on to the window, so counting never changes what the
        // window receives.
        return false;
    }
};
} // namespace

// While a forced upgrade's downloader runs the client takes no input, but
// the window's thread does not sit in an event loop of its own until the
// downloader ends: the verdict's handling has returned, and the downloader's
// end is seen as in every mode.
void TestControlUpgrade::forcedDownloadHoldsInputWithoutALoopOfItsOwn()
{
    ClientFixture f(false);
    f.folder.WriteFile(QStringLiteral("UpdateConfig.cfg"), Description(3));
    f.folder.WriteFile(QStringLiteral("ModuleVer.cfg"), kInstalledModuleList);
    // Runs until the test lets it end (or, should nothing let it, a while).
    const QString renovar = f.folder.FilePath(QStringLiteral("Renovar"));
    // The script runs until Renovar.end exists or 400 rounds of 0.05 s (about 20 s) pass, so it
    // cannot outlive the test for long.
    f.folder.WriteFile(QStringLiteral("Renovar"),
                       "#!/bin/sh\necho \"$@\" > \"$0.ran\"\ni=0\n"
                       "while [ ! -e \"$0.end\" ] && [ $i -lt 400 ]; do sleep 0.05; "
                       "i=$((i+1)); done\n");
    QFile::setPermissions(renovar, QFile::permissions(renovar) | QFile::ExeOwner);
    // What the window's thread runs in while the downloader runs.
    int samples = 0;
    int deepestLoop = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this,
            [&]
            {
                // Samples only while the downloader runs: after it wrote its note and before the
                // test allows it to end.
                if (!QFile::exists(renovar + ".ran") || QFile::exists(renovar + ".end"))
                    return;
                ++samples;
                // A loopLevel above 0 would mean the verdict's handling sat in a nested event loop
                // of its own while the timer fired.
                deepestLoop = std::max(deepestLoop, QThread::currentThread()->loopLevel());
            });
    sampler.start(20);
    Verdict(f, 3, true);
    QTRY_VERIFY(samples >= 5);
    // Zero: every sample came from the test's own waiting, not from a loop opened by the verdict's
    // handling.
    QCOMPARE(deepestLoop, 0);
    QVERIFY(f.control->Upgrade()->HoldsUserInput());

    KeyCounter counter;
    f.window->installEventFilter(&counter);
    QTest::keyClick(f.window.get(), Qt::Key_A);
    // While input is held the key press never reaches the window's filter.
    QCOMPARE(counter.keys, 0);

    // Creating Renovar.end lets the script leave its loop and exit with 0. Input is released only
    // once that exit is seen.
    f.folder.WriteFile(QStringLiteral("Renovar.end"), "");
    QTRY_VERIFY(!f.control->Upgrade()->HoldsUserInput());
    QTest::keyClick(f.window.get(), Qt::Key_A);
    QCOMPARE(counter.keys, 1);
    // The installed module list leaves nothing to fetch or install, so no quit follows the exit.
    QCOMPARE(ClientFixture::TakeQuitRequest(300), false);
}

void TestControlUpgrade::downloaderMissing()
{
    ClientFixture f(false);
    f.folder.WriteFile(QStringLiteral("UpdateConfig.cfg"), Description(2));
    // No Renovar is written, so after Yes to the question the start fails and its error message
    // follows.
    Verdict(f, 3, true);
    QTRY_COMPARE(
        f.messages.Texts(),
        (QStringList{kDownloadQuestion, QStringLiteral("更新程序启动失败!请重新安装程序")}));
}

void TestControlUpgrade::downloadDeclined_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("quits");
    QTest::newRow("optional: the client goes on") << 2 << false;
    QTest::newRow("forced: the client ends") << 3 << true;
}

// Declined, nothing is started: the downloader never runs.
void TestControlUpgrade::downloadDeclined()
{
    QFETCH(int, mode);
    QFETCH(bool, quits);
    ClientFixture f(false);
    f.folder.WriteFile(QStringLiteral("UpdateConfig.cfg"), Description(mode));
    WriteStandIn(f, QStringLiteral("Renovar"), 0);
    GetConfig()->SetInt(CONFIG_UPDATE_CHECK_IS_AUTO, 1);
    // Declining the question means Renovar is never run. In forced mode (3) the client then ends,
    // while in mode 2 it goes on.
    f.messages.SetNextAnswer(QMessageBox::No);
    XUpdateEvent event(3);
    f.hub->Notify(&event);
    QTRY_COMPARE(f.messages.Texts(), QStringList{kDownloadQuestion});
    QCOMPARE(ClientFixture::TakeQuitRequest(quits ? 5000 : 300), quits);
    QVERIFY(!QFile::exists(f.folder.FilePath(QStringLiteral("Renovar.ran"))));
}

void TestControlUpgrade::newClientVersion()
{
    ClientFixture f(false);
    f.folder.WriteFile(QStringLiteral("UpdateConfig.cfg"), Description(2));
    // Cancel declines the new-version question; the test checks only its text and title.
    f.messages.SetNextAnswer(QMessageBox::Cancel);
    Verdict(f, 2, true);
    QTRY_COMPARE(f.messages.Texts(), QStringList{QStringLiteral("检查到新版本, 是否现在更新?")});
    QCOMPARE(f.messages.Titles(), QStringList{QStringLiteral("软件更新提示")});
}

QTEST_MAIN(TestControlUpgrade)
#include "TestControlUpgrade.moc"
