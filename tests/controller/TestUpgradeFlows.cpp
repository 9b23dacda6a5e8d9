// The upgrade from end to end: the client logs in to the fake fax server,
// whose upgrade description points at modules on a loopback web server; the
// real downloader Renovar (with the real archiver) fetches, unpacks and
// installs them in the client's program folder, and the client acts on its
// exit code. Only the update helper is a stand-in, since the real one would
// stop the running client.

#include "ClientFixture.h"

#include "ArchiveBuilder.h"
#include "CUpdateConfig.h"
#include "CobjTaskPool.h"
#include "LoopbackHttpServer.h"
#include "ModuleVerSummary.h"
#include "TestReleaseKey.h"
#include "UpgradeControl.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStatusBar>

#include <csignal>
#include <unistd.h>

// What the server offers, each a case of the flow.
enum class Offer
{
    Nothing,          // an answer without description
    AlreadyInstalled, // a module that "ModuleVer.cfg" records as installed
    NewClient,        // a newer client, installed by hand
    QuietFile,        // a skin that may be replaced while the client runs
    FileForHelper,    // the skin with a new client, which only the helper installs
    TargetLocked,     // the skin and a tool whose running file cannot be replaced
    ArchiveLacksFile, // an archive without the file the description names
    NotAnArchive,     // a download the archiver cannot unpack
    WrongSize,        // a download shorter than the description declares
};
Q_DECLARE_METATYPE(Offer)

namespace
{
const QString kSkin = QStringLiteral("skins/blue.qss");
const QByteArray kOldSkin = "old skin";
const QByteArray kNewSkin = "new skin";
const QString kHelperRan = QStringLiteral("Swapwell.ran");

// A file of the module: its sonInfo entry and its place in the release
// statement the release key signs.
struct ModuleFile
{
    QByteArray xml;
    StuUpgradeFile signedAs;
};
using ModuleFiles = QList<ModuleFile>;

ModuleFile Son(const char* name, int size, const char* dir, int quiet)
{
    StuUpgradeFile file;
    file.name = name;
    file.ver = "4.2";
    file.dir = QByteArray(dir).replace('\\', '/').toStdString();
    return {"<sonInfo name=\"" + QByteArray(name) + "\" size=\"" + QByteArray::number(size) +
                "\" ver=\"4.2\" dir=\"" + dir + "\" quietUpgrade=\"" + QByteArray::number(quiet) +
                "\"/>",
            file};
}

ModuleFile QuietSkin()
{
    return Son("blue.qss", 8, "skins\\", 1);
}

ModuleFile ClientFile()
{
    return Son("Tessary", 6, "", 0);
}

// Release notes long enough that the server sends the description in
// more than one answer.
QByteArray ReleaseNotes()
{
    QByteArray notes;
    for (int item = 1; notes.size() < 2500; ++item)
        notes += QByteArray::number(item) + ". Faster lists, clearer pages and fixes. ";
    return notes;
}

QByteArray Description(int compareMode, int updateMode, const QByteArray& modules)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Parameter><MaxFSend>50"
           "</MaxFSend></Parameter><Upgrade globalVer=\"4.2.0.0\" compareMode=\"" +
           QByteArray::number(compareMode) + "\" updateMode=\"" + QByteArray::number(updateMode) +
           "\" info=\"" + ReleaseNotes() + "\" isTest=\"0\">" + modules + "</Upgrade></Root>";
}

// The client's program folder with the real downloader and archiver, a
// stand-in update helper, the client logged in to the fake fax server, and
// the web server that holds the modules.
class UpgradeFlow
{
public:
    UpgradeFlow()
    {
        releaseKey.Install();
        const QString bin = qEnvironmentVariable("FAX_BIN_DIR") + QLatin1Char('/');
        // The downloader's test variant, which trusts the test's release key.
        QFile::copy(bin + QStringLiteral("Renovar-testing"),
                    client.folder.FilePath(QStringLiteral("Renovar")));
        QFile::copy(bin + QStringLiteral("Rar"), client.folder.FilePath(QStringLiteral("Rar")));
        // The helper notes that it ran; the real one would stop this process.
        client.folder.WriteFile(QStringLiteral("Swapwell"), "#!/bin/sh\ntouch \"$0.ran\"\n");
        QFile::setPermissions(client.folder.FilePath(QStringLiteral("Swapwell")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        client.folder.WriteFile(kSkin, kOldSkin);
        http.Listen();
    }

    // The server's description for the offer, in this update mode, and the
    // module behind it.
    void Serve(Offer offer, int updateMode)
    {
        QByteArray body = ArchiveBuilder().AddFile("blue.qss", kNewSkin).Bytes();
        ModuleFiles files{QuietSkin()};
        int compareMode = 2;
        switch (offer)
        {
        case Offer::Nothing:
            return;
        case Offer::AlreadyInstalled:
            client.folder.WriteFile(QStringLiteral("ModuleVer.cfg"),
                                    "<root><LocalList><module N=\"blue.qss\" Down=\"1\" V=\"4.2\" "
                                    "isPack=\"0\" PackPath=\"skins/\" UpFinish=\"1\"/>"
                                    "</LocalList></root>");
            break;
        case Offer::NewClient:
            compareMode = 3;
            break;
        case Offer::QuietFile:
        case Offer::WrongSize:
            break;
        case Offer::FileForHelper:
            body =
                ArchiveBuilder().AddFile("Tessary", "client").AddFile("blue.qss", kNewSkin).Bytes();
            files = {ClientFile(), QuietSkin()};
            break;
        case Offer::TargetLocked:
            // The skin is installed, then the tool, which is running, is not.
            body =
                ArchiveBuilder().AddFile("blue.qss", kNewSkin).AddFile("Faxtray", "tool").Bytes();
            files = {QuietSkin(), Son("Faxtray", 4, "", 1)};
            RunUnderOtherName(QStringLiteral("Faxtray"));
            break;
        case Offer::ArchiveLacksFile:
            body = ArchiveBuilder().AddFile("red.qss", kNewSkin).Bytes();
            break;
        case Offer::NotAnArchive:
            body = "these bytes are no archive";
            break;
        }
        const int declared = int(body.size()) + (offer == Offer::WrongSize ? 1 : 0);
        StuUpgradeModule signedAs;
        signedAs.name = "skins.zip";
        signedAs.isPack = true;
        QByteArray filesXml;
        for (const ModuleFile& file : files)
        {
            signedAs.files.push_back(file.signedAs);
            filesXml += file.xml;
        }
        http.SetAnswer("/skins.zip", {200, body, {}, -1, 1, 0});
        client.demo->SetUpgradeDescription(Description(
            compareMode, updateMode,
            "<Module name=\"skins.zip\" size=\"" + QByteArray::number(declared) +
                "\" isPack=\"1\" url=\"" + http.Url("/skins.zip").toUtf8() + "\" sha256=\"" +
                QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() +
                "\" signature=\"" + releaseKey.SignRelease(signedAs, body) + "\">" + filesXml +
                "</Module>"));
    }

    // Runs the program folder's file through a second name, as a program
    // started from elsewhere: it is not stopped by the file's name, and the
    // file of a running program cannot be written.
    void RunUnderOtherName(const QString& name)
    {
        const QString file = client.folder.FilePath(name);
        const QString other = client.folder.FilePath(QStringLiteral("Holder"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), file));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) ==
                0);
        holder.start(other, {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
    }

    bool Login() { return client.LoginDemo(); }

    // The texts shown after the user agreed to the download; the question
    // itself names the module, its size and its address.
    QStringList TextsAfterQuestion() const
    {
        QStringList texts = client.messages.Texts();
        if (texts.isEmpty() || !texts.front().contains(http.Url("/skins.zip")) ||
            !texts.front().contains(QStringLiteral("是否现在下载并安装")))
            return {QStringLiteral("<no question>")};
        texts.removeFirst();
        return texts;
    }

    // The downloader the client started; null before it has.
    const UpgradeControl::DownloaderRun* Downloader() const
    {
        return client.control->Upgrade()->Downloader();
    }

    bool DownloaderEnded() const { return Downloader() != nullptr && !Downloader()->running; }

    // The upgrade query has been answered and its verdict handled.
    bool QueryDone() const
    {
        const int asked = client.server.RequestCount(LINE_MSG_Auth_Upgrade_Info::kProInd,
                                                     LINE_MSG_Auth_Upgrade_Info::kMsgType);
        return asked > 0 && client.hub->GetTaskPool()->GetTypeCount(TASK_APP_UPGRADE) == 0;
    }

    int QuitRequests() const
    {
        return client.server.RequestCount(LINE_MSG_Auth_Quit::kProInd,
                                          LINE_MSG_Auth_Quit::kMsgType);
    }

    QStringList ModuleList() const
    {
        return ModuleVerSummary(client.folder.ReadFile(QStringLiteral("ModuleVer.cfg")));
    }

    QPushButton* UpgradeButton() const
    {
        return client.window->statusBar()->findChild<QPushButton*>(
            QStringLiteral("btn_UpgradeNow"));
    }

    TestReleaseKey releaseKey; // trusted by the downloader the client starts
    ClientFixture client;
    LoopbackHttpServer http;
    QProcess holder;
};

// Whether the client ends itself: the server is told first, then the
// application is asked to quit.
void VerifyQuits(UpgradeFlow& flow, bool quits)
{
    QCOMPARE(ClientFixture::TakeQuitRequest(quits ? 10000 : 300), quits);
    QCOMPARE(flow.QuitRequests(), quits ? 1 : 0);
}
} // namespace

class TestUpgradeFlows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ClientFixture::TakeQuitRequest(); }

    void nothingToDownload_data();
    void nothingToDownload();
    void downloaderExit_data();
    void downloaderExit();
    void forcedDownloadRefused();
};

void TestUpgradeFlows::nothingToDownload_data()
{
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<int>("updateMode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("quits");
    QTest::newRow("no description") << Offer::Nothing << 1 << "" << false;
    QTest::newRow("module installed already") << Offer::AlreadyInstalled << 3 << "" << false;
    QTest::newRow("new client, optional")
        << Offer::NewClient << 2 << "检查到新版本, 是否现在更新?" << false;
    QTest::newRow("new client, forced: quits whatever the answer")
        << Offer::NewClient << 3 << "请升级软件." << true;
}

void TestUpgradeFlows::nothingToDownload()
{
    QFETCH(Offer, offer);
    QFETCH(int, updateMode);
    QFETCH(QString, message);
    QFETCH(bool, quits);
    UpgradeFlow flow;
    flow.Serve(offer, updateMode);
    // The download page is not opened from a test.
    flow.client.messages.SetNextAnswer(QMessageBox::Cancel);
    QVERIFY(flow.Login());
    QTRY_VERIFY_WITH_TIMEOUT(flow.QueryDone(), 20000);
    QTRY_COMPARE(flow.client.messages.Texts(),
                 message.isEmpty() ? QStringList() : QStringList{message});
    VerifyQuits(flow, quits);
    QVERIFY(flow.Downloader() == nullptr);
    QVERIFY(flow.http.RequestedPaths().isEmpty());
    QCOMPARE(flow.client.folder.ReadFile(kSkin), kOldSkin);
    QVERIFY(!QFile::exists(flow.client.folder.FilePath(kHelperRan)));
}

void TestUpgradeFlows::downloaderExit_data()
{
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<int>("updateMode");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("helperStarted");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<QStringList>("moduleList");
    QTest::addColumn<QByteArray>("skin");

    const QStringList installed{"blue.qss 1 1"};
    const QStringList pending{"blue.qss 1 0"};
    const QStringList bothPending{"Tessary 1 0", "blue.qss 1 0"};
    const QString urgent = QStringLiteral("软件需要立即升级才能正常使用!");
    const QString noPackage = QStringLiteral("找不到下载的更新包.");
    QTest::newRow("in the tray, installed: 0") << Offer::QuietFile << 1 << "0" << 0 << "" << false
                                               << false << false << installed << kNewSkin;
    QTest::newRow("optional, files wait: 1, button")
        << Offer::FileForHelper << 1 << "0" << 1 << "" << true << true << false << bothPending
        << kOldSkin;
    QTest::newRow("optional, copy failed: 3")
        << Offer::ArchiveLacksFile << 2 << "1" << 3 << noPackage << false << false << false
        << pending << kOldSkin;
    QTest::newRow("forced, installed: 0") << Offer::QuietFile << 3 << "1" << 0 << "" << false
                                          << false << false << installed << kNewSkin;
    QTest::newRow("forced, files wait: 1") << Offer::FileForHelper << 3 << "1" << 1 << urgent
                                           << false << true << false << bothPending << kOldSkin;
    QTest::newRow("forced, target locked: 2")
        << Offer::TargetLocked << 3 << "1" << 2 << urgent << false << true << false
        << QStringList{"blue.qss 1 1", "Faxtray 1 0"} << kNewSkin;
    QTest::newRow("forced, copy failed: 3") << Offer::ArchiveLacksFile << 3 << "1" << 3 << noPackage
                                            << false << false << true << pending << kOldSkin;
    QTest::newRow("forced, not unpacked: 0 with files pending")
        << Offer::NotAnArchive << 3 << "1" << 0 << "软件升级失败,请重新登录!" << false << false
        << true << pending << kOldSkin;
}

void TestUpgradeFlows::downloaderExit()
{
    QFETCH(Offer, offer);
    QFETCH(int, updateMode);
    QFETCH(QString, argument);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, button);
    QFETCH(bool, helperStarted);
    QFETCH(bool, quits);
    QFETCH(QStringList, moduleList);
    QFETCH(QByteArray, skin);
    UpgradeFlow flow;
    flow.Serve(offer, updateMode);
    flow.client.messages.SetNextAnswer(QMessageBox::Yes);
    QVERIFY(flow.Login());
    QTRY_VERIFY_WITH_TIMEOUT(flow.DownloaderEnded(), 60000);
    QCOMPARE(flow.Downloader()->arguments, QStringList{argument});
    QCOMPARE(flow.Downloader()->ended.kind, ProgramOutcome::Exited);
    QCOMPARE(flow.Downloader()->ended.exitCode, exitCode);
    QCOMPARE(flow.http.RequestedPaths(), QList<QByteArray>{"/skins.zip"});
    QCOMPARE(flow.ModuleList(), moduleList);
    QCOMPARE(flow.client.folder.ReadFile(kSkin), skin);

    QTRY_COMPARE(flow.TextsAfterQuestion(),
                 message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(flow.UpgradeButton() != nullptr, button);
    if (button)
    {
        QCOMPARE(flow.UpgradeButton()->text(), QStringLiteral("点击此处升级程序"));
        QVERIFY(!QFile::exists(flow.client.folder.FilePath(kHelperRan)));
        flow.UpgradeButton()->click();
    }
    if (helperStarted)
        QTRY_VERIFY(QFile::exists(flow.client.folder.FilePath(kHelperRan)));
    VerifyQuits(flow, quits);
    QCOMPARE(QFile::exists(flow.client.folder.FilePath(kHelperRan)), helperStarted);
}

// A download of the wrong size is refused; the downloader then waits for its
// user, and so does the client. However the downloader ends, a forced
// upgrade that did not happen ends the client too.
void TestUpgradeFlows::forcedDownloadRefused()
{
    UpgradeFlow flow;
    flow.Serve(Offer::WrongSize, 3);
    // Where the download waits until it is proven.
    const QString partial =
        flow.client.folder.FilePath(QStringLiteral("Update/.incoming/downloads/skins.zip"));
    bool clientWaited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&]()
                     {
                         const UpgradeControl::DownloaderRun* renovar = flow.Downloader();
                         if (renovar == nullptr || !renovar->running ||
                             flow.http.RequestedPaths().isEmpty() || QFile::exists(partial))
                             return;
                         watch.stop();
                         QTest::qWait(300);
                         clientWaited =
                             ::kill(renovar->pid, 0) == 0 && flow.TextsAfterQuestion().isEmpty();
                         // Its user would close it; here it is stopped.
                         ::kill(renovar->pid, SIGTERM);
                     });
    watch.start(50);
    flow.client.messages.SetNextAnswer(QMessageBox::Yes);
    QVERIFY(flow.Login());
    QTRY_VERIFY_WITH_TIMEOUT(flow.DownloaderEnded(), 60000);
    QVERIFY(clientWaited);
    QTRY_COMPARE(flow.TextsAfterQuestion(),
                 (QStringList{QStringLiteral("更新程序启动失败!请重新安装程序"),
                              QStringLiteral("软件升级失败,请重新登录!")}));
    VerifyQuits(flow, true);
    QVERIFY(!QFile::exists(flow.client.folder.FilePath(QStringLiteral("ModuleVer.cfg"))));
    QCOMPARE(flow.client.folder.ReadFile(kSkin), kOldSkin);
    QVERIFY(!QFile::exists(flow.client.folder.FilePath(kHelperRan)));
}

QTEST_MAIN(TestUpgradeFlows)
#include "TestUpgradeFlows.moc"
