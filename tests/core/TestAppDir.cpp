#include "AppDir.h"
#include "ReadOnlyFolder.h"
#include "TempProgramFolder.h"

#include <QtTest>

class TestAppDir : public QObject
{
    Q_OBJECT
private slots:
    void realFolderEndsWithSlash();
    void overrideIsUsedAndRestored();
    void userDataStaysBesideWritablePrograms();
    void systemInstallKeepsUserDataInXdgFolders_data();
    void systemInstallKeepsUserDataInXdgFolders();
    void shippedFilesAreFoundBesideOrInTheSharedFolder();
};

namespace
{
// XDG_DATA_HOME and XDG_CONFIG_HOME in a temporary home, for as long as the
// object lives.
class TempXdgHome
{
public:
    TempXdgHome()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
    }
    ~TempXdgHome()
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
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
} // namespace

void TestAppDir::realFolderEndsWithSlash()
{
    const std::string dir = GetAppDir();
    QVERIFY(!dir.empty());
    QCOMPARE(dir.back(), '/');
    QCOMPARE(QString::fromStdString(dir), QCoreApplication::applicationDirPath() + "/");
}

void TestAppDir::overrideIsUsedAndRestored()
{
    const std::string real = GetAppDir();
    {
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
    ReadOnlyFolder locked(readOnly ? folder.Path() : QString());
    if (readOnly && !locked.IsActive())
        QSKIP("the file system cannot make the folder read-only for root");
    // Naming the folder again forgets what was worked out for it before.
    SetAppDirOverride(folder.AppDir());
    QCOMPARE(IsSystemInstall(), marked);
    QCOMPARE(GetDataDir(), home.Data());
    QCOMPARE(GetSettingsDir(), home.Config());
    for (const std::string& dir : {home.Data(), home.Config()})
    {
        const QFileInfo info(QString::fromStdString(dir));
        QVERIFY(info.isDir());
        QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                       QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }
    QCOMPARE(GetAppDir(), folder.AppDir());
}

void TestAppDir::shippedFilesAreFoundBesideOrInTheSharedFolder()
{
    QTemporaryDir prefix;
    const QString programs = prefix.path() + QStringLiteral("/lib/tessary/");
    QVERIFY(QDir().mkpath(programs + QStringLiteral("Audio")));
    QVERIFY(QDir().mkpath(prefix.path() + QStringLiteral("/share/tessary/Audio")));
    QFile beside(programs + QStringLiteral("Audio/beside.wav"));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();
    SetAppDirOverride(QFile::encodeName(programs).toStdString());
    const std::string root = QFile::encodeName(prefix.path()).toStdString();
    QCOMPARE(GetShippedPath("Audio/beside.wav"), root + "/lib/tessary/Audio/beside.wav");
    QCOMPARE(GetShippedPath("Audio/nowhere.wav"), root + "/lib/tessary/Audio/nowhere.wav");
    QFile shared(prefix.path() + QStringLiteral("/share/tessary/Audio/ringin.wav"));
    QVERIFY(shared.open(QIODevice::WriteOnly));
    shared.close();
    QCOMPARE(GetShippedPath("Audio/ringin.wav"), root + "/share/tessary/Audio/ringin.wav");
    SetAppDirOverride(std::string());
}

QTEST_GUILESS_MAIN(TestAppDir)
#include "TestAppDir.moc"
