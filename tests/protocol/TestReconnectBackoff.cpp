// How often a failing server is asked again, and what the log keeps of it.

#include "FakeClock.h"
#include "ReconnectBackoff.h"
#include "RepeatedFaultLog.h"

#include <QtTest>

#include <string>
#include <vector>

class TestReconnectBackoff : public QObject
{
    Q_OBJECT

private slots:
    void pausesGrowToAFewMinutes_data();
    void pausesGrowToAFewMinutes();
    void workingSessionStartsOver_data();
    void workingSessionStartsOver();
    void repeatedFaultIsWrittenWithItsCount();
};

void TestReconnectBackoff::pausesGrowToAFewMinutes_data()
{
    // The random part returned to the backoff is fixed per row. With 0.0 the pause doubles from
    // 3000 ms and is capped at 240000. With 1.0 every pause grows by a quarter: 3000 becomes 3750,
    // and the cap 240000 becomes 300000.
    QTest::addColumn<double>("jitter");
    QTest::addColumn<QList<int>>("pauses");
    QTest::newRow("no random part")
        << 0.0 << QList<int>{3000, 6000, 12000, 24000, 48000, 96000, 192000, 240000, 240000};
    QTest::newRow("the largest random part")
        << 1.0 << QList<int>{3750, 7500, 15000, 30000, 60000, 120000, 240000, 300000, 300000};
}

void TestReconnectBackoff::pausesGrowToAFewMinutes()
{
    QFETCH(double, jitter);
    QFETCH(QList<int>, pauses);
    ReconnectBackoff backoff([jitter] { return jitter; });
    QList<int> got;
    for (int i = 0; i < pauses.size(); ++i)
        got << backoff.Failed();
    QCOMPARE(got, pauses);
    // Each call to Failed counts one failure.
    QCOMPARE(backoff.Failures(), pauses.size());
}

void TestReconnectBackoff::workingSessionStartsOver_data()
{
    QTest::addColumn<int>("sessionSeconds");
    QTest::addColumn<int>("nextPause");
    // Three failures give 3000, 6000 and 12000 ms. A session held for at least 60 seconds brings
    // the next pause back to 3000. A shorter one lets the doubling go on to 24000.
    QTest::newRow("dropped after a minute: it worked") << 60 << 3000;
    QTest::newRow("dropped after an hour") << 3600 << 3000;
    QTest::newRow("dropped after 59 seconds: still failing") << 59 << 24000;
    QTest::newRow("dropped at once after the login") << 0 << 24000;
}

// A server that logs the client in and breaks the link soon after has not
// given a working session: only a session kept for a minute resets the pause.
void TestReconnectBackoff::workingSessionStartsOver()
{
    QFETCH(int, sessionSeconds);
    QFETCH(int, nextPause);
    FakeClock clock;
    ReconnectBackoff backoff([] { return 0.0; });
    for (int i = 0; i < 3; ++i)
        backoff.Failed();
    backoff.SessionStarted();
    // The session's length comes from advancing FakeClock, with no real wait.
    clock.AdvanceSeconds(sessionSeconds);
    QCOMPARE(backoff.Failed(), nextPause);
}

void TestReconnectBackoff::repeatedFaultIsWrittenWithItsCount()
{
    std::vector<std::string> lines;
    // Each written line goes to the vector through the callback.
    RepeatedFaultLog log([&lines](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 1234; ++i)
        log.Note("dropped: unreadable frame");
    log.Note("socket error 1");
    log.Note("socket error 1");
    log.Note("dropped: unreadable frame");
    // A repeated note is written the first time and again at 10, 100 and 1000 repeats. When a
    // different note breaks the run, the final count is written, e.g. 1234. A new run then starts
    // over, as the last note shows.
    const std::vector<std::string> expected = {
        "dropped: unreadable frame",
        "dropped: unreadable frame (10 times in a row)",
        "dropped: unreadable frame (100 times in a row)",
        "dropped: unreadable frame (1000 times in a row)",
        "dropped: unreadable frame (1234 times in a row)",
        "socket error 1",
        "socket error 1 (2 times in a row)",
        "dropped: unreadable frame",
    };
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(TestReconnectBackoff)
#include "TestReconnectBackoff.moc"
