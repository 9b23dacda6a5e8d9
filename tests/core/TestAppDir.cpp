/*
 * Checks how the program finds its own folder and where user data and settings go.
 * TempProgramFolder installs a scratch program folder as the override for its lifetime, and
 * TempXdgHome points the XDG variables at a scratch home. SetAppDirOverride makes the code work
 * the folders out again. A writable, unmarked program folder keeps data and settings beside the
 * programs. A marked or read-only folder moves them to private XDG folders. Shipped files are
 * looked up beside the programs first, then in the shared folder. Once the data folder is known,
 * the old world-readable files beside the programs are narrowed to the owner.
 */
#include "AppDir.h"
#include "ForeignOwner.h"
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"

#include <QtTest>

#include <sys/stat.h>

class TestAppDir : public QObject
{
    Q_OBJECT
private slots:
    void realFolderEndsWithSlash();
    void overrideIsUsedAndRestored();
    void userDataStaysBesideWritablePrograms();
    void systemInstallKeepsUserDataInXdgFolders_data();
    void systemInstallKeepsUserDataInXdgFolders();
    void xdgFolderAnotherUserCanMoveIsNotMade();
    void shippedFilesAreFoundBesideOrInTheSharedFolder();
    void dataBesideProgramsIsTheOwnersAlone_data();
    void dataBesideProgramsIsTheOwnersAlone();
};

namespace
{
// XDG_DATA_HOME and XDG_CONFIG_HOME in a temporary home, for as long as the
// object lives.
class TempXdgHome
{
public:
    // m_home is built before this body runs, so its path already exists when the variables are
    // set.
    TempXdgHome()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
    }
    // Unsets rather than restoring earlier values, so a test that runs after this one sees no XDG
    // variables at all.
    ~TempXdgHome()
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    // Ends with "tessary/" and a slash, the exact form GetDataDir is expected to return.
    std::string Data() const
    {
        return QFile::encodeName(m_home.path()).toStdString() + "/data/tessary/";
    }
    std::string Config() const
    {
        return QFile::encodeName(m_home.path()).toStdString() + "/config/tessary/";
    }

private:
    QTemporaryDir m_home;
};
// Uses lstat, so a link's own mode is read rather than its target's. Keeps the permission and
// special bits (07777) and gives -1 when the path cannot be read.
int Mode(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                      : -1;
}
} // namespace

void TestAppDir::realFolderEndsWithSlash()
{
    const std::string dir = GetAppDir();
    QVERIFY(!dir.empty());
    QCOMPARE(dir.back(), '/');
    // The real folder is the running binary's folder plus one slash.
    QCOMPARE(QString::fromStdString(dir), QCoreApplication::applicationDirPath() + "/");
}

void TestAppDir::overrideIsUsedAndRestored()
{
    const std::string real = GetAppDir();
    {
        // The override lasts only as long as this object. Leaving the block must bring the real
        // folder back.
        TempProgramFolder folder;
        QVERIFY(folder.IsValid());
        QCOMPARE(GetAppDir(), folder.AppDir());
        QVERIFY(GetAppDir() != real);
    }
    QCOMPARE(GetAppDir(), real);
}

void TestAppDir::userDataStaysBesideWritablePrograms()
{
    TempXdgHome home;
    TempProgramFolder folder;
    // Without the marker and with a writable folder, both data and settings are the program folder
    // itself, and no XDG data folder gets made.
    QVERIFY(!IsSystemInstall());
    QCOMPARE(GetDataDir(), folder.AppDir());
    QCOMPARE(GetSettingsDir(), folder.AppDir());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(home.Data())));
}

// A program folder with the install's marker, or one the user cannot write,
// keeps the programs' files apart from the user's: data and settings go to
// private XDG folders.
void TestAppDir::systemInstallKeepsUserDataInXdgFolders_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("marked by the install") << true << false;
    QTest::newRow("not writable") << false << true;
}

void TestAppDir::systemInstallKeepsUserDataInXdgFolders()
{
    QFETCH(bool, marked);
    QFETCH(bool, readOnly);
    TempXdgHome home;
    TempProgramFolder folder;
    if (marked)
        QVERIFY(folder.WriteFile(QString::fromLatin1(SYSTEM_INSTALL_MARKER), "installed\n"));
    // An empty path is passed for the rows that need no lock.
    ReadOnlyFolder locked(readOnly ? folder.Path() : QString());
    if (readOnly && !locked.IsActive())
        QSKIP("the file system cannot make the folder read-only for root");
    // Naming the folder again forgets what was worked out for it before.
    SetAppDirOverride(folder.AppDir());
    // Only the marker makes IsSystemInstall true. A read-only folder is not called a system
    // install, yet its data still moves to the XDG folders.
    QCOMPARE(IsSystemInstall(), marked);
    QCOMPARE(GetDataDir(), home.Data());
    QCOMPARE(GetSettingsDir(), home.Config());
    // Each XDG folder must exist and must give group and others neither read nor write.
    for (const std::string& dir : {home.Data(), home.Config()})
    {
        const QFileInfo info(QString::fromStdString(dir));
        QVERIFY(info.isDir());
        QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                       QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }
    // Moving the data does not move the program folder.
    QCOMPARE(GetAppDir(), folder.AppDir());
}

// The XDG data folder through a link another user made: the user's faxes
// and logins are not put where that user can take them, and the start is
// told which folder stands in the way.
void TestAppDir::xdgFolderAnotherUserCanMoveIsNotMade()
{
    ForeignOwner other;
    if (!other.Find())
        QSKIP("needs root and a second user (nobody) to own the link");
    QTemporaryDir home;
    const QString theirs = home.path() + "/theirs";
    QVERIFY(QDir().mkpath(theirs));
    // The target folder, and below it the link itself via lchown, belong to the other user. That
    // makes the whole path to the data folder one the other user can change.
    QVERIFY(other.TakeOver(theirs));
    const QString link = home.path() + "/share";
    QVERIFY(QFile::link(theirs, link));
    QVERIFY(::lchown(QFile::encodeName(link).constData(), other.uid, other.gid) == 0);
    qputenv("XDG_DATA_HOME", QFile::encodeName(link));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    TempProgramFolder folder;
    QVERIFY(folder.WriteFile(QString::fromLatin1(SYSTEM_INSTALL_MARKER), "installed\n"));
    SetAppDirOverride(folder.AppDir());
    const QString problem = QString::fromStdString(UserFolderProblem());
    // The variables are cleared before any check, so a failing check cannot leave them set for
    // later tests.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY2(problem.contains(link + " is a link of another user's"), qPrintable(problem));
    // Nothing may have been made inside the other user's folder.
    QVERIFY(QDir(theirs).isEmpty());
    // The settings folder, whose way is the user's alone, is made.
    QVERIFY(QFileInfo(home.path() + "/config/tessary").isDir());
}

void TestAppDir::shippedFilesAreFoundBesideOrInTheSharedFolder()
{
    QTemporaryDir prefix;
    // Lays out prefix/lib/tessary as the program folder and prefix/share/tessary as the shared
    // folder.
    const QString programs = prefix.path() + QStringLiteral("/lib/tessary/");
    QVERIFY(QDir().mkpath(programs + QStringLiteral("Audio")));
    QVERIFY(QDir().mkpath(prefix.path() + QStringLiteral("/share/tessary/Audio")));
    QFile beside(programs + QStringLiteral("Audio/beside.wav"));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();
    SetAppDirOverride(QFile::encodeName(programs).toStdString());
    const std::string root = QFile::encodeName(prefix.path()).toStdString();
    QCOMPARE(GetShippedPath("Audio/beside.wav"), root + "/lib/tessary/Audio/beside.wav");
    // When the file is in neither place, the path beside the programs is returned.
    QCOMPARE(GetShippedPath("Audio/nowhere.wav"), root + "/lib/tessary/Audio/nowhere.wav");
    QFile shared(prefix.path() + QStringLiteral("/share/tessary/Audio/ringin.wav"));
    QVERIFY(shared.open(QIODevice::WriteOnly));
    shared.close();
    // A file present only in the shared folder is found there.
    QCOMPARE(GetShippedPath("Audio/ringin.wav"), root + "/share/tessary/Audio/ringin.wav");
    // Clears the override that pointed into the temporary prefix.
    SetAppDirOverride(std::string());
}

// A copy run from its own folder, as earlier versions left it (0644 files in
// 0755 folders): once the data folder is known, what it holds is the owner's
// alone; programs and downloaded upgrades keep their rights.
void TestAppDir::dataBesideProgramsIsTheOwnersAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("the program folder") << "" << 0755 << 0700;
    QTest::newRow("the balance in the run log") << "Data/Run.txt" << 0644 << 0600;
    QTest::newRow("the data folder") << "Data" << 0755 << 0700;
    QTest::newRow("the accounts that ran here") << "FirstRun.xml" << 0644 << 0600;
    QTest::newRow("the upgrade description") << "UpdateConfig.cfg" << 0644 << 0600;
    QTest::newRow("the server's address") << "ip.txt" << 0644 << 0600;
    QTest::newRow("the settings folder's files") << "Config/skin.xml" << 0644 << 0600;
    QTest::newRow("the upgrade folder") << "Update" << 0755 << 0700;
    QTest::newRow("a downloaded program") << "Update/Pictavo" << 0755 << 0755;
    QTest::newRow("a program") << "Sigilo" << 0755 << 0755;
}

void TestAppDir::dataBesideProgramsIsTheOwnersAlone()
{
    QFETCH(QString, path);
    QFETCH(int, before);
    QFETCH(int, after);
    TempProgramFolder folder;
    const QString full = folder.FilePath(path);
    // Data and Update are made as folders. Any other non-empty row is a file whose parent folders
    // are made first. The empty row is the program folder itself.
    if (path == "Data" || path == "Update")
        QVERIFY(QDir().mkpath(full));
    else if (!path.isEmpty())
        QVERIFY(QDir().mkpath(QFileInfo(full).path()) && folder.WriteFile(path, "x"));
    // Walks up from the item's parent to the program folder, setting each folder in between to
    // 0755. For Config/skin.xml that is Config. Together with the next two lines this rebuilds the
    // old layout.
    for (QString dir = QFileInfo(full).path();
         dir.startsWith(folder.Path()) && dir != folder.Path(); dir = QFileInfo(dir).path())
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder.Path()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(full).constData(), mode_t(before)) == 0);
    SetAppDirOverride(folder.AppDir()); // the folders are worked out anew
    // Asking for the data folder is what narrows the rights. For example, Config/skin.xml goes
    // from 0644 to 0600, and Update from 0755 to 0700. Update/Pictavo and Sigilo keep 0755.
    QCOMPARE(GetDataDir(), folder.AppDir());
    QCOMPARE(Mode(full), after);
}

QTEST_GUILESS_MAIN(TestAppDir)
#include "TestAppDir.moc"
