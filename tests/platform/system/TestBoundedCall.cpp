// A call that cannot be interrupted, waited for up to a bound: one that ends
// in time is waited for, one that outlasts the bound is left to end on its
// own with what it holds.
#include "BoundedCall.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::atomic<bool> finished{false};

    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
};
} // namespace

class TestBoundedCall : public QObject
{
    Q_OBJECT

private slots:
    void waitsUpToItsBound_data();
    void waitsUpToItsBound();
};

void TestBoundedCall::waitsUpToItsBound_data()
{
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("ended");
    // A generous bound: the call ends at once, and so does the wait.
    QTest::newRow("ends in time") << true << 60000 << true;
    // Its gate opens only after the wait: it cannot end within the bound.
    QTest::newRow("outlasts the bound") << false << 50 << false;
}

void TestBoundedCall::waitsUpToItsBound()
{
    QFETCH(bool, openBefore);
    QFETCH(int, boundMs);
    QFETCH(bool, ended);
    auto gate = std::make_shared<Gate>();
    if (openBefore)
        gate->Open();
    const bool returned = BoundedCall::Run(
        [gate]
        {
            gate->Pass();
            gate->finished = true;
        },
        std::chrono::milliseconds(boundMs));
    QCOMPARE(returned, ended);
    QCOMPARE(gate->finished.load(), ended);
    gate->Open();
    QTRY_VERIFY(gate->finished);
}

QTEST_GUILESS_MAIN(TestBoundedCall)
#include "TestBoundedCall.moc"
