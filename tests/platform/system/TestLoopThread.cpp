// A loop on a thread of its own: the stop reaches it in every kind of wait,
// the owner's end waits for it, a bounded end gives up on one that does not
// stop, and a released loop runs on without its owner.
#include "LoopThread.h"

#include <QFile>
#include <QtTest>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
using std::chrono::milliseconds;

// Long enough that a loop ends early only through its stop; the test fails,
// rather than hangs, where the stop does not reach it.
constexpr milliseconds kLong(60000);

enum class Wait
{
    Sleep,       // LoopThread::SleepFor
    OwnCondition // a condition of the owner's, woken by the wake given to Start
};

// An owner whose loop waits in one of the ways above until it is stopped.
class Owner
{
public:
    explicit Owner(Wait wait) : m_wait(wait) {}

    void Start()
    {
        m_thread.Start([this] { Run(); }, [this] { Wake(); });
    }

    LoopThread m_thread{"test loop"};
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_sawStop{false};

private:
    void Run()
    {
        while (!m_thread.StopRequested())
        {
            m_waiting = true;
            if (m_wait == Wait::Sleep)
                m_thread.SleepFor(kLong);
            else
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait_for(lock, kLong, [this] { return m_thread.StopRequested(); });
            }
        }
        m_sawStop = true;
    }

    void Wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_changed.notify_all();
    }

    const Wait m_wait;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// What a loop left to run on shares with the test.
struct Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;
    bool release = false;
    bool finished = false;
    std::atomic<bool> woken{false};

    void Set(bool Shared::*flag)
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
    bool WaitFor(bool Shared::*flag)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kLong, [&] { return this->*flag; });
    }
};

// A loop that waits for the test's release, ignoring its stop.
std::function<void()> GatedLoop(const std::shared_ptr<Shared>& shared)
{
    return [shared]
    {
        shared->Set(&Shared::begun);
        shared->WaitFor(&Shared::release);
        shared->Set(&Shared::finished);
    };
}

QByteArray ThreadName(qint64 tid)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}
} // namespace

class TestLoopThread : public QObject
{
    Q_OBJECT

private slots:
    void stopReachesEveryWait_data();
    void stopReachesEveryWait();
    void startsOnceAndNeverAfterItsStop_data();
    void startsOnceAndNeverAfterItsStop();
    void boundedEndGivesUpOnALoopThatDoesNotStop();
    void releasedLoopRunsOnWithoutItsOwner();
    void namesItsThread_data();
    void namesItsThread();
};

void TestLoopThread::stopReachesEveryWait_data()
{
    QTest::addColumn<int>("wait");
    QTest::newRow("its own sleep") << int(Wait::Sleep);
    QTest::newRow("its owner's condition") << int(Wait::OwnCondition);
}

void TestLoopThread::stopReachesEveryWait()
{
    QFETCH(int, wait);
    Owner owner{Wait(wait)};
    owner.Start();
    QTRY_VERIFY(owner.m_waiting);
    QVERIFY2(owner.m_thread.End(kLong), "the loop did not see its stop");
    QVERIFY(owner.m_sawStop);
    QVERIFY(owner.m_thread.StopRequested());
}

void TestLoopThread::startsOnceAndNeverAfterItsStop_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::addColumn<int>("runs");
    QTest::newRow("started twice") << false << 1;
    QTest::newRow("started after its stop") << true << 0;
}

void TestLoopThread::startsOnceAndNeverAfterItsStop()
{
    QFETCH(bool, stopFirst);
    QFETCH(int, runs);
    std::atomic<int> ran{0};
    LoopThread thread("test loop");
    if (stopFirst)
        thread.RequestStop();
    const bool first = thread.Start([&ran] { ++ran; });
    QCOMPARE(first, !stopFirst);
    QVERIFY(!thread.Start([&ran] { ++ran; }));
    QVERIFY(thread.End(kLong));
    QCOMPARE(ran.load(), runs);
    QCOMPARE(thread.Started(), !stopFirst);
}

// The bound is the caller's way out; the loop is still awaited before the
// object goes, since it may use its owner's memory.
void TestLoopThread::boundedEndGivesUpOnALoopThatDoesNotStop()
{
    auto shared = std::make_shared<Shared>();
    LoopThread thread("test loop");
    thread.Start(GatedLoop(shared));
    QVERIFY(shared->WaitFor(&Shared::begun));
    QVERIFY(!thread.End(milliseconds(50)));
    QVERIFY(thread.StopRequested());
    shared->Set(&Shared::release);
    QVERIFY(thread.End(kLong));
    QVERIFY(shared->finished);
}

void TestLoopThread::releasedLoopRunsOnWithoutItsOwner()
{
    auto shared = std::make_shared<Shared>();
    {
        LoopThread thread("test loop");
        thread.Start(GatedLoop(shared), [shared] { shared->woken = true; });
        QVERIFY(shared->WaitFor(&Shared::begun));
        thread.Release();
        thread.RequestStop();
        QVERIFY(!thread.StopRequested());
    }
    QVERIFY(!shared->finished);
    QVERIFY(!shared->woken);
    shared->Set(&Shared::release);
    QVERIFY(shared->WaitFor(&Shared::finished));
}

void TestLoopThread::namesItsThread_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("short") << QByteArray("modem line") << QByteArray("modem line");
    // The system keeps 15 bytes of a thread's name.
    QTest::newRow("cut") << QByteArray("a name longer than fifteen")
                         << QByteArray("a name longer t");
}

void TestLoopThread::namesItsThread()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    std::atomic<qint64> tid{0};
    LoopThread thread(name.toStdString());
    thread.Start(
        [&]
        {
            tid = qint64(syscall(SYS_gettid));
            thread.SleepFor(kLong);
        });
    QTRY_VERIFY(tid != 0);
    QCOMPARE(ThreadName(tid), shown);
}

QTEST_GUILESS_MAIN(TestLoopThread)
#include "TestLoopThread.moc"
