// Runs side by side: every run once, all at the same time, the caller's
// thread among them, and the caller goes on only once all have ended.
#include "ParallelRuns.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TestParallelRuns : public QObject
{
    Q_OBJECT

private slots:
    void runsEachOnceAllAtOnce_data();
    void runsEachOnceAllAtOnce();
};

void TestParallelRuns::runsEachOnceAllAtOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("eight") << 8;
}

void TestParallelRuns::runsEachOnceAllAtOnce()
{
    QFETCH(int, count);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    std::vector<int> ran(size_t(count), 0);
    std::vector<bool> metAll(size_t(count), false);
    std::vector<std::thread::id> ranOn{size_t(count)};
    std::atomic<int> ended{0};
    ParallelRuns::Run(size_t(count),
                      [&](size_t index)
                      {
                          std::unique_lock<std::mutex> lock(mutex);
                          ++ran[index];
                          ranOn[index] = std::this_thread::get_id();
                          ++arrived;
                          changed.notify_all();
                          // Only runs that are all under way at once meet here;
                          // the bound only turns a missing one into a failure.
                          metAll[index] = changed.wait_for(lock, std::chrono::seconds(60),
                                                           [&] { return arrived == count; });
                          lock.unlock();
                          // The last to end is not the caller's own run.
                          if (index != 0)
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                          ++ended;
                      });
    QCOMPARE(ended.load(), count);
    QCOMPARE(ran, std::vector<int>(size_t(count), 1));
    QCOMPARE(metAll, std::vector<bool>(size_t(count), true));
    if (count > 0)
        QVERIFY(ranOn[0] == caller);
    for (int i = 1; i < count; ++i)
        QVERIFY(ranOn[size_t(i)] != caller);
}

QTEST_GUILESS_MAIN(TestParallelRuns)
#include "TestParallelRuns.moc"
