/*
 * Tests the archiver as a separate program. Each test builds a zip with ArchiveBuilder inside a
 * temporary folder that init makes fresh. RunRar then runs the archiver from FAX_BIN_DIR, and the
 * test checks the exit code and what landed under work/Update/. Data rows cover entries that lead
 * out of the destination, which must leave nothing written at all. Other rows cover malformed
 * command lines, whose exit codes are pinned exactly. Because init recreates the folder before
 * every test, no file from one test is seen by the next.
 */
#include "ArchiveBuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the archiver program itself, with the command line the downloader uses.
class TestRar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unpacksWithFolders();
    void overwritesExistingFiles();
    void refusesEntriesLeavingTheFolder_data();
    void refusesEntriesLeavingTheFolder();
    void reportsBadInput_data();
    void reportsBadInput();

private:
    int RunRar(const QStringList& arguments);
    // Ends with a slash so file names append directly; ArchivePath sits one level up in work/,
    // which is also where ../x from here would land.
    QString Dest() const { return m_root->path() + "/work/Update/"; }
    QString ArchivePath() const { return m_root->path() + "/work/module.zip"; }
    QByteArray ReadFile(const QString& path) const;

    // Replaced in init before each test, and replacing it deletes the previous test's folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestRar::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(Dest()));
}

// Waits at most 30 seconds; a timeout or a crash returns -1, so neither can pass for any exit code
// a test expects.
int TestRar::RunRar(const QStringList& arguments)
{
    QProcess rar;
    rar.start(qEnvironmentVariable("FAX_BIN_DIR") + "/Rar", arguments);
    if (!rar.waitForFinished(30000) || rar.exitStatus() != QProcess::NormalExit)
        return -1;
    return rar.exitCode();
}

QByteArray TestRar::ReadFile(const QString& path) const
{
    QFile file(path);
    // A missing file reads as "<missing>" so a failed QCOMPARE shows that, not an empty array that
    // looks like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestRar::unpacksWithFolders()
{
    QVERIFY(ArchiveBuilder()
                .AddFile("Tessary", "client")
                .AddFile("plugins/imageformats/libqtiff.so", "plugin")
                .Write(ArchivePath()));
    QCOMPARE(RunRar({"x", "-o+", ArchivePath(), Dest()}), 0);
    QCOMPARE(ReadFile(Dest() + "Tessary"), QByteArray("client"));
    QCOMPARE(ReadFile(Dest() + "plugins/imageformats/libqtiff.so"), QByteArray("plugin"));
}

void TestRar::overwritesExistingFiles()
{
    QFile old(Dest() + "Tessary");
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Longer than the new content "new", so a write that did not truncate would leave trailing
    // bytes and fail the comparison below.
    old.write("an older and longer client");
    old.close();
    QVERIFY(ArchiveBuilder().AddFile("Tessary", "new").Write(ArchivePath()));
    QCOMPARE(RunRar({"x", "-o+", ArchivePath(), Dest()}), 0);
    QCOMPARE(ReadFile(Dest() + "Tessary"), QByteArray("new"));
}

void TestRar::refusesEntriesLeavingTheFolder_data()
{
    QTest::addColumn<QByteArray>("badName");
    QTest::addColumn<bool>("isLink");
    QTest::newRow("parent step") << QByteArray("../x") << false;
    QTest::newRow("parent step inside") << QByteArray("a/../../x") << false;
    QTest::newRow("windows parent step") << QByteArray("..\\x") << false;
    QTest::newRow("absolute") << QByteArray("/tmp/x") << false;
    // A symlink named x with target ../.., which from Dest points two folders up at the temporary
    // root.
    QTest::newRow("link out of the folder") << QByteArray("x") << true;
}

void TestRar::refusesEntriesLeavingTheFolder()
{
    QFETCH(QByteArray, badName);
    QFETCH(bool, isLink);
    ArchiveBuilder builder;
    // A harmless entry goes first, so the checks below can tell a whole-archive refusal from one
    // that stops only at the bad entry.
    builder.AddFile("good", "good");
    if (isLink)
        builder.AddSymlink(badName, "../..");
    else
        builder.AddFile(badName, "evil");
    QVERIFY(builder.Write(ArchivePath()));

    QVERIFY(RunRar({"x", "-o+", ArchivePath(), Dest()}) != 0);
    // Refused whole: not even the harmless entry before it is written.
    QCOMPARE(QDir(Dest()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Both ../x and a/../../x resolve from Dest to work/x; the root is where the link's target
    // lies.
    QVERIFY(!QFile::exists(m_root->path() + "/work/x"));
    QVERIFY(!QFile::exists(m_root->path() + "/x"));
}

void TestRar::reportsBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("not an archive") << QStringList{"x", "-o+", "NOT_AN_ARCHIVE", "DEST"} << 6;
    QTest::newRow("missing archive") << QStringList{"x", "-o+", "missing.zip", "DEST"} << 6;
    QTest::newRow("other command") << QStringList{"a", "-o+", "ARCHIVE", "DEST"} << 7;
    QTest::newRow("no destination") << QStringList{"x", "-o+", "ARCHIVE"} << 7;
}

void TestRar::reportsBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFile text(m_root->path() + "/plain.txt");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is plain text, not an archive\n");
    text.close();
    // A valid archive exists, so the rows naming ARCHIVE fail only through their command line, not
    // through a bad file.
    QVERIFY(ArchiveBuilder().AddFile("a", "a").Write(ArchivePath()));
    // NOT_AN_ARCHIVE must be replaced first: replaceInStrings matches substrings, and replacing
    // ARCHIVE first would turn NOT_AN_ARCHIVE into NOT_AN_ plus a path.
    arguments.replaceInStrings("NOT_AN_ARCHIVE", text.fileName());
    arguments.replaceInStrings("ARCHIVE", ArchivePath());
    arguments.replaceInStrings("DEST", Dest());
    QCOMPARE(RunRar(arguments), exitCode);
}

QTEST_GUILESS_MAIN(TestRar)
#include "TestRar.moc"
