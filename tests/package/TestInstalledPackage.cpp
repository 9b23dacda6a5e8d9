// The Debian package, unpacked into a fresh root (dpkg -x), and its programs
// started from the installed paths with a home folder of their own: they find
// what they ship, keep the user's data in the XDG folders, write nothing
// below the install, and leave upgrades to the system's packages. Then
// installed, removed and purged by dpkg into a second root of its own, its
// maintainer scripts talking to a print system of the test's own. The
// client is driven through its windows by the build's test variant, put
// beside the installed program; the installed one has no test hooks.
#include "FakeFaxImage.h"
#include "PrivateCups.h"
#include "TessaryProcess.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Unpacks the package named in TESSARY_DEB and checks it in two separate roots. In the first root,
// initTestCase extracts the package with dpkg-deb, adds the test client and takes a snapshot. The
// slots up to nothingIsWrittenBelowTheInstall run the programs there with a private home, then
// compare a new snapshot with that first one. The later slots need root and a PrivateCups.
// installAddsTheFaxPrinterWithItsPolicy creates m_cups and installs into m_dpkgRoot, and the slots
// after it skip while m_cups is null. Qt Test runs the slots in the order they are declared, and
// the tests depend on that order: the demo slot expects the Registry.ini written by the Pictavo
// slot, and purge expects the inbox made by the job slot.
class TestInstalledPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesLandWhereTheDesktopLooks_data();
    void filesLandWhereTheDesktopLooks();
    void backendIsRootsAlone();
    void clientHasNoTestHooks();
    void clientShowsItsLoginWithDataInXdgFolders();
    void pictavoOpensAFaxAndKeepsItsListInXdgConfig();
    void sigiloStarts();
    void demoLogsInWithoutTouchingTheRealFolders();
    void upgradeProgramsLeavePackageFilesAlone_data();
    void upgradeProgramsLeavePackageFilesAlone();
    void nothingIsWrittenBelowTheInstall();
    void installAddsTheFaxPrinterWithItsPolicy();
    void aJobReachesThePrintingUsersInbox();
    void printingInAnotherUsersNameIsRefused_data();
    void printingInAnotherUsersNameIsRefused();
    void removeTakesTheQueueAndTheBackendAway();
    void setvaneNamesWhatIsMissing();
    void purgeLeavesNothingInTheSpoolOrTheBackends();

private:
    // dpkg on the second root, with the private print system; its exit code
    // and everything it and the scripts said in *output.
    int Dpkg(const QStringList& arguments, QString* output) const;
    // Resolves a path such as "var/spool" inside the dpkg root, not on the host.
    QString InDpkgRoot(const QString& path) const { return m_dpkgRoot.filePath(path); }
    // Files (not folders) below a folder of the second root.
    QStringList FilesBelow(const QString& path) const;

    // Plain concatenation, so path must be relative to the package root, for example
    // "usr/bin/pictavo".
    QString Installed(const QString& path) const { return m_root.path() + QLatin1Char('/') + path; }
    // The test variant of the client, beside the installed one.
    QString DrivenClient() const
    {
        return Installed(QStringLiteral("usr/lib/tessary/Tessary-testing"));
    }
    // Holds only these four variables. Callers that need PATH and the rest overlay it on the
    // system environment, as RunsFor and the Setvane slot do.
    QProcessEnvironment HomeEnvironment() const;
    // Every file below the root (or below folder) with its size and time,
    // to see writes.
    QMap<QString, QString> Snapshot() const { return Snapshot(m_root.path()); }
    // Keys are file paths and values are "size mtime-in-ms". A 10-byte file changed at epoch
    // millisecond 1000 gives "10 1000", so any rewrite that changes the size or the time shows up.
    static QMap<QString, QString> Snapshot(const QString& folder);
    // Starts a program and tells whether it is still running after ms.
    bool RunsFor(QProcess& process, const QString& program, const QStringList& arguments, int ms);

    // The package extracted by dpkg-deb. Its programs run from here, and it is never installed by
    // dpkg.
    QTemporaryDir m_root;
    QTemporaryDir m_home;
    // Taken after the test client is copied in, so that copy counts as part of the install.
    QMap<QString, QString> m_before;
    // The root that dpkg installs into, with its own empty database; it is left apart from m_root.
    QTemporaryDir m_dpkgRoot;
    // Holds print inputs and the printer description set aside by the Setvane slot, outside both
    // roots.
    QTemporaryDir m_files;
    // Null until the install slot starts the print system. The dpkg-based slots test this to
    // decide whether to skip.
    std::unique_ptr<PrivateCups> m_cups;
};

void TestInstalledPackage::initTestCase()
{
    // Without a package every slot is skipped, because initTestCase skips.
    const QString deb = qEnvironmentVariable("TESSARY_DEB");
    if (deb.isEmpty() || !QFileInfo::exists(deb))
        QSKIP("no package to try: scripts/package makes one and names it in TESSARY_DEB");
    QVERIFY(m_root.isValid() && m_home.isValid());
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, m_root.path()});
    QVERIFY(dpkg.waitForFinished(60000));
    QCOMPARE(dpkg.exitCode(), 0);
    // The package must not ship the test variant itself. The copy placed here is the only client
    // with test hooks.
    QVERIFY(!QFileInfo::exists(DrivenClient()));
    QVERIFY2(QFile::copy(TessaryProcess::TestVariant(), DrivenClient()),
             qPrintable(TessaryProcess::TestVariant()));
    // Every file is snapshotted before any program runs, as the baseline for
    // nothingIsWrittenBelowTheInstall.
    m_before = Snapshot();
}

QProcessEnvironment TestInstalledPackage::HomeEnvironment() const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), m_home.path());
    // The XDG folders follow HOME, as on a desktop that sets none of them.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
    // Lets GUI programs start with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QMap<QString, QString> TestInstalledPackage::Snapshot(const QString& folder)
{
    QMap<QString, QString> files;
    QDirIterator it(folder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        // Hidden and system entries and folders are included, so new dot-files or empty folders
        // below the install are counted too.
        const QFileInfo info(it.next());
        files.insert(
            info.filePath(),
            QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

bool TestInstalledPackage::RunsFor(QProcess& process, const QString& program,
                                   const QStringList& arguments, int ms)
{
    // HomeEnvironment's entries replace the same keys in the system environment. Everything else,
    // such as PATH, stays.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(HomeEnvironment());
    process.setProcessEnvironment(env);
    // Stdout and stderr are merged, so a caller's readAll gets everything the program said for its
    // failure messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_home.path());
    process.start(program, arguments);
    // Returns false both when the program fails to start within 10 s and when it exits within ms.
    // Callers tell the two apart by the exit code or the output.
    if (!process.waitForStarted(10000))
        return false;
    return !process.waitForFinished(ms);
}

void TestInstalledPackage::filesLandWhereTheDesktopLooks_data()
{
    QTest::addColumn<QString>("path");
    // Launcher rows carry the program the symlink must resolve to. Program rows check that the
    // file is executable.
    QTest::addColumn<QString>("linkTarget"); // empty: a plain file
    for (const char* program :
         {"Tessary", "Pictavo", "Sigilo", "Renovar", "Swapwell", "Setvane", "Rar",
          "tessary-demo-server", "tessary-page-text-reader"})
        QTest::addRow("program %s", program)
            << QStringLiteral("usr/lib/tessary/%1").arg(QLatin1String(program)) << QString();
    for (const char* command :
         {"tessary:Tessary", "pictavo:Pictavo", "sigilo:Sigilo", "setvane:Setvane"})
    {
        // Each entry is "command:Program", for example "tessary:Tessary", giving usr/bin/tessary
        // pointing to usr/lib/tessary/Tessary.
        const QStringList pair = QString::fromLatin1(command).split(QLatin1Char(':'));
        QTest::addRow("launcher %s", qPrintable(pair[0]))
            << QStringLiteral("usr/bin/") + pair[0] << QStringLiteral("usr/lib/tessary/") + pair[1];
    }
    QTest::newRow("ring sound") << "usr/share/tessary/Audio/ringin.wav" << QString();
    QTest::newRow("cover template") << "usr/share/tessary/Resources/Cover/plain.xml" << QString();
    QTest::newRow("demo fax") << "usr/share/tessary/demo-faxes/letter.tif" << QString();
    for (const char* entry : {"tessary", "pictavo", "sigilo"})
    {
        QTest::addRow("menu entry %s", entry)
            << QStringLiteral("usr/share/applications/%1.desktop").arg(QLatin1String(entry))
            << QString();
        QTest::addRow("icon %s", entry)
            << QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png").arg(QLatin1String(entry))
            << QString();
    }
    QTest::newRow("manual tessary") << "usr/share/man/man1/tessary.1.gz" << QString();
    QTest::newRow("manual pictavo") << "usr/share/man/man1/pictavo.1.gz" << QString();
    QTest::newRow("copyright") << "usr/share/doc/tessary/copyright" << QString();
    QTest::newRow("README") << "usr/share/doc/tessary/README.md.gz" << QString();
    QTest::newRow("user guide") << "usr/share/doc/tessary/user-guide.md" << QString();
    QTest::newRow("printer description") << "usr/share/ppd/tessary/eFax.ppd" << QString();
    QTest::newRow("spool folder rule") << "usr/lib/tmpfiles.d/tessary.conf" << QString();
    QTest::newRow("manual setvane") << "usr/share/man/man1/setvane.1.gz" << QString();
}

void TestInstalledPackage::filesLandWhereTheDesktopLooks()
{
    QFETCH(QString, path);
    QFETCH(QString, linkTarget);
    const QFileInfo info(Installed(path));
    QVERIFY2(info.exists(), qPrintable(path));
    if (!linkTarget.isEmpty())
    {
        QVERIFY(info.isSymLink());
        // Comparing canonical paths checks where the link ends up, whether the link is relative or
        // absolute.
        QCOMPARE(info.canonicalFilePath(), QFileInfo(Installed(linkTarget)).canonicalFilePath());
    }
    // Only the files under usr/lib/tessary must be executable, which covers the program rows. The
    // launchers are checked through their link targets.
    if (path.startsWith(QLatin1String("usr/lib/tessary/")))
        QVERIFY(info.isExecutable());
}

// CUPS runs a backend as root only when it is root's alone; as root it can
// hand each job to the user who printed it.
void TestInstalledPackage::backendIsRootsAlone()
{
    struct stat info;
    // lstat does not follow links, so a symlink in place of the backend fails S_ISREG.
    QCOMPARE(lstat(qPrintable(Installed("usr/lib/cups/backend/tessaryfax")), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    // The mask 07777 also keeps the setuid, setgid and sticky bits, so any of them makes the
    // comparison fail.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QVERIFY(!QFileInfo::exists(Installed("usr/lib/tessary/tessaryfax")));
    // The extracted copy is owned by whoever ran dpkg-deb -x. Only the archive listing shows the
    // root/root ownership that the package carries.
    QProcess dpkg;
    dpkg.start("dpkg-deb", {"-c", qEnvironmentVariable("TESSARY_DEB")});
    QVERIFY(dpkg.waitForFinished(60000));
    QVERIFY(QString::fromUtf8(dpkg.readAll())
                .contains(QRegularExpression(
                    "-rwx------ root/root .* ./usr/lib/cups/backend/tessaryfax")));
}

void TestInstalledPackage::clientHasNoTestHooks()
{
    QVERIFY(QFileInfo::exists(Installed(QStringLiteral("usr/lib/tessary/Tessary"))));
    QVERIFY(!TessaryProcess::HasTestHooks(Installed(QStringLiteral("usr/lib/tessary/Tessary"))));
}

void TestInstalledPackage::clientShowsItsLoginWithDataInXdgFolders()
{
    TessaryProcess client;
    client.UseProgram(DrivenClient(), HomeEnvironment());
    QVERIFY2(client.Start(), qPrintable(client.Output()));
    QVERIFY2(client.Ok({"visible", "CdlgLogin"}), qPrintable(client.Output()));
    const QString data = m_home.path() + QStringLiteral("/.local/share/tessary/");
    QVERIFY2(QFileInfo(data + QStringLiteral("Data")).isDir(), qPrintable(data));
    // The data folder must have neither the group-read bit nor the other-read bit.
    QCOMPARE(QFileInfo(data).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // The client is killed rather than closed: the test only needs the login window and the
    // folders it made at start-up.
    client.Kill();
}

void TestInstalledPackage::pictavoOpensAFaxAndKeepsItsListInXdgConfig()
{
    const QString fax = m_home.path() + QStringLiteral("/fax.tif");
    QFile file(fax);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The fax is written into the private home, so the recent-file list can only name this file.
    file.write(FakeFaxImage::Make(2, 1));
    file.close();
    QProcess pictavo;
    // Pictavo must still be running after 3 s. A crash or early exit fails, and its merged output
    // becomes the failure message.
    QVERIFY2(RunsFor(pictavo, Installed(QStringLiteral("usr/bin/pictavo")),
                     {fax, QStringLiteral("1")}, 3000),
             pictavo.readAll().constData());
    // Killing Pictavo before reading the list requires that the list is already written while the
    // program runs, not only when it exits.
    pictavo.kill();
    pictavo.waitForFinished();
    // The recent-file list names the fax it opened.
    QFile recent(m_home.path() + QStringLiteral("/.config/tessary/Registry.ini"));
    QVERIFY(recent.open(QIODevice::ReadOnly));
    QVERIFY(recent.readAll().contains("fax.tif"));
}

void TestInstalledPackage::sigiloStarts()
{
    QProcess sigilo;
    QVERIFY2(RunsFor(sigilo, Installed(QStringLiteral("usr/bin/sigilo")), {}, 2000),
             sigilo.readAll().constData());
    sigilo.kill();
    sigilo.waitForFinished();
}

// tessary --demo from the package: its server starts from the install, the
// demo account logs in and lists its inbox, and the user's real folders
// (made by the client and Pictavo above) stay as they were.
void TestInstalledPackage::demoLogsInWithoutTouchingTheRealFolders()
{
    const QString data = m_home.path() + QStringLiteral("/.local/share/tessary");
    const QString settings = m_home.path() + QStringLiteral("/.config/tessary");
    // Covers the config folder and the data folder, except entries under data/demo, which the demo
    // may write.
    const auto realFolders = [&]
    {
        QMap<QString, QString> files = Snapshot(settings);
        const QMap<QString, QString> dataFiles = Snapshot(data);
        for (auto it = dataFiles.cbegin(); it != dataFiles.cend(); ++it)
            if (!it.key().startsWith(data + QStringLiteral("/demo")))
                files.insert(it.key(), it.value());
        return files;
    };
    const QMap<QString, QString> before = realFolders();
    // The Pictavo slot must already have written this file, so the comparison below covers a
    // settings file that really exists.
    QVERIFY(before.contains(settings + QStringLiteral("/Registry.ini")));

    TessaryProcess client;
    client.UseProgram(DrivenClient(), HomeEnvironment());
    QVERIFY2(client.Start({QStringLiteral("--demo")}), qPrintable(client.Output()));
    QVERIFY2(client.LogInSaved(QStringLiteral("demo")), qPrintable(client.Output()));
    QVERIFY(client.Ok({"pick", "tree_GroupBox", QStringLiteral("收件箱")}));
    QVERIFY(client.Ok({"rows", "tree_FaxList", QStringLiteral("3")}));
    // The pid is read before the kill, because after the kill the client can no longer be asked
    // for its children.
    const qint64 server = client.ChildPid(QStringLiteral("tessary-demo-server"));
    QVERIFY(server != 0);
    client.Kill();
    // Waits up to two minutes for the server to exit after its client is killed.
    QVERIFY2(TessaryProcess::WaitForProcessEnd(server, 120000),
             "the demo server outlived its client");
    // Any file added, removed or rewritten in the real folders changes the map, including changes
    // made while the demo server shut down.
    QCOMPARE(realFolders(), before);
}

void TestInstalledPackage::upgradeProgramsLeavePackageFilesAlone_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Renovar given "1" must exit 0, and Swapwell with no arguments must exit 1. Both must refuse
    // with a message pointing to the system's packages.
    QTest::newRow("Renovar") << "Renovar" << QStringList{QStringLiteral("1")} << 0;
    QTest::newRow("Swapwell") << "Swapwell" << QStringList() << 1;
}

void TestInstalledPackage::upgradeProgramsLeavePackageFilesAlone()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QProcess process;
    // The program must exit within 10 s, so it cannot be waiting on a download or a prompt.
    QVERIFY(!RunsFor(process, Installed(QStringLiteral("usr/lib/tessary/") + program), arguments,
                     10000));
    const QByteArray said = process.readAll();
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(said.contains("system's packages"), said.constData());
}

void TestInstalledPackage::nothingIsWrittenBelowTheInstall()
{
    const QMap<QString, QString> after = Snapshot();
    // A path that is missing from m_before yields an empty string, which never equals "size time".
    // So new files fail here, and changed files fail too.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(m_before.value(it.key()) == it.value(), qPrintable(it.key()));
    // Catches files that were removed, which the loop above cannot see.
    QCOMPARE(after.size(), m_before.size());
}

int TestInstalledPackage::Dpkg(const QStringList& arguments, QString* output) const
{
    QProcess dpkg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the maintainer scripts' lpadmin and lpstat calls at the private print system instead
    // of the machine's.
    env.insert("CUPS_SERVER", m_cups->Socket());
    // Keeps the messages of dpkg and the tools in English, so the contains checks in the slots
    // match.
    env.insert("LC_ALL", "C");
    dpkg.setProcessEnvironment(env);
    dpkg.setProcessChannelMode(QProcess::MergedChannels);
    // The scripts run on the host rather than chrooted into the bare root, which has no shell or
    // tools. Dependencies are forced because the root's status database is empty.
    dpkg.start("dpkg", QStringList{"--root=" + m_dpkgRoot.path(), "--force-script-chrootless",
                                   "--force-depends"} +
                           arguments);
    // On a timeout the result is -1 and *output is not written.
    if (!dpkg.waitForFinished(120000))
        return -1;
    *output = QString::fromLocal8Bit(dpkg.readAll());
    return dpkg.exitCode();
}

QStringList TestInstalledPackage::FilesBelow(const QString& path) const
{
    QStringList files;
    // Only files are listed, so empty folders left behind do not count; the purge slot checks the
    // spool folder itself separately.
    QDirIterator it(InDpkgRoot(path), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// dpkg -i with CUPS running: the scripts add "eFax" on the package's backend
// and description, taking jobs only from authenticated users, and say so.
void TestInstalledPackage::installAddsTheFaxPrinterWithItsPolicy()
{
    // Installing with dpkg and running the backend as root both need a real root user.
    if (geteuid() != 0)
        QSKIP("not root: dpkg installs and CUPS runs the backend as root");
    QVERIFY(m_dpkgRoot.isValid());
    // A QTemporaryDir is created private to its owner. Adding the other-read and other-execute
    // bits lets processes running as other users enter the root.
    QFile::setPermissions(m_dpkgRoot.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::ExeOther);
    // The database folders and the empty status file below are what dpkg needs to treat the folder
    // as a root with nothing installed.
    for (const char* folder :
         {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        QVERIFY(QDir(m_dpkgRoot.path()).mkpath(folder));
    QFile status(InDpkgRoot("var/lib/dpkg/status"));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    PrivateCups::Setup setup;
    setup.backendDir = InDpkgRoot("usr/lib/cups/backend");
    setup.spoolRoot = InDpkgRoot("var/spool/tessaryfax");
    // The print system starts with no queue, so the eFax queue can only come from the package's
    // set-up script.
    setup.addQueue = false;
    m_cups = std::make_unique<PrivateCups>();
    QString why;
    // m_cups stays set after a failed start, but this slot is skipped.
    if (!m_cups->Start(setup, &why))
        QSKIP(qPrintable("no private print system here: " + why));

    QString said;
    QCOMPARE(Dpkg({"--install", qEnvironmentVariable("TESSARY_DEB")}, &said), 0);

    QVERIFY2(said.contains("added the fax printer \"eFax\""), qPrintable(said));
    QString devices;
    QCOMPARE(m_cups->Tool("lpstat", {"-v", "eFax"}, &devices), 0);
    QVERIFY2(devices.contains("device for eFax: tessaryfax:/"), qPrintable(devices));
    const QString settings = m_cups->QueueSettings();
    // These three lines are required: jobs only from authenticated users, the queue not shared,
    // and a failing job aborted.
    QVERIFY2(settings.contains("OpPolicy authenticated"), qPrintable(settings));
    QVERIFY2(settings.contains("Shared No"), qPrintable(settings));
    QVERIFY2(settings.contains("ErrorPolicy abort-job"), qPrintable(settings));
    QVERIFY(QFileInfo(InDpkgRoot("usr/lib/cups/backend/tessaryfax")).isExecutable());
}

void TestInstalledPackage::aJobReachesThePrintingUsersInbox()
{
    if (!m_cups)
        QSKIP("the package is not installed by dpkg here");
    const QString text = m_files.filePath("note.txt");
    QFile note(text);
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("Delivery on Monday.\n");
    note.close();

    // As on any system, /var/spool is there before the package.
    QVERIFY(QDir(m_dpkgRoot.path()).mkpath("var/spool"));

    QString refusal;
    // A positive number is the job id. Anything else is a refusal, with the print system's words
    // in refusal.
    const int job = m_cups->Print(text, {"-t", "Note"}, &refusal);
    QVERIFY2(job > 0, qPrintable(refusal));

    // root printed: root's inbox.
    const QString inbox = InDpkgRoot("var/spool/tessaryfax/root");
    // Polls for up to 60 s, and the printer log of the job becomes the message if no single PDF
    // arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_cups->IsJobDone(job), 60000);
    // Exactly one PDF is required, so a duplicate delivery fails just as a missing one does.
    QVERIFY2(QDir(inbox).entryList({"*.pdf"}).size() == 1,
             qPrintable(m_cups->JobLog(job).join('\n')));
}

void TestInstalledPackage::printingInAnotherUsersNameIsRefused_data()
{
    QTest::addColumn<QString>("user");
    // Two cases: an account that exists on the machine, and a name that matches no account.
    QTest::newRow("another user of this machine") << "nobody";
    QTest::newRow("no such user") << "no-such-user-42";
}

void TestInstalledPackage::printingInAnotherUsersNameIsRefused()
{
    QFETCH(QString, user);
    if (!m_cups)
        QSKIP("the package is not installed by dpkg here");
    const QString text = m_files.filePath("other.txt");
    QFile note(text);
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("Not yours.\n");
    note.close();

    QString refusal;
    // 0 here means the job was not accepted, the opposite of the positive job id in the previous
    // slot.
    QCOMPARE(m_cups->Print(text, {"-U", user}, &refusal), 0);

    QVERIFY2(!refusal.isEmpty(), "lp said nothing");
    // Being refused is not enough: no inbox may have been made for the named user either.
    QVERIFY(!QFileInfo::exists(InDpkgRoot("var/spool/tessaryfax/") + user));
}

// dpkg -r: no queue is left that would accept jobs nothing takes, and the
// backend goes with the package.
void TestInstalledPackage::removeTakesTheQueueAndTheBackendAway()
{
    if (!m_cups)
        QSKIP("the package is not installed by dpkg here");
    QString said;
    QCOMPARE(Dpkg({"--remove", "tessary"}, &said), 0);

    QVERIFY2(said.contains("removed the fax printer \"eFax\""), qPrintable(said));
    QString devices;
    // The exit code is not checked; only the listing matters, and it must not name eFax.
    m_cups->Tool("lpstat", {"-v"}, &devices);
    QVERIFY2(!devices.contains("eFax"), qPrintable(devices));
    QVERIFY(!QFileInfo::exists(InDpkgRoot("usr/lib/cups/backend/tessaryfax")));
    QVERIFY(!QFileInfo::exists(InDpkgRoot("usr/lib/tessary/Tessary")));
}

// Setvane, installed, run as root while the package's printer description
// is missing: it ends with a message naming the file, on standard error too.
void TestInstalledPackage::setvaneNamesWhatIsMissing()
{
    if (!m_cups)
        QSKIP("no private print system here for Setvane to ask");
    // On a host running systemd, Setvane could start the real print service, so the slot is
    // skipped.
    if (QFileInfo::exists("/run/systemd/system"))
        QSKIP("Setvane would start this machine's print system through systemd");
    const QString ppd = Installed("usr/share/ppd/tessary/eFax.ppd");
    const QString aside = m_files.filePath("eFax.ppd");
    // Moves the description out of the extracted install into m_files, so Setvane finds it
    // missing.
    QVERIFY(QFile::rename(ppd, aside));
    QProcess setvane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(HomeEnvironment());
    env.insert("CUPS_SERVER", m_cups->Socket());
    setvane.setProcessEnvironment(env);
    setvane.start(Installed("usr/bin/setvane"), QStringList());

    // The message box stays open; what it says is on standard error at once.
    QByteArray errors;
    // Each poll adds the stderr read so far to errors. The wait ends when the file is named or
    // Setvane exits, after at most 60 s.
    QTRY_VERIFY_WITH_TIMEOUT((errors += setvane.readAllStandardError()).contains("eFax.ppd") ||
                                 setvane.state() == QProcess::NotRunning,
                             60000);
    // Picks up output that arrived after the last poll, such as when the process exited between
    // polls.
    errors += setvane.readAllStandardError();
    // The file is put back before the final check, so a failure in the messages still leaves the
    // install whole.
    QVERIFY(QFile::rename(aside, ppd));
    setvane.kill();
    setvane.waitForFinished();
    // The message needs Setvane's own prefix and the folder where the description belongs, not
    // just the file name.
    QVERIFY2(errors.contains("setvane: ") && errors.contains("share/ppd/tessary"),
             errors.constData());
}

void TestInstalledPackage::purgeLeavesNothingInTheSpoolOrTheBackends()
{
    if (!m_cups)
        QSKIP("the package is not installed by dpkg here");
    // Purge must have something to clear: the root inbox left by the job slot.
    QVERIFY(QFileInfo(InDpkgRoot("var/spool/tessaryfax/root")).isDir());
    QString said;
    QCOMPARE(Dpkg({"--purge", "tessary"}, &said), 0);

    // No file may remain anywhere below var/spool, and below that the package's own spool folder
    // must be gone too.
    QCOMPARE(FilesBelow("var/spool"), QStringList());
    QVERIFY(!QFileInfo::exists(InDpkgRoot("var/spool/tessaryfax")));
    QCOMPARE(FilesBelow("usr/lib/cups"), QStringList());
    // Stricter than the line above: no file of the package may remain anywhere under usr.
    QCOMPARE(FilesBelow("usr"), QStringList());
}

QTEST_MAIN(TestInstalledPackage)
#include "TestInstalledPackage.moc"
