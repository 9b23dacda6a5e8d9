/*
 * Checks the file helpers that take GBK-encoded paths: whole-file read and write, append, length,
 * existence, writability, a once-only narrowing of a user folder to owner-only rights, reading a
 * first line or a file's time text, and creating folder chains. Each test gets a fresh
 * TempProgramFolder from init and drops it in cleanup. Paths handed to the helpers go through
 * Path, which converts them to GBK, while the checks on disk use the folder's own QString paths or
 * their UTF-8 bytes, so the two sides share no conversion. Tests whose refusals rest on permission
 * bits are skipped when run as root, since root passes those checks.
 */
#include "FileUtil.h"
#include "GbkCodec.h"
#include "TempProgramFolder.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

class TestFileUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void gbkPathIsUtf8OnDisk();
    void readWholeFile_data();
    void readWholeFile();
    void writeWholeFileReplacesContent();
    void writeWholeFileKeepsPermissions();
    void writeWholeFileFailures();
    void appendToFile();
    void fileLength();
    void folderIsNoFile();
    void writable();
    void placeWritable();
    void makePrivateOnce_data();
    void makePrivateOnce();
    void readFileLine_data();
    void readFileLine();
    void fileTimeTextAddsEightHoursWithoutCarry();
    void readOnlyFileHasNoTimeTextNorLine();
    void makeDirPath();

private:
    std::string Path(const QString& relative) const
    {
        // The helpers under test expect GBK paths, so every path handed to them is converted here.
        return GbkCodec::PathToGbk(m_folder->FilePath(relative));
    }
    static bool RunningAsRoot() { return geteuid() == 0; }
    int ModeOf(const QString& relative) const
    {
        struct stat status;
        // lstat reports the entry itself rather than a link's target, and any failure gives -1, a
        // value no mode can take.
        if (lstat(m_folder->FilePath(relative).toUtf8().constData(), &status) != 0)
            return -1;
        // The set-ID and sticky bits are kept along with the rights, so a comparison with 0700
        // fails on any extra bit.
        return int(status.st_mode & 07777);
    }
    bool SetMode(const QString& relative, int mode) const
    {
        return chmod(m_folder->FilePath(relative).toUtf8().constData(), mode_t(mode)) == 0;
    }

    std::unique_ptr<TempProgramFolder> m_folder;
};

void TestFileUtil::init()
{
    // QtTest calls init before each test function and cleanup after it, so no test sees another
    // test's files.
    m_folder = std::make_unique<TempProgramFolder>();
    QVERIFY(m_folder->IsValid());
}

void TestFileUtil::cleanup()
{
    m_folder.reset();
}

void TestFileUtil::gbkPathIsUtf8OnDisk()
{
    // "传真.txt" in GBK: the file system must see the UTF-8 name.
    const std::string gbkName = QByteArray::fromHex("b4abd5e62e747874").toStdString();
    const std::string path = m_folder->AppDir() + gbkName;
    QVERIFY(WriteWholeFile(path, "fax", 3));
    QVERIFY(QFile::exists(m_folder->FilePath(QStringLiteral("传真.txt"))));
    QVERIFY(FileExists(path));
    std::string content;
    QVERIFY(ReadWholeFile(content, path));
    QCOMPARE(content, std::string("fax"));
}

void TestFileUtil::readWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("text") << QByteArray("line 1\r\nline 2") << QByteArray("line 1\r\nline 2");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Content after a zero byte is not returned, even though the file holds all seven bytes.
    QTest::newRow("stops at zero byte") << QByteArray("abc\0def", 7) << QByteArray("abc");
    const QByteArray big(3000000, 'x');
    // 3000000 bytes on disk yield exactly the first 1048576, and the read still reports success.
    QTest::newRow("at most 1 MiB") << big << big.left(1048576);
}

void TestFileUtil::readWholeFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QVERIFY(m_folder->WriteFile("in.txt", content));
    // The string starts out non-empty to show that the read replaces its content rather than
    // appending to it.
    std::string out = "old";
    QVERIFY(::ReadWholeFile(out, Path("in.txt")));
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

void TestFileUtil::writeWholeFileReplacesContent()
{
    QVERIFY(m_folder->WriteFile("out.bin", "a much longer old content"));
    const std::string data("new\0data", 8);
    // Binary data with an embedded zero is written in full when len covers it.
    QVERIFY(WriteWholeFile(Path("out.bin"), data, 8));
    QCOMPARE(m_folder->ReadFile("out.bin"), QByteArray("new\0data", 8));
    // Only the first len bytes, and never more than the data holds.
    QVERIFY(WriteWholeFile(Path("out.bin"), data, 3));
    QCOMPARE(m_folder->ReadFile("out.bin"), QByteArray("new"));
    QVERIFY(WriteWholeFile(Path("out.bin"), "ab", 1000));
    QCOMPARE(m_folder->ReadFile("out.bin"), QByteArray("ab"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_folder->Path()).entryList(QDir::Files), QStringList{"out.bin"});
}

void TestFileUtil::writeWholeFileKeepsPermissions()
{
    QVERIFY(m_folder->WriteFile("secret.xml", "old"));
    const QByteArray native = m_folder->FilePath("secret.xml").toUtf8();
    // A file that is 0600 before the rewrite must still be 0600 after it, so the replacement keeps
    // the old file's rights.
    QCOMPARE(chmod(native.constData(), 0600), 0);
    QVERIFY(WriteWholeFile(Path("secret.xml"), "new", 3));
    struct stat status;
    QCOMPARE(stat(native.constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 0777), 0600);
}

void TestFileUtil::writeWholeFileFailures()
{
    QVERIFY(!WriteWholeFile("", "x", 1));
    QVERIFY(!WriteWholeFile(Path("no-such-folder/out.txt"), "x", 1));
    // A negative length fails and, as the next check shows, creates no file.
    QVERIFY(!WriteWholeFile(Path("out.txt"), "x", -1));
    QVERIFY(!QFile::exists(m_folder->FilePath("out.txt")));
}

void TestFileUtil::appendToFile()
{
    QVERIFY(AppendToFile(Path("log.txt"), "one\r\n", 5));
    // The first call creates the file, and the second adds to its end.
    QVERIFY(AppendToFile(Path("log.txt"), "two\r\n", 5));
    QCOMPARE(m_folder->ReadFile("log.txt"), QByteArray("one\r\ntwo\r\n"));
    QVERIFY(!AppendToFile("", "x", 1));
    QVERIFY(!AppendToFile(Path("no-such-folder/log.txt"), "x", 1));
    QVERIFY(!AppendToFile(Path("log.txt"), "x", -1));
}

void TestFileUtil::fileLength()
{
    QVERIFY(m_folder->WriteFile("five.txt", "12345"));
    QCOMPARE(GetFileLength(Path("five.txt")), int64_t(5));
    // A missing file gives -1; the 3 GiB case needs a 64-bit result, since a 32-bit int cannot
    // hold that size.
    QCOMPARE(GetFileLength(Path("missing.txt")), int64_t(-1));
    // Beyond 2 GiB the size is still right (a sparse file takes no room).
    QFile big(m_folder->FilePath("big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(3LL * 1024 * 1024 * 1024));
    big.close();
    QCOMPARE(GetFileLength(Path("big.bin")), int64_t(3LL * 1024 * 1024 * 1024));
}

void TestFileUtil::folderIsNoFile()
{
    QVERIFY(QDir(m_folder->Path()).mkdir("sub"));
    // A folder counts as a file for neither FileExists nor ReadWholeFile.
    QVERIFY(!FileExists(Path("sub")));
    std::string out;
    QVERIFY(!::ReadWholeFile(out, Path("sub")));
    QVERIFY(!FileExists(Path("missing.txt")));
}

void TestFileUtil::writable()
{
    // A file that does not exist yet counts as writable, and checking an existing file leaves its
    // content unchanged.
    QVERIFY(IsFileWritable(Path("missing.txt")));
    QVERIFY(m_folder->WriteFile("mine.txt", "x"));
    QVERIFY(IsFileWritable(Path("mine.txt")));
    QCOMPARE(m_folder->ReadFile("mine.txt"), QByteArray("x"));
    // Linux refuses to write a running program's file too, so the updater
    // still waits for a program to end before it replaces it.
    QVERIFY(!IsFileWritable(GbkCodec::PathToGbk(QCoreApplication::applicationFilePath())));
    if (RunningAsRoot())
        QSKIP("the administrator may write read-only files");
    QVERIFY(QFile::setPermissions(m_folder->FilePath("mine.txt"), QFile::ReadOwner));
    QVERIFY(!IsFileWritable(Path("mine.txt")));
}

// Decided by the rights alone, also for folders, and without opening the
// file (a database open in the process is checked this way).
void TestFileUtil::placeWritable()
{
    QVERIFY(IsPlaceWritable(Path("missing.db")));
    QVERIFY(m_folder->WriteFile("mine.db", "x"));
    QVERIFY(IsPlaceWritable(Path("mine.db")));
    QVERIFY(QDir(m_folder->Path()).mkdir("box"));
    QVERIFY(IsPlaceWritable(Path("box/")));
    if (RunningAsRoot())
        QSKIP("the administrator may write read-only files and folders");
    QVERIFY(SetMode("mine.db", 0400));
    QVERIFY(SetMode("box", 0500));
    QVERIFY(!IsPlaceWritable(Path("mine.db")));
    QVERIFY(!IsPlaceWritable(Path("box/")));
    // Restores the write right on box, since under POSIX rules no entry can be removed from a 0500
    // folder and the tree could not be deleted.
    QVERIFY(SetMode("box", 0700));
}

// A folder still open to others is walked and narrowed whole, its own mode
// last (so a walk cut short is done again); one that is the owner's alone
// already is not walked again: the file left open inside it shows that.
void TestFileUtil::makePrivateOnce_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("innerMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("fileAfter");
    QTest::newRow("left open by an older version") << 0755 << 0755 << 0644 << 0600;
    QTest::newRow("walk cut short") << 0755 << 0700 << 0644 << 0600;
    QTest::newRow("closed to its owner too") << 0000 << 0755 << 0644 << 0600;
    QTest::newRow("narrowed before") << 0700 << 0755 << 0644 << 0644;
}

void TestFileUtil::makePrivateOnce()
{
    QFETCH(int, folderMode);
    QFETCH(int, innerMode);
    QFETCH(int, fileMode);
    QFETCH(int, fileAfter);
    QVERIFY(m_folder->WriteFile("users/bob/ModemFile/1.tif", "II*"));
    QVERIFY(m_folder->WriteFile("users/bob/Data/user.xml", "<Root/>"));
    // Modes are set from the inside out, because once users/bob is 0000 the paths inside it can no
    // longer be reached to change them.
    QVERIFY(SetMode("users/bob/ModemFile/1.tif", fileMode));
    QVERIFY(SetMode("users/bob/ModemFile", innerMode));
    QVERIFY(SetMode("users/bob", folderMode));
    QVERIFY(MakePrivateOnce(Path("users/bob/")));
    // The folder itself ends at 0700 in every row, whether or not it was walked.
    QCOMPARE(ModeOf("users/bob"), 0700);
    QCOMPARE(ModeOf("users/bob/ModemFile/1.tif"), fileAfter);
    // Only walked rows reach inside; in the narrowed-before row, the file still at 0644 shows that
    // nothing inside was touched.
    if (fileAfter == 0600)
    {
        QCOMPARE(ModeOf("users/bob/ModemFile"), 0700);
        QCOMPARE(ModeOf("users/bob/Data/user.xml"), 0600);
    }
}

void TestFileUtil::readFileLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("first of several") << QByteArray("10.0.0.1\nsecond\n") << QByteArray("10.0.0.1");
    // Only the line feed ends the line, so a carriage return before it is kept.
    QTest::newRow("carriage return stays")
        << QByteArray("10.0.0.1\r\nx") << QByteArray("10.0.0.1\r");
    QTest::newRow("no line feed") << QByteArray("10.0.0.1") << QByteArray("10.0.0.1");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
}

void TestFileUtil::readFileLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, line);
    QVERIFY(m_folder->WriteFile("ip.txt", content));
    QCOMPARE(QByteArray::fromStdString(ReadFileLine(Path("ip.txt"))), line);
    QCOMPARE(ReadFileLine(Path("missing.txt")), std::string());
}

void TestFileUtil::fileTimeTextAddsEightHoursWithoutCarry()
{
    QVERIFY(m_folder->WriteFile("a.doc", "x"));
    // Last written 2013-05-07 17:04:09 UTC.
    const struct utimbuf times = {1367946249, 1367946249};
    QCOMPARE(utime(m_folder->FilePath("a.doc").toUtf8().constData(), &times), 0);
    // 17:04:09 UTC plus eight hours gives 25:04:09 with the day left at 7, and the month and day
    // have no leading zero.
    QCOMPARE(GetFileTimeText(Path("a.doc")), std::string("2013-5-7 25:04:09"));
    QCOMPARE(GetFileTimeText(Path("missing.doc")), std::string());
}

void TestFileUtil::readOnlyFileHasNoTimeTextNorLine()
{
    if (RunningAsRoot())
        QSKIP("the administrator may write read-only files");
    QVERIFY(m_folder->WriteFile("ro.txt", "line\n"));
    QVERIFY(QFile::setPermissions(m_folder->FilePath("ro.txt"), QFile::ReadOwner));
    // Although the file is readable, both helpers give an empty string once its write right is
    // gone.
    QCOMPARE(GetFileTimeText(Path("ro.txt")), std::string());
    QCOMPARE(ReadFileLine(Path("ro.txt")), std::string());
}

void TestFileUtil::makeDirPath()
{
    // Every missing folder along the way is created.
    QVERIFY(MakeDirPath(Path("a/b/c/")));
    QVERIFY(QFileInfo(m_folder->FilePath("a/b/c")).isDir());
    // The last piece of a path without a trailing '/' is a file name.
    QVERIFY(MakeDirPath(Path("x/y/file.txt")));
    QVERIFY(QFileInfo(m_folder->FilePath("x/y")).isDir());
    // The file-name piece is not created as anything.
    QVERIFY(!QFileInfo::exists(m_folder->FilePath("x/y/file.txt")));
}

QTEST_GUILESS_MAIN(TestFileUtil)
#include "TestFileUtil.moc"
