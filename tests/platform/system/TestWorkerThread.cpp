// Work handed off by a window: it runs on a thread of its own at a lower
// priority, its answer comes back on the thread that handed it off, a
// cancel stops it between steps, and the worker's end waits for the job
// under way and drops those not begun.
#include "WorkerThread.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
// A thread's nice value and scheduling policy, as the system sees them:
// /proc/self/task/TID/stat, fields 19 and 41 (counted after the name in
// parentheses, field 2).
struct Scheduling
{
    int nice = -100;
    int policy = -1;
};

Scheduling SchedulingOf(qint64 tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 39)
        return {};
    return {fields.at(16).toInt(), fields.at(38).toInt()};
}

qint64 ThisThreadId()
{
    return qint64(syscall(SYS_gettid));
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT

private slots:
    void answersOnTheOwnersThreadInOrder();
    void priority_data();
    void priority();
    void cancelStopsBetweenSteps();
    void endWaitsForTheJobUnderWayAndDropsTheRest();
    void adoptedWorkerLivesOnTheThreadUntilItEnds();
    void endGoesOnAfterItsDeadlineAndTheJobFinishesAlone();
};

void TestWorkerThread::answersOnTheOwnersThreadInOrder()
{
    WorkerThread worker(QStringLiteral("test"));
    QThread* const owner = QThread::currentThread();
    QList<QThread*> ranOn;
    QList<QThread*> answeredOn;
    QStringList order;
    for (int job = 0; job < 3; ++job)
        worker.Run([&ranOn, job] { ranOn << QThread::currentThread(); },
                   [&, job]
                   {
                       answeredOn << QThread::currentThread();
                       order << QString::number(job);
                   });
    QCOMPARE(worker.Pending(), 3);
    QTRY_COMPARE(order, QStringList({"0", "1", "2"}));
    QCOMPARE(worker.Pending(), 0);
    QCOMPARE(answeredOn, QList<QThread*>({owner, owner, owner}));
    QCOMPARE(ranOn.size(), 3);
    QVERIFY(ranOn.first() != owner);
    QCOMPARE(ranOn.last(), ranOn.first());
}

void TestWorkerThread::priority_data()
{
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("nice");
    QTest::addColumn<int>("policy");
    // nice: what the worker runs at, -1 for the nice value the test runs at
    // (a test run under nice starts above 0; a worker is never raised).
    QTest::newRow("lowered") << int(WorkerThread::Priority::Lowered) << 10 << SCHED_OTHER;
    QTest::newRow("idle") << int(WorkerThread::Priority::Idle) << -1 << SCHED_IDLE;
    QTest::newRow("unchanged") << int(WorkerThread::Priority::Unchanged) << -1 << SCHED_OTHER;
}

// Read from outside the worker's thread while a job holds it, so what counts
// is what the system schedules by.
void TestWorkerThread::priority()
{
    QFETCH(int, priority);
    QFETCH(int, nice);
    QFETCH(int, policy);
    const int started = SchedulingOf(ThisThreadId()).nice;
    if (started >= 10 && nice == 10)
        QSKIP("the test runs at nice 10 or more already: lowering cannot be seen");
    if (nice < 0)
        nice = started;
    // Made before the worker, so its end (which waits for the job) comes first.
    std::atomic<qint64> tid{0};
    std::atomic<bool> release{false};
    WorkerThread worker(QStringLiteral("test"), WorkerThread::Priority(priority));
    worker.Run(
        [&]
        {
            tid = ThisThreadId();
            while (!release)
                Sleep(1);
        });
    QTRY_VERIFY(tid != 0);
    const Scheduling seen = SchedulingOf(tid);
    release = true;
    QCOMPARE(seen.nice, nice);
    QCOMPARE(seen.policy, policy);
}

void TestWorkerThread::cancelStopsBetweenSteps()
{
    constexpr int kSteps = 1000;
    std::atomic<int> steps{0};
    std::atomic<bool> sawCancel{false};
    bool answered = false;
    WorkerThread worker(QStringLiteral("test"));
    worker.Run(
        [&]
        {
            for (int step = 0; step < kSteps && !worker.IsCancelled(); ++step)
            {
                ++steps;
                Sleep(2);
            }
        },
        [&answered] { answered = true; });
    QTRY_VERIFY(steps >= 3);
    worker.Cancel();
    QTRY_VERIFY(answered);
    QVERIFY2(steps < kSteps, "the work ran to its end");
    // Cancelled stays until resumed: the next job sees it at once.
    answered = false;
    worker.Run([&] { sawCancel = worker.IsCancelled(); }, [&answered] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(sawCancel);
    worker.Resume();
    QVERIFY(!*worker.CancelFlag());
}

void TestWorkerThread::endWaitsForTheJobUnderWayAndDropsTheRest()
{
    std::atomic<bool> begun{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> secondRan{false};
    bool answered = false;
    {
        WorkerThread worker(QStringLiteral("test"));
        worker.Run(
            [&]
            {
                begun = true;
                // Not a step that polls: the end must wait it out.
                Sleep(200);
                finished = true;
            },
            [&answered] { answered = true; });
        worker.Run([&secondRan] { secondRan = true; }, [&answered] { answered = true; });
        QTRY_VERIFY(begun);
    }
    QVERIFY(finished);
    QVERIFY(!secondRan);
    // No answer comes from a worker that is gone.
    QCoreApplication::processEvents();
    QVERIFY(!answered);
}

namespace
{
class Echo : public QObject
{
    Q_OBJECT
public:
    ~Echo() override { ++s_deleted; }
    static int s_deleted;
public slots:
    void Ask(int value) { emit answered(value * 2, QThread::currentThread()); }
signals:
    void answered(int value, QThread* thread);
};
int Echo::s_deleted = 0;
} // namespace

void TestWorkerThread::adoptedWorkerLivesOnTheThreadUntilItEnds()
{
    Echo::s_deleted = 0;
    {
        WorkerThread worker(QStringLiteral("test"));
        auto* echo = new Echo;
        worker.Adopt(echo);
        int value = 0;
        QThread* ranOn = nullptr;
        connect(echo, &Echo::answered, this,
                [&](int got, QThread* thread)
                {
                    value = got;
                    ranOn = thread;
                });
        QMetaObject::invokeMethod(echo, "Ask", Qt::QueuedConnection, Q_ARG(int, 21));
        QTRY_COMPARE(value, 42);
        QVERIFY(ranOn != nullptr && ranOn != QThread::currentThread());
        QCOMPARE(Echo::s_deleted, 0);
    }
    QCOMPARE(Echo::s_deleted, 1);
}

// A job that ignores the cancel does not hold its owner's end past the
// deadline: the end logs and goes on, the job finishes on its own later,
// with its cancel flag still there to read, reaching the owner no more; the
// objects on its thread go once it has ended.
void TestWorkerThread::endGoesOnAfterItsDeadlineAndTheJobFinishesAlone()
{
    struct Shared
    {
        std::atomic<bool> begun{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> sawCancel{false};
        std::atomic<bool> reachedOwner{false};
    };
    auto shared = std::make_shared<Shared>();
    // Only so that a worker that waits for ever fails this test instead of
    // hanging it.
    std::thread rescue(
        [shared]
        {
            for (int waited = 0; waited < 30000 && !shared->release; waited += 10)
                Sleep(10);
            shared->release = true;
        });
    bool answered = false;
    Echo::s_deleted = 0;
    {
        WorkerThread worker(QStringLiteral("stuck"));
        worker.SetEndDeadline(50);
        worker.Adopt(new Echo);
        const std::atomic<bool>* cancelled = worker.CancelFlag();
        const WorkerThread::OwnerLink owner = worker.Link();
        worker.Run(
            [shared, cancelled, owner]
            {
                shared->begun = true;
                while (!shared->release)
                    Sleep(1);
                shared->sawCancel = cancelled->load();
                owner.WhileOwned([shared] { shared->reachedOwner = true; });
                shared->finished = true;
            },
            [&answered] { answered = true; });
        QTRY_VERIFY(shared->begun);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Worker \"stuck\": its job still "
                                                               "runs 50 ms after")));
    }
    const bool endWaitedForTheJob = shared->finished;
    shared->release = true;
    rescue.join();
    QVERIFY2(!endWaitedForTheJob, "the worker's end waited for the job");
    QTRY_VERIFY(shared->finished);
    QVERIFY(shared->sawCancel);
    QVERIFY(!shared->reachedOwner);
    QTRY_COMPARE(Echo::s_deleted, 1);
    // The holder goes on this thread (a leak here shows in the sanitizer run).
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!answered);
}

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "TestWorkerThread.moc"
