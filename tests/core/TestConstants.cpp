/*
 * Pins down the path and version constants: each folder constant is a single name ending in '/',
 * the run log and feedback files sit in DIR_DATA, and the version text has one fixed value of 22
 * characters.
 */
#include "Constants.h"

#include <QtTest>

class TestConstants : public QObject
{
    Q_OBJECT
private slots:
    void foldersEndInOneSlash_data();
    void foldersEndInOneSlash();
    void versionTextJoinsItsParts();
    void logAndFeedbackSitInTheDataFolder();
};

void TestConstants::foldersEndInOneSlash_data()
{
    QTest::addColumn<QString>("folder");
    // Each folder gets a row named after its own text, so a failure names the folder.
    for (const std::string* folder :
         {&DIR_FILES, &DIR_USER, &DIR_CONFIG, &DIR_UPDATE, &DIR_ABOUT, &DIR_TEMP, &DIR_MODEM_FILE,
          &DIR_SEND_FILE, &DIR_MARKET_FILE, &DIR_CREATE_FILE, &DIR_DATA, &DIR_STAMP})
        QTest::newRow(folder->c_str()) << QString::fromStdString(*folder);
}

void TestConstants::foldersEndInOneSlash()
{
    QFETCH(QString, folder);
    // Paths are joined without inserting separators, so each folder brings
    // exactly one of its own, at its end.
    QVERIFY(folder.endsWith('/'));
    QCOMPARE(folder.count('/'), 1);
    QVERIFY(!folder.contains('\\'));
}

void TestConstants::versionTextJoinsItsParts()
{
    QCOMPARE(QString::fromStdString(CLIENT_VERSION_TEXT), QStringLiteral("2013 Beta4/4.1.0.0/9.2"));
    QCOMPARE(CLIENT_VERSION_TEXT.size(), size_t(22));
}

void TestConstants::logAndFeedbackSitInTheDataFolder()
{
    QCOMPARE(FILE_RUN_LOG, DIR_DATA + "Run.txt");
    QCOMPARE(FILE_FEEDBACK, DIR_DATA + "FeedBack.xml");
    // Joining a root, DIR_DATA and the database name needs no added separator, since DIR_DATA
    // brings its slash and the file name brings none.
    QCOMPARE("/opt/fax/" + DIR_DATA + FILE_FAX_INFO_DB, std::string("/opt/fax/Data/FaxInfo.db"));
}

QTEST_GUILESS_MAIN(TestConstants)
#include "TestConstants.moc"
