/*
 * Tests CObjMsgPool, a queue of message pointers that Push adds to and DispatchOne drains one
 * entry per call. DispatchOne hands each message and its type to the handler given at
 * construction. The tests check oldest-first order and that a null entry is removed without a
 * handler call. They check that messages left in a destroyed pool are deleted unhandled and that
 * the handler may use the pool. A two-thread run checks each producer's order and that every
 * message is deleted exactly once.
 */
#include "CMsgConvertDoc.h"
#include "CMsgModemMessage.h"
#include "CObjMsgPool.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Counts its own destruction, so a test sees every message freed once.
class CountedMessage : public CMsgPoolType
{
public:
    CountedMessage(int producer, int serial, std::atomic<int>* deleted)
        : producer(producer), serial(serial), m_deleted(deleted)
    {
    }
    // Bumps the shared counter on destruction, so a test can count the pool's deletes.
    ~CountedMessage() override { ++*m_deleted; }
    int GetType() const override { return 42; }

    int producer;
    int serial;

private:
    std::atomic<int>* m_deleted;
};
} // namespace

class TestCObjMsgPool : public QObject
{
    Q_OBJECT

private slots:
    void oneMessagePerDispatchOldestFirst()
    {
        std::vector<int> seen;
        CObjMsgPool pool(
            [&](int type, CMsgPoolType* message)
            {
                // The type passed to the handler equals the message's own GetType.
                QCOMPARE(message->GetType(), type);
                // -1 marks a message that is not a conversion result.
                seen.push_back(type == MSG_POOL_CONVERT_DOC
                                   ? static_cast<CMsgConvertDoc*>(message)->m_nResult
                                   : -1);
            });
        pool.Push(new CMsgConvertDoc(7));
        pool.Push(new CMsgModemMessage("ring", true));
        pool.Push(new CMsgConvertDoc(0));
        pool.DispatchOne();
        QCOMPARE(seen, (std::vector<int>{7}));
        pool.DispatchOne();
        pool.DispatchOne();
        QCOMPARE(seen, (std::vector<int>{7, -1, 0}));
        pool.DispatchOne(); // empty: nothing
        QCOMPARE(seen.size(), size_t(3));
    }

    void nullMessageIsRemovedUnhandled()
    {
        int calls = 0;
        CObjMsgPool pool([&](int, CMsgPoolType*) { ++calls; });
        pool.Push(nullptr);
        pool.Push(new CMsgConvertDoc(1));
        // The null entry takes a dispatch of its own. That call removes it without calling the
        // handler and leaves the conversion message queued.
        pool.DispatchOne();
        QCOMPARE(calls, 0);
        QCOMPARE(pool.Count(), 1);
        pool.DispatchOne();
        QCOMPARE(calls, 1);
    }

    void messagesLeftAtExitAreDeletedUnhandled()
    {
        std::atomic<int> deleted{0};
        int calls = 0;
        {
            CObjMsgPool pool([&](int, CMsgPoolType*) { ++calls; });
            pool.Push(new CountedMessage(0, 0, &deleted));
            pool.Push(new CountedMessage(0, 1, &deleted));
        }
        // Leaving the scope destroyed the pool: both messages were deleted and the handler saw
        // neither.
        QCOMPARE(calls, 0);
        QCOMPARE(deleted.load(), 2);
    }

    // The handler runs outside the pool's lock: it may push and dispatch.
    void handlerMayUseThePool()
    {
        std::vector<int> seen;
        // The handler captures self by reference, so it is filled in once the pool exists.
        CObjMsgPool* self = nullptr;
        CObjMsgPool pool(
            [&](int, CMsgPoolType* message)
            {
                const int result = static_cast<CMsgConvertDoc*>(message)->m_nResult;
                seen.push_back(result);
                if (result == 1)
                {
                    // The nested push and dispatch deliver 2 before the outer DispatchOne returns.
                    self->Push(new CMsgConvertDoc(2));
                    self->DispatchOne();
                }
            });
        self = &pool;
        pool.Push(new CMsgConvertDoc(1));
        pool.DispatchOne();
        QCOMPARE(seen, (std::vector<int>{1, 2}));
    }

    // Two producers push while this thread dispatches: every message arrives
    // exactly once, each producer's in the order it pushed them, and every
    // message is deleted.
    void twoProducersOneDispatcher()
    {
        constexpr int kPerProducer = 20000;
        std::atomic<int> deleted{0};
        std::vector<int> nextSerial(2, 0);
        int received = 0;
        bool inOrder = true;
        CObjMsgPool pool(
            [&](int, CMsgPoolType* message)
            {
                auto* counted = static_cast<CountedMessage*>(message);
                if (counted->serial != nextSerial[counted->producer])
                    inOrder = false;
                nextSerial[counted->producer] = counted->serial + 1;
                ++received;
            });
        std::atomic<bool> go{false};
        auto produce = [&](int producer)
        {
            // Both producers spin until go, so they push while this thread is already dispatching.
            while (!go.load())
                std::this_thread::yield();
            for (int serial = 0; serial < kPerProducer; ++serial)
                pool.Push(new CountedMessage(producer, serial, &deleted));
        };
        std::thread first(produce, 0);
        std::thread second(produce, 1);
        go = true;
        // DispatchOne on an empty pool does nothing, so this loop busy-waits until all 2 × 20000
        // messages have arrived.
        while (received < 2 * kPerProducer)
            pool.DispatchOne();
        first.join();
        second.join();
        QVERIFY(inOrder);
        QCOMPARE(received, 2 * kPerProducer);
        // Each producer's next expected serial ended at 20000, so none was skipped or repeated.
        QCOMPARE(nextSerial, (std::vector<int>{kPerProducer, kPerProducer}));
        QCOMPARE(pool.Count(), 0);
        QCOMPARE(deleted.load(), 2 * kPerProducer);
    }
};

QTEST_GUILESS_MAIN(TestCObjMsgPool)
#include "TestCObjMsgPool.moc"
