/*
 * Drives CUpgradeDownloader end to end against a loopback HTTP server in a temporary program
 * folder, while MessageBoxRecorder answers and records every message box. init makes the
 * downloader trust the test run's release key and sets the server's fixed answers. Each test
 * writes UpdateConfig.cfg through WriteDescription and then calls Run, which spins the event loop
 * until the downloader signals finished or stopped. The checks that follow read ModuleVer.cfg, the
 * files in the folder, the recorded message texts and the paths the server was asked for. The
 * helpers below build description entries. Described mirrors each entry as the StuUpgradeModule
 * that TestReleaseKey::SignRelease signs, so a test can sign one release and offer another.
 */
#include "ArchiveBuilder.h"
#include "CUpdateConfig.h"
#include "CUpdateHelper.h"
#include "CUpgradeDownloader.h"
#include "Constants.h"
#include "LoopbackHttpServer.h"
#include "MessageBoxRecorder.h"
#include "ModuleVerSummary.h"
#include "ReleaseSignature.h"
#include "TempProgramFolder.h"
#include "TestReleaseKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <unistd.h>

// A file a module delivers, as its sonInfo entry says.
struct Son
{
    // Written as the sonInfo's name attribute, which is also the installed file's name.
    QByteArray name;
    // Written as quietUpgrade. The rows show 1 installed by the downloader at once and 0 left
    // waiting for the update helper.
    int quiet = 1;
    // The target folder below the program folder, with backslashes or slashes as a row chooses; it
    // is empty for the folder itself.
    QByteArray dir;
    // The version written into the sonInfo and signed with it; the version rows compare it with
    // what the list records.
    QByteArray ver = "4.2";
};
using Sons = QList<Son>;

// Registers Sons so it can be a QTest data column.
Q_DECLARE_METATYPE(Sons)

// Renovar's downloads, unpacking and installing against a loopback web
// server, in a temporary program folder, with the user's answers recorded.
class TestUpgradeDownloader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void downloads_data();
    void downloads();
    void redirectAllowed_data();
    void redirectAllowed();
    void olderFormOverHttpIsRefused();
    void httpsNeedsASignature_data();
    void httpsNeedsASignature();
    void installsOnlyWhatTheReleaseKeySigned_data();
    void installsOnlyWhatTheReleaseKeySigned();
    void signReleaseScriptSignsWhatIsInstalled_data();
    void signReleaseScriptSignsWhatIsInstalled();
    void writesTheListBackWhenNothingIsLeft();
    void stopsWhenTheDownloadCannotBeSaved();
    void endsQuietlyWhenClosedMidDownload();
    void leavesTheWaitingReleaseWhenTheNextFails_data();
    void leavesTheWaitingReleaseWhenTheNextFails();
    void unpacksAndInstallsPackedModules();
    void refusesAnArchiveLeavingItsFolder();
    void installsNothingAnEarlierDownloadLeft_data();
    void installsNothingAnEarlierDownloadLeft();
    void goesOnWithoutTheArchiver();
    void stopsARunningProgramBeforeReplacingIt();
    void reportsATargetThatStaysLocked();
    void reportsAFailedCopy();
    void makesAMissingTargetFolder();

private:
    void WriteDescription(const QByteArray& modules);
    // The archiver beside the program, and one packed module that delivers files.
    void ServePackedModule(const ArchiveBuilder& archive, const Sons& files);
    // Runs the downloader to its end or its stop; true when it finished.
    bool Run();
    QStringList ModuleVerEntries() const;
    QStringList InstalledFiles() const;
    // The files below the program folder that begin with these bytes.
    QStringList FilesHolding(const QByteArray& bytes) const;
    // The server's address for path, as bytes ready to go into the XML.
    QByteArray Url(const QByteArray& path) const { return m_server->Url(path).toUtf8(); }

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<MessageBoxRecorder> m_messages;
    // Created by Run or by a test directly. It is reset first in cleanup because it may still be
    // talking to the server and writing into the folder.
    std::unique_ptr<CUpgradeDownloader> m_downloader;
};

namespace
{
// Returns a list of one file, so rows can join several with +.
Sons File(const QByteArray& name, int quiet, const QByteArray& dir = QByteArray(),
          const QByteArray& ver = "4.2")
{
    return {Son{name, quiet, dir, ver}};
}

// The size attribute is always "1".
QByteArray SonsXml(const Sons& sons)
{
    QByteArray xml;
    for (const Son& son : sons)
        xml += "<sonInfo name=\"" + son.name + "\" size=\"1\" ver=\"" + son.ver + "\" dir=\"" +
               son.dir + "\" quietUpgrade=\"" + QByteArray::number(son.quiet) + "\"/>";
    return xml;
}

// The module as the release statement names it.
StuUpgradeModule Described(const QByteArray& name, bool isPack, const Sons& sons)
{
    StuUpgradeModule module;
    module.name = name.toStdString();
    module.isPack = isPack;
    for (const Son& son : sons)
    {
        StuUpgradeFile file;
        file.name = son.name.toStdString();
        file.ver = son.ver.toStdString();
        file.dir = son.dir.toStdString();
        module.files.push_back(file);
    }
    return module;
}

// The release key of the test run, which the downloader is told to trust,
// and a key of someone else's.
const TestReleaseKey& ReleaseKey()
{
    // Two function-local statics made once per run; the rows that sign with OtherKey need it to be
    // a different key from this one.
    static const TestReleaseKey key;
    return key;
}

const TestReleaseKey& OtherKey()
{
    static const TestReleaseKey key;
    return key;
}

QByteArray ModuleWithDigest(const QByteArray& name, int size, const QByteArray& url,
                            const Sons& files, const QByteArray& sha256, bool isPack = false,
                            const QByteArray& signature = QByteArray())
{
    // An empty digest or signature leaves the attribute out altogether, which is how rows offer
    // modules without one.
    const QByteArray digest = sha256.isEmpty() ? QByteArray() : " sha256=\"" + sha256 + "\"";
    const QByteArray signed_ =
        signature.isEmpty() ? QByteArray() : " signature=\"" + signature + "\"";
    return "<Module name=\"" + name + "\" size=\"" + QByteArray::number(size) + "\" isPack=\"" +
           (isPack ? "1" : "0") + "\" url=\"" + url + "\"" + digest + signed_ + ">" +
           SonsXml(files) + "</Module>";
}

QByteArray Sha256(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// A module that carries the digest of body and the release signature of
// itself over signedBody.
QByteArray SignedModule(const QByteArray& name, int size, const QByteArray& url, const Sons& files,
                        const QByteArray& body, const QByteArray& signedBody,
                        const TestReleaseKey& key = ReleaseKey())
{
    // The digest covers body while the signature covers signedBody. Different arguments let a row
    // serve one set of bytes under a signature for another.
    return ModuleWithDigest(name, size, url, files, Sha256(body), false,
                            key.SignRelease(Described(name, false, files), signedBody));
}

QString Fingerprint(const QByteArray& content)
{
    // The first 8 hex digits of the MD5 give InstalledFiles a short label of a file's content.
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().left(8));
}

const QByteArray kPictavo = "PICTAVO-1";
const QByteArray kTessary = "TESSARY-22";
const QByteArray kSwapwell = "SWAPWELL";

QByteArray SlowBody()
{
    // 500 numbers padded to 8 digits, "00000000" through "00000499", give a 4000-byte body.
    QByteArray body;
    for (int i = 0; i < 500; ++i)
        body += QByteArray::number(i).rightJustified(8, '0');
    return body;
}

// What the test server sends at the end of url (after a redirection), for
// the digest a description gives; empty for what it does not serve.
QByteArray ServedBody(const QByteArray& url)
{
    const QByteArray path = url.mid(url.lastIndexOf('/'));
    if (path == "/pictavo" || path == "/pictavo2" || path == "/moved" || path == "/cut" ||
        path == "/missing" || path == "/moved-ftp")
        return kPictavo;
    if (path == "/tessary")
        return kTessary;
    if (path == "/swapwell")
        return kSwapwell;
    return path == "/slow" ? SlowBody() : QByteArray();
}

// A module as the server describes it, with the SHA-256 of what it serves
// and the release signature of it.
QByteArray Module(const QByteArray& name, int size, const QByteArray& url, const Sons& files)
{
    // For a path the server does not serve there is no digest, and the signature covers empty
    // bytes.
    const QByteArray body = ServedBody(url);
    if (body.isEmpty())
        return ModuleWithDigest(name, size, url, files, QByteArray(), false,
                                ReleaseKey().SignRelease(Described(name, false, files), ""));
    return SignedModule(name, size, url, files, body, body);
}

StuUpgradeModule PictavoAsOffered()
{
    return Described("Pictavo", false, File("Pictavo", 1));
}

// "@" in an expected text stands for the loopback server's address.
QStringList WithServer(QStringList texts, const QString& base)
{
    return texts.replaceInStrings(QStringLiteral("@"), base);
}
} // namespace

void TestUpgradeDownloader::init()
{
    // Set before anything else so every downloader in the test checks against the test key.
    ReleaseSignature::TrustInsteadForTests(ReleaseKey().PublicKey());
    m_folder = std::make_unique<TempProgramFolder>();
    m_server = std::make_unique<LoopbackHttpServer>();
    m_messages = std::make_unique<MessageBoxRecorder>();
    QVERIFY(m_server->Listen());
    QVERIFY(QDir().mkpath(m_folder->FilePath(QStringLiteral("Update"))));
    // Each of "/pictavo" and "/pictavo2" serves kPictavo whole, so two modules can differ only in
    // their address.
    m_server->SetAnswer("/pictavo", {200, kPictavo, {}, -1, 1, 0});
    m_server->SetAnswer("/pictavo2", {200, kPictavo, {}, -1, 1, 0});
    m_server->SetAnswer("/tessary", {200, kTessary, {}, -1, 1, 0});
    m_server->SetAnswer("/swapwell", {200, kSwapwell, {}, -1, 1, 0});
    // "/moved" answers 302 toward "/pictavo", and the downloader asks the user about it;
    // "/moved-ftp" points away from the web.
    m_server->SetAnswer("/moved", {302, "moved", "/pictavo", -1, 1, 0});
    m_server->SetAnswer("/moved-ftp", {302, "moved", "ftp://127.0.0.1/x", -1, 1, 0});
    // "/cut" promises 100 bytes but sends only the 9 of kPictavo.
    m_server->SetAnswer("/cut", {200, kPictavo, {}, 100, 1, 0});
    // "/slow" sends its body in 8 pieces, so progress is reported before it ends.
    m_server->SetAnswer("/slow", {200, SlowBody(), {}, -1, 8, 30});
}

void TestUpgradeDownloader::cleanup()
{
    m_downloader.reset();
    m_messages.reset();
    m_server.reset();
    m_folder.reset();
}

void TestUpgradeDownloader::WriteDescription(const QByteArray& modules)
{
    // Fixed global attributes surround the modules; compareMode and updateMode are not varied by
    // any test.
    QVERIFY(m_folder->WriteFile(QStringLiteral("UpdateConfig.cfg"),
                                "<Root><Upgrade globalVer=\"4.2.0.0\" compareMode=\"1\" "
                                "updateMode=\"1\">" +
                                    modules + "</Upgrade></Root>"));
}

void TestUpgradeDownloader::ServePackedModule(const ArchiveBuilder& archive, const Sons& files)
{
    // The archiver built with the project is put beside the program, where the downloader runs it
    // to unpack.
    QVERIFY(QFile::copy(qEnvironmentVariable("FAX_BIN_DIR") + "/Rar", m_folder->FilePath("Rar")));
    const QByteArray body = archive.Bytes();
    QVERIFY(!body.isEmpty());
    m_server->SetAnswer("/pack.zip", {200, body, {}, -1, 1, 0});
    // The module is named "pack.zip" with isPack set. Its signature covers the files it lists and
    // the archive's bytes.
    WriteDescription(
        ModuleWithDigest("pack.zip", body.size(), Url("/pack.zip"), files, Sha256(body), true,
                         ReleaseKey().SignRelease(Described("pack.zip", true, files), body)));
}

bool TestUpgradeDownloader::Run()
{
    m_downloader = std::make_unique<CUpgradeDownloader>(m_folder->AppDir());
    QSignalSpy finished(m_downloader.get(), &CUpgradeDownloader::finished);
    QSignalSpy stopped(m_downloader.get(), &CUpgradeDownloader::stopped);
    m_downloader->downloadFile();
    // Polls every 20 ms and gives up after 20 s if neither signal came.
    for (int waited = 0; finished.isEmpty() && stopped.isEmpty() && waited < 20000; waited += 20)
        QTest::qWait(20);
    if (!finished.isEmpty())
        return finished.front().front().toInt() == m_downloader->ExitCode();
    return false;
}

QStringList TestUpgradeDownloader::ModuleVerEntries() const
{
    if (!QFile::exists(m_folder->FilePath(QStringLiteral("ModuleVer.cfg"))))
        return {QStringLiteral("<no list>")};
    return ModuleVerSummary(m_folder->ReadFile(QStringLiteral("ModuleVer.cfg")));
}

QStringList TestUpgradeDownloader::InstalledFiles() const
{
    QStringList installed;
    // The description, the list and the archiver are the test's own files and are left out. Only
    // the folder's top level is listed, so files installed in subfolders are checked by reading
    // them.
    const QStringList own = {"UpdateConfig.cfg", "ModuleVer.cfg", "Rar"};
    for (const QString& name : QDir(m_folder->Path()).entryList(QDir::Files, QDir::Name))
    {
        if (!own.contains(name))
            installed << name + "=" + Fingerprint(m_folder->ReadFile(name));
    }
    return installed;
}

QStringList TestUpgradeDownloader::FilesHolding(const QByteArray& bytes) const
{
    QStringList holding;
    for (QDirIterator it(m_folder->Path(), QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
    {
        const QString path = it.next();
        QFile file(path);
        // Only the first bytes.size() bytes are compared, and a shorter file cannot match.
        if (file.open(QIODevice::ReadOnly) && file.read(bytes.size()) == bytes)
            holding << path.mid(m_folder->Path().size());
    }
    return holding;
}

void TestUpgradeDownloader::downloads_data()
{
    QTest::addColumn<QByteArray>("modules");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("moduleVer");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("requests");

    const QList<int> none;
    const QStringList noList{"<no list>"};
    // Expected entry for kPictavo installed as Pictavo.
    const QString pictavo = "Pictavo=" + Fingerprint(kPictavo);

    // A quiet file is installed at once, the exit code is 0, and the list records it as "1 1".
    QTest::newRow("quiet file installed at once")
        << Module("Pictavo", 9, "@/pictavo", File("Pictavo", 1)) << none << true << 0
        << QStringList{"Pictavo 1 1"} << QStringList{pictavo} << QStringList()
        << QStringList{"/pictavo"};
    // One file with quietUpgrade 0 holds back the quiet one too. Both wait as "1 0" and the exit
    // code is 1.
    QTest::newRow("one file for the helper keeps every file waiting")
        << Module("Tessary", 10, "@/tessary", File("Tessary", 0)) +
               Module("Pictavo", 9, "@/pictavo", File("Pictavo", 1))
        << none << true << 1 << QStringList{"Tessary 1 0", "Pictavo 1 0"} << QStringList()
        << QStringList() << QStringList{"/tessary", "/pictavo"};
    // Swapwell is installed even though Tessary waits for it.
    QTest::newRow("new helper installed in any case")
        << Module("Swapwell", 8, "@/swapwell", File("Swapwell", 0)) +
               Module("Tessary", 10, "@/tessary", File("Tessary", 0))
        << none << true << 1 << QStringList{"Swapwell 1 1", "Tessary 1 0"}
        << QStringList{"Swapwell=" + Fingerprint(kSwapwell)} << QStringList()
        << QStringList{"/swapwell", "/tessary"};
    // The server has no answer set for "/missing", so the download fails. Only the message's start
    // is fixed.
    QTest::newRow("not found") << Module("Pictavo", 9, "@/missing", File("Pictavo", 1)) << none
                               << false << 0 << noList << QStringList()
                               << QStringList{"Download failed: "} << QStringList{"/missing"};
    // A download is installed only when the release key signed it (every
    // row above is signed); the server passes the signature on but cannot
    // make one, and a digest beside the address proves nothing.
    QTest::newRow("without a signature refused unfetched, though its digest matches")
        << ModuleWithDigest("Pictavo", 9, "@/pictavo", File("Pictavo", 1), Sha256(kPictavo)) << none
        << false << 0 << noList << QStringList()
        << QStringList{"Download refused: @/pictavo comes without a release signature to "
                       "prove it."}
        << QStringList();
    // The server sends kTessary and the digest matches it, but the signature covers kPictavo, so
    // it is refused after the fetch.
    QTest::newRow("a file swapped with a digest of its own refused")
        << SignedModule("Pictavo", 10, "@/tessary", File("Pictavo", 1), kTessary, kPictavo) << none
        << false << 0 << noList << QStringList()
        << QStringList{"Download refused: Pictavo is not signed with the release key as offered: "
                       "module Pictavo delivering Pictavo 4.2."}
        << QStringList{"/tessary"};
    QTest::newRow("signed with another key refused")
        << SignedModule("Pictavo", 9, "@/pictavo", File("Pictavo", 1), kPictavo, kPictavo,
                        OtherKey())
        << none << false << 0 << noList << QStringList()
        << QStringList{"Download refused: Pictavo is not signed with the release key as offered: "
                       "module Pictavo delivering Pictavo 4.2."}
        << QStringList{"/pictavo"};
    // The signature attribute holds a value that is no valid signature.
    QTest::newRow("a signature that is no signature refused")
        << ModuleWithDigest("Pictavo", 9, "@/pictavo", File("Pictavo", 1), Sha256(kPictavo), false,
                            "bm90IGEgc2lnbmF0dXJl")
        << none << false << 0 << noList << QStringList()
        << QStringList{"Download refused: Pictavo is not signed with the release key as offered: "
                       "module Pictavo delivering Pictavo 4.2."}
        << QStringList{"/pictavo"};
    // The signature is right, but the digest belongs to other bytes. The message names the digest,
    // not the key.
    QTest::newRow("signed, with a wrong digest refused")
        << SignedModule("Pictavo", 9, "@/pictavo", File("Pictavo", 1), "PICTAVO-2", kPictavo)
        << none << false << 0 << noList << QStringList()
        << QStringList{"Download refused: Pictavo does not match the SHA-256 in the upgrade "
                       "description."}
        << QStringList{"/pictavo"};
    // A digest in capital hex letters is accepted.
    QTest::newRow("signed, with the digest in capitals installed")
        << ModuleWithDigest(
               "Pictavo", 9, "@/pictavo", File("Pictavo", 1), Sha256(kPictavo).toUpper(), false,
               ReleaseKey().SignRelease(Described("Pictavo", false, File("Pictavo", 1)), kPictavo))
        << none << true << 0 << QStringList{"Pictavo 1 1"} << QStringList{pictavo} << QStringList()
        << QStringList{"/pictavo"};
    // The queued Yes answers the redirect question, and both paths are requested.
    QTest::newRow("redirection accepted")
        << Module("Pictavo", 9, "@/moved", File("Pictavo", 1)) << QList<int>{QMessageBox::Yes}
        << true << 0 << QStringList{"Pictavo 1 1"} << QStringList{pictavo}
        << QStringList{"Redirect to @/pictavo ?"} << QStringList{"/moved", "/pictavo"};
    // With No, only the first path is requested and nothing is written.
    QTest::newRow("redirection declined")
        << Module("Pictavo", 9, "@/moved", File("Pictavo", 1)) << QList<int>{QMessageBox::No}
        << false << 0 << noList << QStringList() << QStringList{"Redirect to @/pictavo ?"}
        << QStringList{"/moved"};
    // No answer is queued: the downloader must refuse the ftp target without asking.
    QTest::newRow("redirection away from the web refused unasked")
        << Module("Pictavo", 9, "@/moved-ftp", File("Pictavo", 1)) << none << false << 0 << noList
        << QStringList()
        << QStringList{"Download failed: redirection to ftp://127.0.0.1/x refused."}
        << QStringList{"/moved-ftp"};
    QTest::newRow("cut short by the server")
        << Module("Pictavo", 9, "@/cut", File("Pictavo", 1)) << none << false << 0 << noList
        << QStringList() << QStringList{"Download failed: "} << QStringList{"/cut"};
    // 9 bytes arrive where 20 were declared.
    QTest::newRow("shorter than its declared size")
        << Module("Pictavo", 20, "@/pictavo", File("Pictavo", 1)) << none << false << 0 << noList
        << QStringList() << QStringList{"Download failed: @/pictavo has 9 bytes, not 20."}
        << QStringList{"/pictavo"};
    // The 9 bytes run past the 5 declared.
    QTest::newRow("longer than its declared size")
        << Module("Pictavo", 5, "@/pictavo", File("Pictavo", 1)) << none << false << 0 << noList
        << QStringList()
        << QStringList{"Download failed: @/pictavo is longer than its declared 5 bytes."}
        << QStringList{"/pictavo"};
    // The older description form, and servers that leave it out, declare no size.
    QTest::newRow("no declared size, any length")
        << Module("Pictavo", 0, "@/pictavo", File("Pictavo", 1)) << none << true << 0
        << QStringList{"Pictavo 1 1"} << QStringList{pictavo} << QStringList()
        << QStringList{"/pictavo"};
    // Without a declared size, the server's own broken promise still fails the download.
    QTest::newRow("no declared size, cut short by the server")
        << Module("Pictavo", 0, "@/cut", File("Pictavo", 1)) << none << false << 0 << noList
        << QStringList() << QStringList{"Download failed: "} << QStringList{"/cut"};
    QTest::newRow("slow body arrives whole")
        << Module("Slow", SlowBody().size(), "@/slow", File("Slow", 1)) << none << true << 0
        << QStringList{"Slow 1 1"} << QStringList{"Slow=" + Fingerprint(SlowBody())}
        << QStringList() << QStringList{"/slow"};
    // A non-web scheme is refused before any request; the address path "/pictavo" still gives the
    // module a digest.
    QTest::newRow("ftp address refused")
        << Module("Pictavo", 9, "ftp://127.0.0.1/pictavo", File("Pictavo", 1)) << none << false << 0
        << noList << QStringList()
        << QStringList{"Download failed: not a web address: ftp://127.0.0.1/pictavo."}
        << QStringList();
    // Only the start of the message is fixed for the file address.
    QTest::newRow("file address refused")
        << Module("Pictavo", 9, "file:///etc/hostname", File("Pictavo", 1)) << none << false << 0
        << noList << QStringList() << QStringList{"Download failed: not a web address"}
        << QStringList();
    // Both would deliver the same file, one release over the other.
    QTest::newRow("two modules of one name refused unfetched")
        << Module("Pictavo", 9, "@/pictavo", File("Pictavo", 1)) +
               Module("Pictavo", 9, "@/pictavo2", File("Pictavo", 1))
        << none << false << 0 << noList << QStringList()
        << QStringList{"Download refused: the upgrade description offers Pictavo more than once."}
        << QStringList();
    // The newer release listed first is refused as well, so listing order never decides between
    // them.
    QTest::newRow("one file in two releases, the newer first, refused unfetched")
        << Module("Tessary", 10, "@/tessary", File("Tessary", 1, "", "9.9")) +
               Module("Tessary", 9, "@/pictavo2", File("Tessary", 1, "", "4.2"))
        << none << false << 0 << noList << QStringList()
        << QStringList{"Download refused: the upgrade description offers Tessary more than once."}
        << QStringList();
}

void TestUpgradeDownloader::downloads()
{
    QFETCH(QByteArray, modules);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, messages);
    const QString base = m_server->Url("");
    // The "@" placeholders become the server's base address, which changes the fetched copy of the
    // row's data in place.
    WriteDescription(modules.replace("@", base.toUtf8()));
    for (int answer : answers)
        m_messages->SetNextAnswer(QMessageBox::StandardButton(answer));

    QTEST(Run(), "finished");
    // Only a non-negative exit code is compared with the row.
    if (m_downloader->ExitCode() >= 0)
        QTEST(m_downloader->ExitCode(), "exitCode");
    QTEST(ModuleVerEntries(), "moduleVer");
    QTEST(InstalledFiles(), "installed");
    messages = WithServer(messages, base);
    // The counts must match, and each recorded text must start with the expected one, with "@"
    // replaced by the address.
    QCOMPARE(m_messages->Texts().size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(m_messages->Texts().at(i).startsWith(messages.at(i)),
                 qPrintable(m_messages->Texts().at(i)));
    QStringList requests;
    for (const QByteArray& path : m_server->RequestedPaths())
        requests << QString::fromLatin1(path);
    QTEST(requests, "requests");
    // A failed download leaves nothing half-written behind.
    if (m_downloader->ExitCode() == 0 && messages.value(0).startsWith("Download "))
        QCOMPARE(QDir(m_folder->FilePath("Update")).entryList(QDir::Files), QStringList());
}

void TestUpgradeDownloader::redirectAllowed_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    // Rows: any move to https or within http passes. https to http is refused whatever case the
    // scheme is written in, and so is any non-web or empty target.
    QTest::newRow("http to http") << "http://a/x"
                                  << "http://b/y" << true;
    QTest::newRow("http to https") << "http://a/x"
                                   << "https://b/y" << true;
    QTest::newRow("https to https") << "https://a/x"
                                    << "https://b/y" << true;
    QTest::newRow("https to http") << "https://a/x"
                                   << "http://a/x" << false;
    QTest::newRow("https to HTTP") << "https://a/x"
                                   << "HTTP://a/x" << false;
    QTest::newRow("https to ftp") << "https://a/x"
                                  << "ftp://a/x" << false;
    QTest::newRow("http to file") << "http://a/x"
                                  << "file:///etc/passwd" << false;
    QTest::newRow("http to nothing") << "http://a/x"
                                     << "" << false;
}

void TestUpgradeDownloader::redirectAllowed()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(CUpgradeDownloader::IsRedirectAllowed(QUrl(from), QUrl(to)), allowed);
}

void TestUpgradeDownloader::olderFormOverHttpIsRefused()
{
    // The older form has a size field, but servers send 0 in it, and no
    // digest: over plain http nothing proves its files.
    QByteArray text = "ver=4.2.0.0;\r\ngrade=1;\r\ntip=upgrade;\r\nMaxFSend=50;\r\n"
                      "patch0=Pictavo,0," +
                      Url("/pictavo") + ",2.0,0;\r\n";
    text += "tip2=" + QByteArray(100, 'x') + ";\r\n";
    QVERIFY(m_folder->WriteFile(QStringLiteral("UpdateConfig.cfg"), text));
    // Refused before any request and before anything is written into "Update/".
    QVERIFY(!Run());
    QCOMPARE(m_messages->Texts().size(), 1);
    QVERIFY(
        m_messages->Texts().front().startsWith("Download refused: " + m_server->Url("/pictavo")));
    QVERIFY(m_server->RequestedPaths().isEmpty());
    QVERIFY(!QFile::exists(m_folder->FilePath("Update/Pictavo")));
}

// Over https too a download needs the release signature: the certificate
// proves only the host, which the unproven description names. The server's
// certificate is made for the test and trusted by this process alone.
void TestUpgradeDownloader::httpsNeedsASignature_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");
    QTest::newRow("signed: installed") << ReleaseKey().SignRelease(PictavoAsOffered(), kPictavo)
                                       << QStringList{"/pictavo"} << QString();
    QTest::newRow("unsigned: refused unfetched")
        << QByteArray() << QStringList() << "Download refused: https://127.0.0.1";
    QTest::newRow("signed with another key: refused")
        << OtherKey().SignRelease(PictavoAsOffered(), kPictavo) << QStringList{"/pictavo"}
        << "Download refused: Pictavo is not signed";
}

void TestUpgradeDownloader::httpsNeedsASignature()
{
    QFETCH(QByteArray, signature);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty() || !QSslSocket::supportsSsl())
        QSKIP("needs the openssl program and Qt's TLS support to serve https here");
    QTemporaryDir keys;
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                         keys.filePath("key.pem"), "-out", keys.filePath("cert.pem")});
    QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
    QFile certificate(keys.filePath("cert.pem")), key(keys.filePath("key.pem"));
    QVERIFY(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    const QByteArray certificatePem = certificate.readAll();
    QVERIFY(m_server->UseTls(certificatePem, key.readAll()));
    // The defaults are saved before the test certificate is added. They are restored right after
    // Run, before any check that could end the test early, so later tests do not trust this
    // certificate.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(QSslCertificate(certificatePem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(trusting);

    // No sha256 attribute: the signature alone has to prove the download.
    WriteDescription(ModuleWithDigest("Pictavo", 9, Url("/pictavo"), File("Pictavo", 1),
                                      QByteArray(), false, signature));
    const bool finished = Run();
    QSslConfiguration::setDefaultConfiguration(before);
    // Confirms that UseTls switched the server's addresses to https, so the rows really ran over
    // TLS.
    QVERIFY(Url("/pictavo").startsWith("https://"));
    const bool installed = message.isEmpty();
    QCOMPARE(finished, installed);
    QStringList requested;
    for (const QByteArray& path : m_server->RequestedPaths())
        requested << QString::fromLatin1(path);
    QCOMPARE(requested, requests);
    QCOMPARE(InstalledFiles(),
             installed ? QStringList{"Pictavo=" + Fingerprint(kPictavo)} : QStringList());
    // A refusal must leave "Update/" empty.
    if (!installed)
        QCOMPARE(QDir(m_folder->FilePath("Update")).entryList(QDir::Files), QStringList());
    if (!installed)
        QVERIFY2(m_messages->Texts().value(0).startsWith(message),
                 qPrintable(m_messages->Texts().value(0)));
}

// A release is proven for what it installs: the signature covers the
// module's name, its files with their versions and folders, and the bytes;
// and nothing older than what the module list records replaces it. Each row
// offers signed bytes (the release as signed) in some way the key did not
// sign, or that goes back in version.
void TestUpgradeDownloader::installsOnlyWhatTheReleaseKeySigned_data()
{
    QTest::addColumn<QByteArray>("signedName");
    QTest::addColumn<bool>("signedPacked");
    QTest::addColumn<Sons>("signedFiles");
    QTest::addColumn<QByteArray>("signedBytes");
    QTest::addColumn<bool>("bytesAlone"); // signed as the old form did: the bytes only
    QTest::addColumn<QByteArray>("offeredName");
    QTest::addColumn<Sons>("offeredFiles");
    QTest::addColumn<QByteArray>("servedBytes");
    QTest::addColumn<QByteArray>("moduleVer"); // what the list records before
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("fetched");

    const QByteArray sigilo = "SIGILO-3";
    const Sons sigiloFile = File("Sigilo", 1);
    const Sons pictavo20 = File("Pictavo", 1);
    const QByteArray none;
    // Builds a list with one Pictavo entry of the given version and Down and UpFinish values.
    auto record = [](const QByteArray& ver, const QByteArray& down, const QByteArray& installed)
    {
        return "<root><LocalList><module N=\"Pictavo\" Down=\"" + down + "\" V=\"" + ver +
               "\" isPack=\"0\" PackPath=\"\" UpFinish=\"" + installed + "\"/></LocalList></root>";
    };

    // The baseline: the release is signed exactly as offered, so it is installed.
    QTest::newRow("the module as signed: installed")
        << QByteArray("Pictavo") << false << pictavo20 << kPictavo << false << QByteArray("Pictavo")
        << pictavo20 << kPictavo << none << QStringList{"Pictavo=" + Fingerprint(kPictavo)}
        << QString() << true;
    // The list records 9.9 installed, and 10.0 signed as 10.0 is newer, so it is installed.
    QTest::newRow("a newer version than installed: installed")
        << QByteArray("Pictavo") << false << File("Pictavo", 1, "", "10.0") << kPictavo << false
        << QByteArray("Pictavo") << File("Pictavo", 1, "", "10.0") << kPictavo
        << record("9.9", "1", "1") << QStringList{"Pictavo=" + Fingerprint(kPictavo)} << QString()
        << true;
    // Bytes signed for Sigilo are offered under another name, so the name breaks the signature.
    QTest::newRow("signed Sigilo offered as Tessary: refused")
        << QByteArray("Sigilo") << false << sigiloFile << sigilo << false << QByteArray("Tessary")
        << File("Tessary", 1) << sigilo << none << QStringList()
        << "Tessary is not signed with the release key as offered: module Tessary delivering "
           "Tessary 4.2."
        << true;
    // The version in the signature, 9.0, is not the one offered, 10.0. The message names the
    // offered one.
    QTest::newRow("signed 9.0 offered as 10.0 after 9.9: refused")
        << QByteArray("Pictavo") << false << File("Pictavo", 1, "", "9.0") << kPictavo << false
        << QByteArray("Pictavo") << File("Pictavo", 1, "", "10.0") << kPictavo
        << record("9.9", "1", "1") << QStringList()
        << "Pictavo is not signed with the release key as offered: module Pictavo delivering "
           "Pictavo 10.0."
        << true;
    // "Down" 0 asks for the file again (the update helper found its
    // download gone, or an older helper marked it): still never backwards.
    QTest::newRow("older than installed, signed as such: refused unfetched")
        << QByteArray("Pictavo") << false << File("Pictavo", 1, "", "9.0") << kPictavo << false
        << QByteArray("Pictavo") << File("Pictavo", 1, "", "9.0") << kPictavo
        << record("9.9", "0", "1") << QStringList()
        << "Pictavo 9.0 is not newer than the installed 9.9." << false;
    QTest::newRow("the version installed, signed as such: refused unfetched")
        << QByteArray("Pictavo") << false << File("Pictavo", 1, "", "9.9") << kPictavo << false
        << QByteArray("Pictavo") << File("Pictavo", 1, "", "9.9") << kPictavo
        << record("9.9", "0", "1") << QStringList()
        << "Pictavo 9.9 is not newer than the installed 9.9." << false;
    // The list records 10.0 downloaded but not installed, so 9.0 is refused before any request.
    QTest::newRow("older than the one downloaded before: refused unfetched")
        << QByteArray("Pictavo") << false << File("Pictavo", 1, "", "9.0") << kPictavo << false
        << QByteArray("Pictavo") << File("Pictavo", 1, "", "9.0") << kPictavo
        << record("10.0", "0", "0") << QStringList()
        << "Pictavo 9.0 is older than the 10.0 downloaded before." << false;
    // The same 10.0 asked for again after its file went is fetched and installed.
    QTest::newRow("the one downloaded before, whose file went: installed")
        << QByteArray("Pictavo") << false << File("Pictavo", 1, "", "10.0") << kPictavo << false
        << QByteArray("Pictavo") << File("Pictavo", 1, "", "10.0") << kPictavo
        << record("10.0", "0", "0") << QStringList{"Pictavo=" + Fingerprint(kPictavo)} << QString()
        << true;
    // Without a list the suite's own programs are at the version they were
    // built with; other files have no version to compare with.
    const QString built = QString::fromStdString(VER_CLIENT);
    // The list is absent, so the client's built version VER_CLIENT counts as installed. 3.0 is
    // refused if it is older, as the row's message expects.
    QTest::newRow("the client older than built, without a list: refused unfetched")
        << QByteArray("Tessary") << false << File("Tessary", 1, "", "3.0") << kTessary << false
        << QByteArray("Tessary") << File("Tessary", 1, "", "3.0") << kTessary << none
        << QStringList() << "Tessary 3.0 is not newer than the installed " + built + "." << false;
    QTest::newRow("the client as built, without a list: refused unfetched")
        << QByteArray("Tessary") << false << File("Tessary", 1, "", built.toUtf8()) << kTessary
        << false << QByteArray("Tessary") << File("Tessary", 1, "", built.toUtf8()) << kTessary
        << none << QStringList()
        << "Tessary " + built + " is not newer than the installed " + built + "." << false;
    // A file not of the suite has no version to compare without a list, so it installs.
    QTest::newRow("a file not of the suite, without a list: installed")
        << QByteArray("notes.txt") << false << File("notes.txt", 1, "", "1.0") << kTessary << false
        << QByteArray("notes.txt") << File("notes.txt", 1, "", "1.0") << kTessary << none
        << QStringList{"notes.txt=" + Fingerprint(kTessary)} << QString() << true;
    // The folder is not the signed one. The message shows the offered folder with a slash,
    // "plugins/Pictavo".
    QTest::newRow("another folder: refused")
        << QByteArray("Pictavo") << false << pictavo20 << kPictavo << false << QByteArray("Pictavo")
        << File("Pictavo", 1, "plugins\\") << kPictavo << none << QStringList()
        << "Pictavo is not signed with the release key as offered: module Pictavo delivering "
           "plugins/Pictavo 4.2."
        << true;
    QTest::newRow("other bytes: refused")
        << QByteArray("Pictavo") << false << pictavo20 << kPictavo << false << QByteArray("Pictavo")
        << pictavo20 << QByteArray("PICTAVO-EVIL") << none << QStringList()
        << "Pictavo is not signed with the release key as offered: module Pictavo delivering "
           "Pictavo 4.2."
        << true;
    // The release was signed as an archive but is offered as a plain file.
    QTest::newRow("an archive offered as a plain file: refused")
        << QByteArray("Pictavo") << true << pictavo20 << kPictavo << false << QByteArray("Pictavo")
        << pictavo20 << kPictavo << none << QStringList()
        << "Pictavo is not signed with the release key as offered: module Pictavo delivering "
           "Pictavo 4.2."
        << true;
    // A signature made over the bytes alone, the older way, does not prove the module.
    QTest::newRow("the bytes alone signed: refused")
        << QByteArray("Pictavo") << false << pictavo20 << kPictavo << true << QByteArray("Pictavo")
        << pictavo20 << kPictavo << none << QStringList()
        << "Pictavo is not signed with the release key as offered: module Pictavo delivering "
           "Pictavo 4.2."
        << true;
}

void TestUpgradeDownloader::installsOnlyWhatTheReleaseKeySigned()
{
    QFETCH(QByteArray, signedName);
    QFETCH(bool, signedPacked);
    QFETCH(Sons, signedFiles);
    QFETCH(QByteArray, signedBytes);
    QFETCH(bool, bytesAlone);
    QFETCH(QByteArray, offeredName);
    QFETCH(Sons, offeredFiles);
    QFETCH(QByteArray, servedBytes);
    QFETCH(QByteArray, moduleVer);
    QFETCH(QString, refusal);
    QFETCH(bool, fetched);
    if (!moduleVer.isEmpty())
        QVERIFY(m_folder->WriteFile(QStringLiteral("ModuleVer.cfg"), moduleVer));
    m_server->SetAnswer("/release", {200, servedBytes, {}, -1, 1, 0});
    // bytesAlone chooses Sign over the bytes only. Otherwise the signature covers the described
    // module and the bytes.
    const QByteArray signature =
        bytesAlone ? ReleaseKey().Sign(signedBytes)
                   : ReleaseKey().SignRelease(Described(signedName, signedPacked, signedFiles),
                                              signedBytes);
    // The description's own digest always matches what is served: it proves nothing.
    WriteDescription(ModuleWithDigest(offeredName, servedBytes.size(), Url("/release"),
                                      offeredFiles, Sha256(servedBytes), false, signature));

    // Run finishes exactly when no refusal is expected.
    QCOMPARE(Run(), refusal.isEmpty());
    QTEST(InstalledFiles(), "installed");
    QCOMPARE(m_messages->Texts(),
             refusal.isEmpty() ? QStringList() : QStringList{"Download refused: " + refusal});
    // A row with fetched false is refused on its version before any request.
    QCOMPARE(m_server->RequestedPaths(),
             fetched ? QList<QByteArray>{"/release"} : QList<QByteArray>());
    if (!refusal.isEmpty())
        QCOMPARE(QDir(m_folder->FilePath("Update")).entryList(QDir::Files), QStringList());
}

// What scripts/sign-release signs is what the downloader installs: a key
// made by the script, a module of one file and an archive signed by it.
void TestUpgradeDownloader::signReleaseScriptSignsWhatIsInstalled_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("a module of one file") << false;
    QTest::newRow("an archive of files") << true;
}

void TestUpgradeDownloader::signReleaseScriptSignsWhatIsInstalled()
{
    QFETCH(bool, archive);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("needs the openssl program, as the script does");
    const QString script = QStringLiteral(FAX_SOURCE_DIR) + QStringLiteral("/scripts/sign-release");
    QTemporaryDir keeper;
    // Runs the script for up to 60 s and returns its trimmed standard output. It returns nothing
    // if the script does not end or exits with a non-zero code.
    auto sign = [&](const QStringList& arguments)
    {
        QProcess run;
        run.start(script, arguments);
        const bool ended = run.waitForFinished(60000) && run.exitCode() == 0;
        return ended ? run.readAllStandardOutput().trimmed() : QByteArray();
    };
    // "new-key" writes the key to key.pem and prints the public key in base64, which the
    // downloader is then told to trust.
    const QByteArray publicKey = sign({"new-key", keeper.filePath("key.pem")});
    QVERIFY(!publicKey.isEmpty());
    ReleaseSignature::TrustInsteadForTests(QByteArray::fromBase64(publicKey));

    const QByteArray body =
        archive
            ? ArchiveBuilder().AddFile("Pictavo", "new editor").AddFile("blue.qss", "skin").Bytes()
            : kPictavo;
    QFile download(keeper.filePath("download"));
    QVERIFY(download.open(QIODevice::WriteOnly) && download.write(body) == body.size());
    download.close();
    const Sons files = archive
                           ? File("Pictavo", 1, "", "4.2") + File("blue.qss", 1, "skins\\", "4.2.1")
                           : File("Pictavo", 1, "", "4.2");
    // For an archive, each file is given as name, version and folder after the archive's name and
    // path. A single file gets its name, version, an empty folder and the path.
    const QByteArray signature =
        archive ? sign({keeper.filePath("key.pem"), "--archive", "pack.zip", download.fileName(),
                        "Pictavo", "4.2", "", "blue.qss", "4.2.1", "skins/"})
                : sign({keeper.filePath("key.pem"), "Pictavo", "4.2", "", download.fileName()});
    QVERIFY(!signature.isEmpty());
    // Only the archive row needs the archiver beside the program.
    if (archive)
        QVERIFY(
            QFile::copy(qEnvironmentVariable("FAX_BIN_DIR") + "/Rar", m_folder->FilePath("Rar")));
    // Made in both rows; only the archive row installs blue.qss into "skins/".
    QVERIFY(QDir().mkpath(m_folder->FilePath("skins")));
    const QByteArray name = archive ? "pack.zip" : "Pictavo";
    m_server->SetAnswer("/" + name, {200, body, {}, -1, 1, 0});
    // No digest is given, so only the script's signature proves the download.
    WriteDescription(ModuleWithDigest(name, body.size(), Url("/" + name), files, QByteArray(),
                                      archive, signature));

    QVERIFY(Run());
    QCOMPARE(m_messages->Texts(), QStringList());
    QCOMPARE(m_folder->ReadFile("Pictavo"), archive ? QByteArray("new editor") : kPictavo);
    if (archive)
        QCOMPARE(m_folder->ReadFile("skins/blue.qss"), QByteArray("skin"));
}

void TestUpgradeDownloader::writesTheListBackWhenNothingIsLeft()
{
    // The list already records Pictavo 4.2 as installed, and the description offers 4.2.
    const QByteArray list = "<root><LocalList><module N=\"Pictavo\" Down=\"1\" V=\"4.2\" "
                            "isPack=\"0\" PackPath=\"\" UpFinish=\"1\"/></LocalList></root>";
    QVERIFY(m_folder->WriteFile(QStringLiteral("ModuleVer.cfg"), list));
    WriteDescription(Module("Pictavo", 9, Url("/pictavo"), File("Pictavo", 1)));
    QVERIFY(Run());
    QCOMPARE(m_downloader->ExitCode(), 0);
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 1"});
    // Nothing newer is offered, so nothing is fetched, and the list is written back with the same
    // entry.
    QVERIFY(m_server->RequestedPaths().isEmpty());
}

void TestUpgradeDownloader::stopsWhenTheDownloadCannotBeSaved()
{
    // A file stands where the folder of the downloads should be.
    QVERIFY(QDir(m_folder->FilePath("Update")).removeRecursively());
    QVERIFY(m_folder->WriteFile("Update", "a file"));
    WriteDescription(Module("Pictavo", 9, Url("/pictavo"), File("Pictavo", 1)));
    // Saving fails before any request is made, and no list is written.
    QVERIFY(!Run());
    QCOMPARE(m_messages->Texts().size(), 1);
    QVERIFY2(m_messages->Texts().front().startsWith("Unable to save the file " +
                                                    m_folder->FilePath("Update/")),
             qPrintable(m_messages->Texts().front()));
    // The message names the file it meant to save in "Update/".
    QVERIFY(m_messages->Texts().front().contains("/Pictavo: "));
    QVERIFY(m_server->RequestedPaths().isEmpty());
    QCOMPARE(ModuleVerEntries(), QStringList{"<no list>"});
}

void TestUpgradeDownloader::endsQuietlyWhenClosedMidDownload()
{
    WriteDescription(Module("Slow", SlowBody().size(), Url("/slow"), File("Slow", 1)));
    // Built by hand instead of through Run, so the test can destroy it while the body is still
    // arriving.
    m_downloader = std::make_unique<CUpgradeDownloader>(m_folder->AppDir());
    QSignalSpy progress(m_downloader.get(), &CUpgradeDownloader::progress);
    m_downloader->downloadFile();
    QTRY_VERIFY(!progress.isEmpty());
    // Destroying the downloader mid-download stands for closing the window: no message box appears
    // and no list is written.
    m_downloader.reset();
    QCOMPARE(m_messages->Texts(), QStringList());
    QCOMPARE(ModuleVerEntries(), QStringList{"<no list>"});
}

// A release that waits for the update helper is still what it installs when
// the next download fails, however it ends: whatever arrived of that one (a
// shell script here) never lies where the helper installs from.
void TestUpgradeDownloader::leavesTheWaitingReleaseWhenTheNextFails_data()
{
    QTest::addColumn<int>("promised"); // the length the server promises, -1 for the body's
    QTest::addColumn<bool>("stalls");
    QTest::addColumn<bool>("closed"); // the window is closed while it stalls
    QTest::addColumn<bool>("otherKey");
    QTest::newRow("the window closed mid-download") << 1000 << true << true << false;
    QTest::newRow("cut short by the server") << 1000 << false << false << false;
    QTest::newRow("not signed with the release key") << -1 << false << false << true;
}

void TestUpgradeDownloader::leavesTheWaitingReleaseWhenTheNextFails()
{
    QFETCH(int, promised);
    QFETCH(bool, stalls);
    QFETCH(bool, closed);
    QFETCH(bool, otherKey);
    const QByteArray release = "TESSARY-4.2";
    // The file installed before the first release.
    QVERIFY(m_folder->WriteFile("Tessary", "TESSARY-4.1"));
    m_server->SetAnswer("/4.2", {200, release, {}, -1, 1, 0});
    // quietUpgrade 0 leaves 4.2 waiting in "Update/" for the helper, and the first Run ends with
    // the helper-needed code.
    WriteDescription(SignedModule("Tessary", release.size(), Url("/4.2"),
                                  File("Tessary", 0, "", "4.2"), release, release));
    QVERIFY(Run());
    QCOMPARE(m_downloader->ExitCode(), int(UPGRADE_EXIT_HELPER_NEEDED));
    // The first downloader is destroyed before the next one starts.
    m_downloader.reset();

    const QByteArray script = "#!/bin/sh\necho unsigned\n";
    const Sons next = File("Tessary", 0, "", "4.3");
    // In pieces, the first one late enough to be reported as progress.
    m_server->SetAnswer("/4.3", {200, script, {}, promised, 4, 200, stalls});
    // The script comes without a digest. Its signature is by the release key, or by the other key
    // in the last row.
    WriteDescription(ModuleWithDigest("Tessary", 0, Url("/4.3"), next, QByteArray(), false,
                                      (otherKey ? OtherKey() : ReleaseKey())
                                          .SignRelease(Described("Tessary", false, next), script)));
    // The closed row cuts the second download off the way endsQuietlyWhenClosedMidDownload does.
    if (closed)
    {
        m_downloader = std::make_unique<CUpgradeDownloader>(m_folder->AppDir());
        QSignalSpy progress(m_downloader.get(), &CUpgradeDownloader::progress);
        m_downloader->downloadFile();
        QTRY_VERIFY(!progress.isEmpty());
        m_downloader.reset();
    }
    else
    {
        QVERIFY(!Run());
    }
    // No file anywhere under the folder may start with the script's first four bytes, "#!/b".
    QCOMPARE(FilesHolding(script.left(4)), QStringList());
    // The waiting 4.2 release is still intact in "Update/".
    QCOMPARE(m_folder->ReadFile("Update/Tessary"), release);

    // The helper then installs 4.2, and the list records it as "1 1".
    CUpdateHelper(m_folder->AppDir()).Run(false);
    QCOMPARE(m_folder->ReadFile("Tessary"), release);
    QCOMPARE(ModuleVerEntries(), QStringList{"Tessary 1 1"});
}

void TestUpgradeDownloader::unpacksAndInstallsPackedModules()
{
    // One archive delivers two quiet files, and both are unpacked and installed at once.
    ServePackedModule(
        ArchiveBuilder().AddFile("Pictavo", "new editor").AddFile("Sigilo", "new stamps"),
        File("Pictavo", 1) + File("Sigilo", 1));

    QVERIFY(Run());
    QCOMPARE(m_downloader->ExitCode(), 0);
    QCOMPARE(ModuleVerEntries(), (QStringList{"Pictavo 1 1", "Sigilo 1 1"}));
    QCOMPARE(InstalledFiles(), (QStringList{"Pictavo=" + Fingerprint("new editor"),
                                            "Sigilo=" + Fingerprint("new stamps")}));
}

void TestUpgradeDownloader::refusesAnArchiveLeavingItsFolder()
{
    // The second entry, "../x", leads out of the folder, so the whole unpacking fails.
    ServePackedModule(ArchiveBuilder().AddFile("Pictavo", "editor").AddFile("../x", "evil"),
                      File("Pictavo", 1));

    // Unpacking failed: nothing is installed, and the file waits for the helper.
    QVERIFY(Run());
    QCOMPARE(m_downloader->ExitCode(), 0);
    // Pictavo stays pending, and no "x" appears beside the folder.
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 0"});
    QCOMPARE(InstalledFiles(), QStringList());
    QVERIFY(!QFile::exists(m_folder->FilePath("x")));
    QVERIFY(!QFile::exists(m_folder->FilePath("Update/Pictavo")));
}

// What an archive's module installs comes out of that archive: a file it
// names but lacks is not taken from what an earlier download left in
// "Update/" (unproven for this release), nor is one when the archiver is
// missing.
void TestUpgradeDownloader::installsNothingAnEarlierDownloadLeft_data()
{
    QTest::addColumn<bool>("archiver");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("the archive lacks a file")
        << true << QStringList{"Pictavo=" + Fingerprint("new editor")} << QStringList();
    // The message the downloader shows when the archiver is missing, compared whole.
    QTest::newRow("no archiver") << false << QStringList()
                                 << QStringList{QStringLiteral("找不到解压程序rar.exe")};
}

void TestUpgradeDownloader::installsNothingAnEarlierDownloadLeft()
{
    QFETCH(bool, archiver);
    // A stale file left for Sigilo from an earlier download.
    QVERIFY(m_folder->WriteFile(QStringLiteral("Update/Sigilo"), "left from before"));
    ServePackedModule(ArchiveBuilder().AddFile("Pictavo", "new editor"),
                      File("Pictavo", 1) + File("Sigilo", 1));
    if (!archiver)
        QVERIFY(QFile::remove(m_folder->FilePath("Rar")));

    QVERIFY(Run());
    // Sigilo is missing from the archive, so the run ends with the copy-failed code, and the stale
    // "Update/Sigilo" is removed rather than installed.
    QCOMPARE(m_downloader->ExitCode(), int(UPGRADE_EXIT_COPY_FAILED));
    QTEST(InstalledFiles(), "installed");
    QTEST(m_messages->Texts(), "messages");
    QVERIFY(!QFile::exists(m_folder->FilePath("Update/Sigilo")));
}

void TestUpgradeDownloader::goesOnWithoutTheArchiver()
{
    // Three bytes served as a packed module. No Rar is copied into this folder, so unpacking
    // cannot run.
    m_server->SetAnswer("/pack.rar", {200, "RAR", {}, -1, 1, 0});
    WriteDescription(ModuleWithDigest(
        "pack.rar", 3, Url("/pack.rar"), File("Pictavo", 1), Sha256("RAR"), true,
        ReleaseKey().SignRelease(Described("pack.rar", true, File("Pictavo", 1)), "RAR")));
    // The unpacking counts as done; the file it should have given is missing.
    QVERIFY(Run());
    QCOMPARE(m_messages->Texts(), QStringList{QStringLiteral("找不到解压程序rar.exe")});
    QCOMPARE(m_downloader->ExitCode(), int(UPGRADE_EXIT_COPY_FAILED));
    // The missing file leaves the entry pending as "1 0".
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 0"});
}

void TestUpgradeDownloader::stopsARunningProgramBeforeReplacingIt()
{
    // /bin/sleep runs as Pictavo from the folder, so the downloader has to stop it before
    // replacing the file.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), m_folder->FilePath("Pictavo")));
    QProcess running;
    running.start(m_folder->FilePath("Pictavo"), {QStringLiteral("30")});
    QVERIFY(running.waitForStarted());
    WriteDescription(Module("Pictavo", 9, Url("/pictavo"), File("Pictavo", 1)));

    QVERIFY(Run());
    QCOMPARE(m_downloader->ExitCode(), 0);
    // It must be stopped within a second and Pictavo then replaced with kPictavo.
    QVERIFY(running.waitForFinished(1000));
    QCOMPARE(InstalledFiles(), QStringList{"Pictavo=" + Fingerprint(kPictavo)});
    // The replaced program keeps its permissions.
    QVERIFY(QFile::permissions(m_folder->FilePath("Pictavo")) & QFile::ExeOwner);
}

void TestUpgradeDownloader::reportsATargetThatStaysLocked()
{
    // The target runs under another name (a second link to the same file),
    // which the downloader must not stop: the file stays busy.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), m_folder->FilePath("Pictavo")));
    // A second hard link runs the same file under another name, which the downloader does not
    // stop.
    QVERIFY(::link(m_folder->FilePath("Pictavo").toUtf8().constData(),
                   elsewhere.filePath("other").toUtf8().constData()) == 0);
    QProcess running;
    running.start(elsewhere.filePath("other"), {QStringLiteral("30")});
    QVERIFY(running.waitForStarted());
    WriteDescription(Module("Pictavo", 9, Url("/pictavo"), File("Pictavo", 1)));

    QVERIFY(Run());
    // The locked target gives its own exit code. The other program keeps running, and the entry
    // stays "1 0".
    QCOMPARE(m_downloader->ExitCode(), int(UPGRADE_EXIT_LOCKED));
    QCOMPARE(running.state(), QProcess::Running);
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 0"});
    running.kill();
    running.waitForFinished();
}

void TestUpgradeDownloader::reportsAFailedCopy()
{
    // A file stands where the target's folder should be.
    QVERIFY(m_folder->WriteFile("nosuch", "a file"));
    // A plain file "nosuch" blocks the target folder "nosuch/".
    WriteDescription(Module("Pictavo", 9, Url("/pictavo"), File("Pictavo", 1, "nosuch/")));
    QVERIFY(Run());
    QCOMPARE(m_downloader->ExitCode(), int(UPGRADE_EXIT_COPY_FAILED));
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 0"});
    // The failed copy leaves the download in "Update/" and the entry "1 0".
    QVERIFY(QFile::exists(m_folder->FilePath("Update/Pictavo")));
}

// A target folder the program folder does not have yet is made there (the
// description's folders never lead out of it).
void TestUpgradeDownloader::makesAMissingTargetFolder()
{
    // Neither "skins" nor "skins/new" exists beforehand.
    WriteDescription(Module("Pictavo", 9, Url("/pictavo"), File("Pictavo", 1, "skins/new/")));
    QVERIFY(Run());
    QCOMPARE(m_downloader->ExitCode(), 0);
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 1"});
    QCOMPARE(m_folder->ReadFile("skins/new/Pictavo"), kPictavo);
}

QTEST_MAIN(TestUpgradeDownloader)
#include "TestUpgradeDownloader.moc"
