/*
 * Runs CUpdateHelper, both in-process and as the built Swapwell program, on a temporary program
 * folder whose ModuleVer.cfg lists files waiting in "Update/". init creates the folder and its
 * "Update/" subfolder and copies a fake client in as Tessary. Each start of that client adds a
 * "started by " line to "marker", and ClientStarts counts those lines to show whether the helper
 * stopped and restarted the client. Entry builds the list entries with a SHA-256 of the proven
 * bytes, and WritePending wraps them into the list. The tests then compare the installed files,
 * what is left in "Update/", and a per-file summary of the list. cleanup removes the "stay" file,
 * ends any Tessary run from the folder, kills recorded processes and only then deletes the folder.
 */
#include "CUpdateConfig.h"
#include "CUpdateHelper.h"
#include "ForeignOwner.h"
#include "ModuleVerSummary.h"
#include "ProcessList.h"
#include "TempProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <memory>
#include <unistd.h>

// Swapwell in a temporary program folder with a fake client that notes each
// start in a marker file.
class TestUpdateHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installsPendingFiles_data();
    void installsPendingFiles();
    void installsOnlyWhatWasProven_data();
    void installsOnlyWhatWasProven();
    void recordsEachFileAsSoonAsItIsInPlace();
    void stopsARunningProgramBeforeReplacingIt();
    void leavesTheClientStoppedWhenItStaysLocked();
    void runsAsAProgramOfItsOwn();
    void asRootWorksAsTheFolderOwner();
    void asRootInRootsFolderLeavesTheClientStopped();

private:
    void InstallFakeClient();
    void PrepareProgram();
    // The program's error output when it ended with that exit code.
    QByteArray RunProgram(int expectedExitCode);
    void StartClient();
    void WritePending(const QByteArray& entries);
    QStringList ModuleVerEntries() const;
    int ClientStarts() const;
    bool WaitForClientStarts(int count) const;

    // Made anew in init, with its "Update/" subfolder and the fake client already in place.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Processes the test started itself. Clients the helper restarts are not in this list and are
    // ended by name in cleanup.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

namespace
{
// What waits in "Update/" for a file, as the downloader left it.
QByteArray Waiting(const QByteArray& name)
{
    // These are the bytes a test writes to "Update/<name>" and later expects at the installed
    // path, e.g. "new Pictavo".
    return "new " + name;
}

// A file that waits for the helper, proven at download to be the bytes
// given (by default those Waiting gives).
QByteArray Entry(const QByteArray& name, const QByteArray& dir = QByteArray(),
                 const QByteArray& proven = QByteArray())
{
    // The digest is of `proven` when it is given and of Waiting(name) otherwise. A `proven` that
    // differs from the waiting bytes therefore makes the waiting file fail its check; for example,
    // Entry("Pictavo", "", "release 4.2") proves only "release 4.2".
    const QByteArray digest = QCryptographicHash::hash(proven.isEmpty() ? Waiting(name) : proven,
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    // Down="1" with UpFinish="0" marks a file as downloaded but not yet installed. PackPath
    // carries the target folder in the form the tests give it, with backslashes such as
    // "plugins\\imageformats\\".
    return "<module N=\"" + name + "\" Down=\"1\" V=\"2\" isPack=\"0\" PackPath=\"" + dir +
           "\" UpFinish=\"0\" SHA256=\"" + digest + "\"/>";
}
} // namespace

void TestUpdateHelper::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    QVERIFY(QDir().mkpath(m_folder->FilePath("Update")));
    InstallFakeClient();
}

void TestUpdateHelper::cleanup()
{
    // Tessary is ended by name in this folder as well, which also reaches any client the helper
    // restarted.
    QFile::remove(m_folder->FilePath("stay"));
    ProcessList::TerminateByName(m_folder->Path(), QStringLiteral("Tessary"));
    for (auto& process : m_processes)
    {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    m_folder.reset();
}

void TestUpdateHelper::InstallFakeClient()
{
    // FAX_BIN_DIR names the build's program folder, and the fake client lies in "tests/" beside
    // it.
    QVERIFY(QFile::copy(qEnvironmentVariable("FAX_BIN_DIR") + "/../tests/FakeTessary",
                        m_folder->FilePath("Tessary")));
}

// A client that keeps running until the helper stops it.
void TestUpdateHelper::StartClient()
{
    // "stay" exists only while the client starts and is removed once its start shows in the
    // marker. cleanup removes it again in case a test stopped in between.
    QVERIFY(m_folder->WriteFile("stay", ""));
    m_processes.push_back(std::make_unique<QProcess>());
    m_processes.back()->start(m_folder->FilePath("Tessary"), QStringList());
    QVERIFY(m_processes.back()->waitForStarted());
    // The first start must be on record before the test goes on, so a later count of 2 can only
    // come from a restart by the helper.
    QVERIFY(WaitForClientStarts(1));
    QFile::remove(m_folder->FilePath("stay"));
}

void TestUpdateHelper::WritePending(const QByteArray& entries)
{
    QVERIFY(m_folder->WriteFile("ModuleVer.cfg",
                                "<root><LocalList>" + entries + "</LocalList></root>"));
}

QStringList TestUpdateHelper::ModuleVerEntries() const
{
    if (!QFile::exists(m_folder->FilePath(QStringLiteral("ModuleVer.cfg"))))
        return {QStringLiteral("<no list>")};
    return ModuleVerSummary(m_folder->ReadFile(QStringLiteral("ModuleVer.cfg")));
}

int TestUpdateHelper::ClientStarts() const
{
    // Each start adds one "started by " line, so the count equals the number of starts.
    return m_folder->ReadFile("marker").count("started by ");
}

bool TestUpdateHelper::WaitForClientStarts(int count) const
{
    // Polls every 20 ms for up to 5 s, stopping early once enough starts are on record. The final
    // check is for equality, so a start too many fails as well.
    for (int waited = 0; ClientStarts() < count && waited < 5000; waited += 20)
        QTest::qWait(20);
    return ClientStarts() == count;
}

void TestUpdateHelper::installsPendingFiles_data()
{
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("moduleVer");

    // Backslashed PackPath folders become real subfolders: "plugins\\imageformats\\" installs the
    // file as "plugins/imageformats/libqtiff.so".
    QTest::newRow("files into their folders")
        << Entry("Pictavo") + Entry("libqtiff.so", "plugins\\imageformats\\")
        << QStringList{"Pictavo", "libqtiff.so"}
        << QStringList{"Pictavo", "plugins/imageformats/libqtiff.so"}
        << QStringList{"Pictavo 1 1", "libqtiff.so 1 1"};
    // The helper installs Pictavo but leaves its own file pending as "Swapwell 1 0".
    QTest::newRow("the helper never replaces itself")
        << Entry("Swapwell") + Entry("Pictavo") << QStringList{"Swapwell", "Pictavo"}
        << QStringList{"Pictavo"} << QStringList{"Swapwell 1 0", "Pictavo 1 1"};
    // Sigilo has no file in "Update/", so its entry is reset to "0 0" for the downloader to fetch
    // again. Pictavo and Setvane install all the same.
    QTest::newRow("missing source goes back to the downloader alone")
        << Entry("Pictavo") + Entry("Sigilo") + Entry("Setvane")
        << QStringList{"Pictavo", "Setvane"} << QStringList{"Pictavo", "Setvane"}
        << QStringList{"Pictavo 1 1", "Sigilo 0 0", "Setvane 1 1"};
    QTest::newRow("nothing pending")
        << QByteArray() << QStringList() << QStringList() << QStringList();
    // "skins/new" does not exist beforehand, unlike the plugins folder the test creates.
    QTest::newRow("a folder not made yet is made")
        << Entry("blue.qss", "skins\\new\\") << QStringList{"blue.qss"}
        << QStringList{"skins/new/blue.qss"} << QStringList{"blue.qss 1 1"};
    // A PackPath of "..\\" would put Pictavo beside the program folder, so that entry stays
    // pending as "1 0". The last check of the test confirms that nothing appeared there.
    QTest::newRow("entries leading out of the folder are left alone")
        << Entry("Pictavo", "..\\") + Entry("Sigilo") << QStringList{"Pictavo", "Sigilo"}
        << QStringList{"Sigilo"} << QStringList{"Pictavo 1 0", "Sigilo 1 1"};
}

void TestUpdateHelper::installsPendingFiles()
{
    QFETCH(QByteArray, pending);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, installed);
    WritePending(pending);
    // Made before each row so "files into their folders" tests placement, not folder creation.
    QVERIFY(QDir().mkpath(m_folder->FilePath("plugins/imageformats")));
    for (const QString& name : sources)
        QVERIFY(m_folder->WriteFile("Update/" + name, Waiting(name.toUtf8())));
    StartClient();

    // After this call the test expects the client it started to end within a second and a second
    // start to appear in the marker.
    CUpdateHelper(m_folder->AppDir()).Run();

    for (const QString& path : installed)
    {
        // The last path component is the name the file had in "Update/", e.g. "libqtiff.so" for
        // "plugins/imageformats/libqtiff.so".
        const QString name = path.section('/', -1);
        QCOMPARE(m_folder->ReadFile(path), Waiting(name.toUtf8()));
        QVERIFY(!QFile::exists(m_folder->FilePath("Update/" + name)));
    }
    QTEST(ModuleVerEntries(), "moduleVer");
    // front() is the client StartClient started; the helper must have stopped it.
    QVERIFY(m_processes.front()->waitForFinished(1000));
    QVERIFY(WaitForClientStarts(2));
    QVERIFY(!QFile::exists(m_folder->FilePath("../Pictavo")));
}

// What waits in "Update/" is installed only while it is the file proven
// when it was downloaded: anything else there (a download an older
// downloader cut short there, a file put there by hand) is removed unrun,
// and the file goes back to the downloader to be fetched and proven again.
void TestUpdateHelper::installsOnlyWhatWasProven_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QString>("moduleVer");

    // A shell script serves as the "other bytes", a program that must never end up installed.
    const QByteArray script = "#!/bin/sh\necho unsigned\n";
    // The proven bytes are installed and the entry gets UpFinish="1". The expected text ends at
    // SHA256=" so the row does not fix what the digest then holds.
    QTest::newRow("the proven bytes") << Entry("Pictavo", "", "release 4.2")
                                      << QByteArray("release 4.2") << QByteArray("release 4.2")
                                      << R"(N="Pictavo" Down="1" V="2" isPack="0" PackPath="" )"
                                         R"(UpFinish="1" SHA256=")";
    // The waiting bytes are not the proven ones, so the old file stays. The entry returns to
    // Down="0" with an empty SHA256, which sends it back to the downloader.
    QTest::newRow("other bytes than the proven ones")
        << Entry("Pictavo", "", "release 4.2") << script << QByteArray("old")
        << R"(N="Pictavo" Down="0" V="2" isPack="0" PackPath="" UpFinish="0" SHA256="")";
    // An entry without any SHA256 proves nothing and is treated like the row above: the old file
    // stays and Down drops to 0.
    QTest::newRow("a list that proves nothing (an older downloader's)")
        << QByteArray(R"(<module N="Pictavo" Down="1" V="2" isPack="0" PackPath="" )"
                      R"(UpFinish="0"/>)")
        << script << QByteArray("old")
        << R"(N="Pictavo" Down="0" V="2" isPack="0" PackPath="" UpFinish="0" />)";
}

void TestUpdateHelper::installsOnlyWhatWasProven()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, waiting);
    QFETCH(QString, moduleVer);
    QVERIFY(m_folder->WriteFile("Pictavo", "old"));
    QVERIFY(m_folder->WriteFile("Update/Pictavo", waiting));
    WritePending(entry);

    // No client runs in these rows, and Run(false) is how these tests call the helper when no
    // client was started.
    CUpdateHelper(m_folder->AppDir()).Run(false);

    QTEST(m_folder->ReadFile("Pictavo"), "installed");
    QVERIFY(!QFile::exists(m_folder->FilePath("Update/Pictavo")));
    const QString list = QString::fromUtf8(m_folder->ReadFile("ModuleVer.cfg"));
    // A substring check, since the list holds more than the compared part. On failure the whole
    // list is printed.
    QVERIFY2(list.contains(moduleVer), qPrintable(list));
}

void TestUpdateHelper::recordsEachFileAsSoonAsItIsInPlace()
{
    // The second file cannot be copied (a file stands where its folder
    // should be): the first is recorded all the same, and the second stays
    // pending for the next start.
    WritePending(Entry("Pictavo") + Entry("Sigilo", "nosuch/"));
    // A plain file named "nosuch" blocks the "nosuch/" folder Sigilo needs, so its copy fails.
    QVERIFY(m_folder->WriteFile("nosuch", "a file"));
    QVERIFY(m_folder->WriteFile("Update/Pictavo", Waiting("Pictavo")));
    QVERIFY(m_folder->WriteFile("Update/Sigilo", Waiting("Sigilo")));
    CUpdateHelper(m_folder->AppDir()).Run();
    // Pictavo is already recorded as installed although the later copy failed. Sigilo stays "1 0"
    // with its source kept in "Update/".
    QCOMPARE(ModuleVerEntries(), (QStringList{"Pictavo 1 1", "Sigilo 1 0"}));
    QVERIFY(QFile::exists(m_folder->FilePath("Update/Sigilo")));
    // No client was running beforehand, so this one start was made by the helper after the failed
    // copy.
    QVERIFY(WaitForClientStarts(1));
}

void TestUpdateHelper::stopsARunningProgramBeforeReplacingIt()
{
    // /bin/sleep copied in as Pictavo gives a running program of that name in the folder, which
    // the helper has to stop before it can replace the file.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), m_folder->FilePath("Pictavo")));
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess* editor = m_processes.back().get();
    editor->start(m_folder->FilePath("Pictavo"), {QStringLiteral("30")});
    QVERIFY(editor->waitForStarted());
    WritePending(Entry("Pictavo"));
    QVERIFY(m_folder->WriteFile("Update/Pictavo", Waiting("Pictavo")));

    CUpdateHelper(m_folder->AppDir()).Run();
    QVERIFY(editor->waitForFinished(1000));
    QCOMPARE(m_folder->ReadFile("Pictavo"), Waiting("Pictavo"));
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 1"});
}

void TestUpdateHelper::leavesTheClientStoppedWhenItStaysLocked()
{
    // The client's file runs under another name elsewhere (a second link),
    // which the helper may not stop: the file never becomes free.
    QTemporaryDir elsewhere;
    // A hard link gives the same file a second name in another folder, so the client's file stays
    // busy under a name the helper does not stop.
    QVERIFY(::link(m_folder->FilePath("Tessary").toUtf8().constData(),
                   elsewhere.filePath("other").toUtf8().constData()) == 0);
    // An empty "stay" beside the link plays the part StartClient's "stay" plays beside Tessary.
    QFile stay(elsewhere.filePath("stay"));
    QVERIFY(stay.open(QIODevice::WriteOnly));
    stay.close();
    m_processes.push_back(std::make_unique<QProcess>());
    m_processes.back()->start(elsewhere.filePath("other"), QStringList());
    QVERIFY(m_processes.back()->waitForStarted());

    CUpdateHelper(m_folder->AppDir()).Run();
    // The 200 ms leave a restarted client time to write to the folder's marker. Zero starts means
    // the helper left the client stopped.
    QTest::qWait(200);
    QCOMPARE(ClientStarts(), 0);
}

void TestUpdateHelper::PrepareProgram()
{
    // The program takes its folder from where it lies.
    QVERIFY(QFile::copy(qEnvironmentVariable("FAX_BIN_DIR") + "/Swapwell",
                        m_folder->FilePath("Swapwell")));
    WritePending(Entry("Pictavo"));
    QVERIFY(m_folder->WriteFile("Update/Pictavo", Waiting("Pictavo")));
}

QByteArray TestUpdateHelper::RunProgram(int expectedExitCode)
{
    QProcess helper;
    // Started without arguments and given up to 20 s to finish.
    helper.start(m_folder->FilePath("Swapwell"), QStringList());
    // The marker strings make a failed QCOMPARE show a hang or a wrong exit code instead of an
    // unrelated error text.
    if (!helper.waitForFinished(20000))
        return "<still running>";
    if (helper.exitCode() != expectedExitCode)
        return "<exit code " + QByteArray::number(helper.exitCode()) + ">";
    return helper.readAllStandardError();
}

void TestUpdateHelper::runsAsAProgramOfItsOwn()
{
    // Run as root the program switches to the folder's owner, which the next two tests cover.
    if (::geteuid() == 0)
        QSKIP("run as root, the program works as the owner of its folder");
    PrepareProgram();
    StartClient();

    // Success is an exit code of 0 with nothing on standard error.
    QCOMPARE(RunProgram(0), QByteArray());
    QCOMPARE(m_folder->ReadFile("Pictavo"), Waiting("Pictavo"));
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 1"});
    QVERIFY(WaitForClientStarts(2));
}

void TestUpdateHelper::asRootWorksAsTheFolderOwner()
{
    // Find fails unless the test runs as root and the user nobody exists, as the skip message
    // says.
    ForeignOwner user;
    if (!user.Find())
        QSKIP("needs root and the user nobody");
    PrepareProgram();
    // The folder is handed to that user, so the program has an owner other than root to work as.
    QVERIFY(user.TakeOver(m_folder->Path()));

    QCOMPARE(RunProgram(0), QByteArray());
    QCOMPARE(m_folder->ReadFile("Pictavo"), Waiting("Pictavo"));
    // The installed file belongs to the folder owner, not to root.
    QCOMPARE(QFileInfo(m_folder->FilePath("Pictavo")).ownerId(), user.uid);
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 1"});
    QVERIFY(WaitForClientStarts(1));
    // The marker line is expected as "started by <uid>:<gid> <home>", which shows the client was
    // started as the folder's owner with that owner's home.
    const QByteArray expected = "started by " + QByteArray::number(user.uid) + ':' +
                                QByteArray::number(user.gid) + ' ' + QFile::encodeName(user.home) +
                                '\n';
    QCOMPARE(m_folder->ReadFile("marker"), expected);
}

void TestUpdateHelper::asRootInRootsFolderLeavesTheClientStopped()
{
    if (::geteuid() != 0)
        QSKIP("needs root");
    PrepareProgram();

    // In a folder that root owns the program still installs and exits with 0, but it refuses to
    // start the client as root and says so on standard error.
    const QByteArray message = RunProgram(0);
    QVERIFY2(message.contains("not started with root's rights"), message.constData());
    QCOMPARE(m_folder->ReadFile("Pictavo"), Waiting("Pictavo"));
    QCOMPARE(ModuleVerEntries(), QStringList{"Pictavo 1 1"});
    QTest::qWait(300);
    QCOMPARE(ClientStarts(), 0);

    // A folder of root that others may change is no place to work as root.
    QVERIFY(m_folder->WriteFile("Update/Pictavo", "newer"));
    WritePending(Entry("Pictavo", "", "newer"));
    // Once others may write to the folder the program exits with 1 and leaves the earlier
    // installed Pictavo in place.
    QVERIFY(QFile::setPermissions(m_folder->Path(),
                                  QFile::permissions(m_folder->Path()) | QFile::WriteOther));
    QVERIFY(RunProgram(1).contains("others may write to it"));
    QCOMPARE(m_folder->ReadFile("Pictavo"), Waiting("Pictavo"));
}

QTEST_GUILESS_MAIN(TestUpdateHelper)
#include "TestUpdateHelper.moc"
