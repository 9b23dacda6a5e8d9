#include "AppDir.h"
#include "TempProgramFolder.h"

#include <QtTest>

class TestAppDir : public QObject
{
    Q_OBJECT
private slots:
    void realFolderEndsWithSlash();
    void overrideIsUsedAndRestored();
};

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

QTEST_GUILESS_MAIN(TestAppDir)
#include "TestAppDir.moc"
