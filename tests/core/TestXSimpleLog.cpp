/*
 * Checks XSimpleLog, a file logger, using a fake clock and a throwaway program folder. Each test
 * gets a fresh folder containing a Data subfolder and a clock set to one moment. It writes through
 * Write (printf-style) or WriteLine (literal text) and then reads the file back. Together the
 * tests pin down the "[YYYY-MM-DD hh:mm:ss] text\r\n" line layout, the 2047-byte text cap,
 * owner-only permissions, numbered rollover once a file reaches kMaxFileSize, the fifty-name limit
 * on searching for room, and the default file in the program folder.
 */
#include "FakeClock.h"
#include "GbkCodec.h"
#include "TempProgramFolder.h"
#include "XSimpleLog.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>

class TestXSimpleLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lineHasTimeStampAndCrLf();
    void textIsNotFormattedTwice();
    void overlongFormatIsRefused();
    void longTextIsCut();
    void rolledName_data();
    void rolledName();
    void rollsOverAtFourMiB_data();
    void rollsOverAtFourMiB();
    void restartWalksUpToAFileWithRoom();
    void rollOverGivesUpAfterFiftyNames();
    void missingFolderLosesTheLineOnly();
    void defaultFileInProgramFolder();

private:
    std::string Path(const QString& relative) const
    {
        // Joins the two parts without adding a separator, so AppDir must already end in one;
        // XSimpleLog takes std::string paths, hence the conversion.
        return m_folder->AppDir() + relative.toStdString();
    }
    void MakeFileOfSize(const QString& relative, qint64 size) const;

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<FakeClock> m_clock;
};

void TestXSimpleLog::initTestCase()
{
    // A POSIX TZ of UTC+8 with no daylight saving makes the expected stamps hold on any host;
    // tzset makes the C library reread it before any log writes.
    qputenv("TZ", "CST-8");
    tzset();
}

void TestXSimpleLog::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    // The log does not create folders (see missingFolderLosesTheLineOnly), so Data must exist
    // before a test writes Data/Run.txt.
    QVERIFY(QDir(m_folder->Path()).mkpath("Data"));
    // 2013-05-07 14:03:22 in China.
    m_clock = std::make_unique<FakeClock>(1367906602000LL);
}

void TestXSimpleLog::cleanup()
{
    // Dropped after every test so the next one starts with no files and the clock back at its
    // first time.
    m_clock.reset();
    m_folder.reset();
}

void TestXSimpleLog::MakeFileOfSize(const QString& relative, qint64 size) const
{
    QFile file(m_folder->FilePath(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size)); // sparse: takes no room
}

void TestXSimpleLog::lineHasTimeStampAndCrLf()
{
    XSimpleLog log(Path("Data/Run.txt"));
    QVERIFY(!QFile::exists(m_folder->FilePath("Data/Run.txt"))); // opened at the first line
    // 任务池已满 in GBK.
    QVERIFY(log.Write(0, "%s", QByteArray::fromHex("c8ceced1b3d8d2d1c2fa").constData()));
    // Moves the clock so the second stamp differs, showing that each line reads the time when it
    // is written.
    m_clock->AdvanceSeconds(1);
    QVERIFY(log.Write(2, "task %d", 7));
    // On disk in UTF-8, as a terminal shows it.
    const QByteArray gbk = QByteArray::fromHex("c8ceced1b3d8d2d1c2fa");
    QCOMPARE(m_folder->ReadFile("Data/Run.txt"),
             "[2013-05-07 14:03:22] " + GbkCodec::ToUnicode(gbk.toStdString()).toUtf8() +
                 "\r\n"
                 "[2013-05-07 14:03:23] task 7\r\n");
    // It tells the account's balance: no one else may read it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Keeps only the group and other bits; any one of them set would make the result non-empty.
    QCOMPARE(QFile::permissions(m_folder->FilePath("Data/Run.txt")) & others,
             QFileDevice::Permissions());
}

void TestXSimpleLog::textIsNotFormattedTwice()
{
    XSimpleLog log(Path("Data/Run.txt"));
    // Text with % sequences must come out unchanged; run through printf-style formatting, it would
    // read arguments that were never passed.
    log.WriteLine("100%s %d done");
    QVERIFY(m_folder->ReadFile("Data/Run.txt").endsWith("] 100%s %d done\r\n"));
}

void TestXSimpleLog::overlongFormatIsRefused()
{
    XSimpleLog log(Path("Data/Run.txt"));
    // 2049 characters is more than Write accepts as a format; it returns false, and since no line
    // was written, the file is never created.
    const std::string format(2049, 'x');
    QVERIFY(!log.Write(0, format.c_str(), 0));
    QVERIFY(!QFile::exists(m_folder->FilePath("Data/Run.txt")));
}

void TestXSimpleLog::longTextIsCut()
{
    XSimpleLog log(Path("Data/Run.txt"));
    const std::string text(5000, 'y');
    QVERIFY(log.Write(0, "%s", text.c_str()));
    const QByteArray written = m_folder->ReadFile("Data/Run.txt");
    // 5000 characters are expanded but only the first 2047 are kept, and the stamp and CRLF still
    // follow, so the cut applies to the text alone and Write still succeeds.
    QCOMPARE(written, "[2013-05-07 14:03:22] " + QByteArray(2047, 'y') + "\r\n");
}

void TestXSimpleLog::rolledName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("rolled");
    // The number goes before the last dot of the file name only: a dot in a folder (fax.d) or the
    // leading dot of a hidden file (.run) is not an extension, and with two dots only the last
    // counts.
    QTest::newRow("text file") << "/opt/fax/Data/Run.txt" << 1 << "/opt/fax/Data/Run1.txt";
    QTest::newRow("log file") << "/opt/fax/XSimpleLog.log" << 2 << "/opt/fax/XSimpleLog2.log";
    QTest::newRow("no extension") << "/opt/fax/Data/Run" << 3 << "/opt/fax/Data/Run3";
    QTest::newRow("dot in a folder only") << "/opt/fax.d/Run" << 1 << "/opt/fax.d/Run1";
    QTest::newRow("hidden file") << "/opt/.run" << 1 << "/opt/.run1";
    QTest::newRow("two dots") << "/opt/run.old.txt" << 12 << "/opt/run.old12.txt";
}

void TestXSimpleLog::rolledName()
{
    QFETCH(QString, path);
    QFETCH(int, n);
    QFETCH(QString, rolled);
    QCOMPARE(QString::fromStdString(XSimpleLog::RolledName(path.toStdString(), n)), rolled);
}

void TestXSimpleLog::rollsOverAtFourMiB_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rolls");
    // 4194303 is one byte short of kMaxFileSize; the size is checked before writing, so the
    // 28-byte line still goes into Run.txt and takes it past the limit, and only the next line
    // rolls over to Run1.txt.
    QTest::newRow("one byte of room") << qint64(4194303) << false;
    QTest::newRow("full") << qint64(4194304) << true;
    QTest::newRow("over full") << qint64(5000000) << true;
}

void TestXSimpleLog::rollsOverAtFourMiB()
{
    QFETCH(qint64, size);
    QFETCH(bool, rolls);
    MakeFileOfSize("Data/Run.txt", size);
    XSimpleLog log(Path("Data/Run.txt"));
    log.WriteLine("next");
    const QByteArray line("[2013-05-07 14:03:22] next\r\n");
    const QFileInfo base(m_folder->FilePath("Data/Run.txt"));
    // The full file keeps its name and its content.
    QCOMPARE(base.size(), rolls ? size : size + line.size());
    QCOMPARE(m_folder->ReadFile("Data/Run1.txt"), rolls ? line : QByteArray());
    // Every further line goes on in the numbered file.
    log.WriteLine("next");
    QCOMPARE(m_folder->ReadFile("Data/Run1.txt"), rolls ? line + line : line);
}

void TestXSimpleLog::restartWalksUpToAFileWithRoom()
{
    // Run.txt and Run1.txt are full and Run2.txt has room, so a fresh log must skip both and
    // append to Run2.txt, keeping its earlier content.
    MakeFileOfSize("Data/Run.txt", XSimpleLog::kMaxFileSize);
    MakeFileOfSize("Data/Run1.txt", XSimpleLog::kMaxFileSize);
    QVERIFY(m_folder->WriteFile("Data/Run2.txt", "earlier\r\n"));
    {
        XSimpleLog log(Path("Data/Run.txt"));
        log.WriteLine("after restart");
    }
    QCOMPARE(m_folder->ReadFile("Data/Run2.txt"),
             QByteArray("earlier\r\n[2013-05-07 14:03:22] after restart\r\n"));
    QCOMPARE(QFileInfo(m_folder->FilePath("Data/Run.txt")).size(), XSimpleLog::kMaxFileSize);
    QCOMPARE(QFileInfo(m_folder->FilePath("Data/Run1.txt")).size(), XSimpleLog::kMaxFileSize);
}

void TestXSimpleLog::rollOverGivesUpAfterFiftyNames()
{
    // Every name full: one line tries at most fifty further names and is
    // written to the last one rather than lost or looped on.
    MakeFileOfSize("Data/Run.txt", XSimpleLog::kMaxFileSize);
    for (int n = 1; n <= 60; ++n)
        MakeFileOfSize(QString("Data/Run%1.txt").arg(n), XSimpleLog::kMaxFileSize);
    XSimpleLog log(Path("Data/Run.txt"));
    log.WriteLine("line");
    // Fifty names after Run.txt are Run1 to Run50, so the line lands in Run50.txt past its limit
    // and Run51.txt is never touched.
    QCOMPARE(QFileInfo(m_folder->FilePath("Data/Run50.txt")).size(),
             XSimpleLog::kMaxFileSize + qint64(strlen("[2013-05-07 14:03:22] line\r\n")));
    QCOMPARE(QFileInfo(m_folder->FilePath("Data/Run51.txt")).size(), XSimpleLog::kMaxFileSize);
}

void TestXSimpleLog::missingFolderLosesTheLineOnly()
{
    XSimpleLog log(Path("Later/Run.txt"));
    // Write still returns true when the file cannot be opened; the line is dropped and the open is
    // tried again on the next Write.
    QVERIFY(log.Write(0, "lost"));
    QVERIFY(QDir(m_folder->Path()).mkpath("Later"));
    QVERIFY(log.Write(0, "kept"));
    QCOMPARE(m_folder->ReadFile("Later/Run.txt"), QByteArray("[2013-05-07 14:03:22] kept\r\n"));
}

void TestXSimpleLog::defaultFileInProgramFolder()
{
    // With no path the log uses XSimpleLog.log in the program folder; making it full shows that
    // the default name rolls over to XSimpleLog1.log the same way.
    MakeFileOfSize("XSimpleLog.log", XSimpleLog::kMaxFileSize);
    XSimpleLog log;
    log.WriteLine("first");
    QCOMPARE(QFileInfo(m_folder->FilePath("XSimpleLog.log")).size(), XSimpleLog::kMaxFileSize);
    QCOMPARE(m_folder->ReadFile("XSimpleLog1.log"), QByteArray("[2013-05-07 14:03:22] first\r\n"));
}

QTEST_GUILESS_MAIN(TestXSimpleLog)
#include "TestXSimpleLog.moc"
