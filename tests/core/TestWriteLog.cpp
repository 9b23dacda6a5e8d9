/*
 * Checks WriteLog, which formats a line into the run log of the installed log host and, for levels
 * 1 and 2, also sends a marker to the debugger output and the text to the host's feedback.
 * LogFixture installs a FakeLogHost and a recorder for the debugger output and removes both when
 * it ends, and init gives each test a fresh program folder with a Data directory holding Run.txt.
 * A test with two threads checks that the shared lock keeps every line and every report whole
 * across a file roll-over. The last tests cover DebugTimeMark and OutputDebugText, which with no
 * sink writes to standard error only under FAX_DEBUG.
 */
#include "DebugOutput.h"
#include "FakeClock.h"
#include "GbkCodec.h"
#include "LogHost.h"
#include "TempProgramFolder.h"
#include "WriteLog.h"
#include "XSimpleLog.h"

#include <QTemporaryFile>
#include <QtTest>
#include <unistd.h>

#include <set>
#include <thread>

namespace
{
// Stands in for the hub. Like the real feedback file, its queue is read,
// changed and written back with no lock of its own: the log's lock must
// cover the report, or reports from two threads overwrite each other.
class FakeLogHost : public ILogHost
{
public:
    explicit FakeLogHost(XSimpleLog* log) : m_log(log) {}
    XSimpleLog* GetLog() override { return m_log; }
    void AddFeedback(const std::string& text) override
    {
        // Copying, yielding and writing back widens the window in which an unlocked second caller
        // would lose a report, so the report count in the two-thread test catches any gap in the
        // lock.
        std::vector<std::string> queue = feedback;
        std::this_thread::yield();
        queue.push_back(text);
        feedback = std::move(queue);
    }

    std::vector<std::string> feedback;

private:
    XSimpleLog* m_log;
};

// Installs a host and a debugger-output recorder for one test.
class LogFixture
{
public:
    // The host only keeps the log's address; both are members, so they live exactly as long as the
    // fixture.
    explicit LogFixture(const std::string& path) : log(path), host(&log)
    {
        SetLogHost(&host);
        SetDebugOutputSink([this](const std::string& text) { debugOutput.push_back(text); });
    }
    // Clearing the global host and sink keeps later code from reaching this fixture's members
    // after they are destroyed.
    ~LogFixture()
    {
        SetLogHost(nullptr);
        SetDebugOutputSink(nullptr);
    }

    XSimpleLog log;
    FakeLogHost host;
    std::vector<std::string> debugOutput;
};

// Splits on line feeds and drops the empty piece after a final one, so "a\r\nb\r\n" gives two
// lines that still end in "\r".
QList<QByteArray> Lines(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

class TestWriteLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void levels_data();
    void levels();
    void percentInTextStaysAsIs();
    void withoutHubNothingHappens();
    void twoThreadsKeepEveryLineWhole();
    void timeMarkReportsSeconds();
    void standardErrorOnlyUnderTheDebugSwitch_data();
    void standardErrorOnlyUnderTheDebugSwitch();

private:
    std::string RunLog() const { return m_folder->AppDir() + "Data/Run.txt"; }

    std::unique_ptr<TempProgramFolder> m_folder;
};

void TestWriteLog::init()
{
    // Each test gets a new folder, so a run log left by one test never shows in the next; cleanup
    // removes it.
    m_folder = std::make_unique<TempProgramFolder>();
    QVERIFY(QDir(m_folder->Path()).mkpath("Data"));
}

void TestWriteLog::cleanup()
{
    m_folder.reset();
}

void TestWriteLog::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("reported");
    QTest::newRow("information") << 0 << false;
    QTest::newRow("warning") << 1 << true;
    QTest::newRow("error") << 2 << true;
    // Level 3 is still written to the file but sends neither marker nor report.
    QTest::newRow("unknown level") << 3 << false;
}

void TestWriteLog::levels()
{
    QFETCH(int, level);
    QFETCH(bool, reported);
    LogFixture fixture(RunLog());
    WriteLog(level, "task %d timed out", 12);
    QCOMPARE(Lines(m_folder->ReadFile("Data/Run.txt")).size(), 1);
    // The arguments are applied, and the line ends in "\r\n" after the "]" of its time stamp.
    QVERIFY(m_folder->ReadFile("Data/Run.txt").endsWith("] task 12 timed out\r\n"));
    const std::vector<std::string> noText;
    // The marker alone goes to the debugger output, never the text.
    const std::vector<std::string> marker{
        QByteArray::fromHex("a1f4a1f4a1f4a1f4a1f4").toStdString()};
    QCOMPARE(fixture.debugOutput, reported ? marker : noText);
    const std::vector<std::string> report{"task 12 timed out"};
    QCOMPARE(fixture.host.feedback, reported ? report : noText);
}

void TestWriteLog::percentInTextStaysAsIs()
{
    LogFixture fixture(RunLog());
    // The report carries the finished text, so "%s" and "%d" inside an argument are not expanded a
    // second time.
    WriteLog(1, "%s", "100%s %d");
    QVERIFY(m_folder->ReadFile("Data/Run.txt").endsWith("] 100%s %d\r\n"));
    QCOMPARE(fixture.host.feedback, std::vector<std::string>{"100%s %d"});
}

void TestWriteLog::withoutHubNothingHappens()
{
    std::vector<std::string> debugOutput;
    SetDebugOutputSink([&](const std::string& text) { debugOutput.push_back(text); });
    WriteLog(2, "before the hub");
    SetDebugOutputSink(nullptr);
    QVERIFY(debugOutput.empty());
    // With no host installed even an error writes no file and sends nothing to the debugger
    // output.
    QVERIFY(!QFile::exists(m_folder->FilePath("Data/Run.txt")));
}

void TestWriteLog::twoThreadsKeepEveryLineWhole()
{
    // The base file is nearly full, so the roll-over happens while both
    // threads write.
    constexpr qint64 kStart = XSimpleLog::kMaxFileSize - 20000;
    {
        QFile base(m_folder->FilePath("Data/Run.txt"));
        QVERIFY(base.open(QIODevice::WriteOnly));
        // Resizing fills the file with zero bytes up to kStart; those bytes are skipped again when
        // the file is read back.
        QVERIFY(base.resize(kStart));
    }
    constexpr int kLines = 3000;
    const std::string padding(120, '.');
    {
        LogFixture fixture(RunLog());
        // The GUI thread and the modem thread: one logs through WriteLog only,
        // the other also writes to the log directly.
        auto writer = [&](int thread)
        {
            for (int n = 0; n < kLines; ++n)
            {
                if (thread == 1 && n % 3 == 0)
                    fixture.log.Write(0, "thread %d line %d %s", thread, n, padding.c_str());
                else
                    WriteLog(n % 10 == 0 ? 1 : 0, "thread %d line %d %s", thread, n,
                             padding.c_str());
            }
        };
        std::thread modem(writer, 1);
        writer(0);
        modem.join();

        // Lines 0, 10, 20... are warnings; thread 1 writes line 0, 30, 60...
        // directly, so those leave no report.
        const size_t reports = size_t(kLines / 10) + size_t(kLines / 10 - kLines / 30);
        QCOMPARE(fixture.host.feedback.size(), reports);
        QCOMPARE(fixture.debugOutput.size(), reports);
        for (const std::string& text : fixture.host.feedback)
            QVERIFY2(QByteArray::fromStdString(text).endsWith(padding.c_str()), text.c_str());
    }

    // Each line is some 160 bytes, so 6000 lines far exceed the 20000 bytes left, forcing one
    // roll-over into Run1.txt but not a second one into Run2.txt.
    QByteArray content = m_folder->ReadFile("Data/Run.txt").mid(int(kStart));
    QVERIFY(QFile::exists(m_folder->FilePath("Data/Run1.txt")));
    QVERIFY(!QFile::exists(m_folder->FilePath("Data/Run2.txt")));
    content += m_folder->ReadFile("Data/Run1.txt");

    // A line fits only if it is complete: time stamp, thread, line number, all 120 dots and the
    // carriage return, so any line cut or mixed with another fails.
    const QRegularExpression whole(QStringLiteral(
        "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] thread ([01]) line (\\d+) \\.{120}\\r$"));
    std::set<std::pair<int, int>> seen;
    for (const QByteArray& line : Lines(content))
    {
        const QRegularExpressionMatch match = whole.match(QString::fromLatin1(line));
        QVERIFY2(match.hasMatch(), line.constData());
        // insert fails on a second copy of the same thread and line, and the size check below then
        // proves none of the 6000 lines went missing.
        QVERIFY(seen.insert({match.captured(1).toInt(), match.captured(2).toInt()}).second);
    }
    QCOMPARE(int(seen.size()), 2 * kLines);
}

void TestWriteLog::timeMarkReportsSeconds()
{
    std::vector<std::string> debugOutput;
    SetDebugOutputSink([&](const std::string& text) { debugOutput.push_back(text); });
    // With false nothing is sent; with true exactly one line is.
    DebugTimeMark(false, "import");
    QVERIFY(debugOutput.empty());
    DebugTimeMark(true, "import");
    SetDebugOutputSink(nullptr);
    QCOMPARE(debugOutput.size(), size_t(1));
    // The text comes out in GBK and is turned into Unicode before matching; the time difference
    // has six digits after the point.
    const QString text = GbkCodec::ToUnicode(debugOutput.front());
    QVERIFY2(QRegularExpression(QStringLiteral("^⊕import: 时差\\(\\d+\\.\\d{6}\\)\\n$"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
}

void TestWriteLog::standardErrorOnlyUnderTheDebugSwitch_data()
{
    QTest::addColumn<QByteArray>("value"); // of FAX_DEBUG; empty: not set
    QTest::addColumn<bool>("printed");
    QTest::newRow("normal run") << QByteArray() << false;
    QTest::newRow("switch off") << QByteArray("0") << false;
    QTest::newRow("switch on") << QByteArray("1") << true;
}

// Without a sink the text reaches the standard error stream, in UTF-8,
// only under the debug switch: a normal run prints nothing there.
void TestWriteLog::standardErrorOnlyUnderTheDebugSwitch()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, printed);
    // An empty value means the variable is removed, so the "normal run" row has no FAX_DEBUG at
    // all.
    if (value.isEmpty())
        qunsetenv("FAX_DEBUG");
    else
        qputenv("FAX_DEBUG", value);
    QTemporaryFile captured;
    QVERIFY(captured.open());
    // Flushing before redirecting keeps earlier buffered output out of the captured file.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    // Standard error now points at the temporary file, and the saved copy restores it afterwards.
    QVERIFY(dup2(captured.handle(), STDERR_FILENO) >= 0);
    OutputDebugText(GbkCodec::FromUnicode(QStringLiteral("添加 成功\n")));
    // Flushed while still redirected, so all of the text lands in the file before standard error
    // is restored.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Removed again so the switch cannot affect any later test.
    qunsetenv("FAX_DEBUG");
    captured.seek(0);
    // The text goes in as GBK and must come out as UTF-8, or not at all when the switch is off.
    QCOMPARE(captured.readAll(), printed ? QStringLiteral("添加 成功\n").toUtf8() : QByteArray());
}

QTEST_GUILESS_MAIN(TestWriteLog)
#include "TestWriteLog.moc"
