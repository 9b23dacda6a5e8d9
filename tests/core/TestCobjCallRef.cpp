/*
 * Checks the call-reference pool kept by CobjCallRef. References 1 to 31 are handed out with a
 * type and a UID and returned through FreeCallRef, and the pool reclaims them itself after enough
 * timer ticks reach it through the CObjSubject it observes. Each test builds its own subject and
 * pool, with a LogCapture made first so the pool's reports can be checked by their text. Tick
 * stands in for the timer loop by notifying the subject directly.
 */
#include "CObjSubject.h"
#include "CobjCallRef.h"
#include "LogCapture.h"
#include "XEvents.h"

#include <QtTest>

namespace
{
void Tick(CObjSubject& subject, int count)
{
    // One event object serves every notification, and each Notify is expected to count as one
    // tick.
    XTimerLoopEvent tick;
    for (int i = 0; i < count; ++i)
        subject.Notify(&tick);
}
} // namespace

class TestCobjCallRef : public QObject
{
    Q_OBJECT

private slots:
    void handsOutInTurnThenLowestFree()
    {
        LogCapture log;
        CObjSubject subject;
        CobjCallRef refs(&subject);
        QCOMPARE(refs.GetCallRef(4, 1), 1);
        QCOMPARE(refs.GetCallRef(4, 2), 2);
        QCOMPARE(refs.GetCallRef(4, 3), 3);
        QVERIFY(refs.FreeCallRef(2));
        for (int expected = 4; expected <= 31; ++expected)
            QCOMPARE(refs.GetCallRef(6, expected), expected);
        // Wrapped: the lowest free one, the reference returned earlier.
        QCOMPARE(refs.GetCallRef(6, 99), 2);
        // The wrapped hand-out records the new UID 99 against reference 2.
        QCOMPARE(refs.GetUID(2), 99);
    }

    void exhaustedPoolRefusesAndKeepsCount()
    {
        LogCapture log;
        CObjSubject subject;
        CobjCallRef refs(&subject);
        for (int i = 1; i <= 31; ++i)
            QVERIFY(refs.GetCallRef(1, i) > 0);
        // The count starts at 32 while only 1 to 31 are ever handed out, so one slot still counts
        // as free when the pool refuses and the refusal leaves the count unchanged.
        QCOMPARE(refs.GetFreeCount(), 1);
        QCOMPARE(refs.GetCallRef(1, 32), -1);
        QCOMPARE(refs.GetFreeCount(), 1);
        QVERIFY(log.HasReport("获取呼叫参考值失败"));
    }

    void enoughFreeUpToSixteenInUse()
    {
        LogCapture log;
        CObjSubject subject;
        CobjCallRef refs(&subject);
        for (int i = 1; i <= 16; ++i)
            refs.GetCallRef(1, i);
        // 16 in use leaves 16 free, which still counts as enough; the 17th drops it to 15 and the
        // check fails.
        QVERIFY(refs.HasEnoughFree());
        refs.GetCallRef(1, 17);
        QVERIFY(!refs.HasEnoughFree());
    }

    void refusesFreeOrOutOfRangeReferences_data()
    {
        QTest::addColumn<int>("ref");
        QTest::addColumn<QString>("report");
        QTest::newRow("free") << 5 << QStringLiteral("归还的呼叫参考空闲5");
        QTest::newRow("zero") << 0 << QStringLiteral("归还的呼叫参考无效0");
        QTest::newRow("32") << 32 << QStringLiteral("归还的呼叫参考无效32");
        QTest::newRow("negative") << -1 << QStringLiteral("归还的呼叫参考无效-1");
        QTest::newRow("large") << 70000 << QStringLiteral("归还的呼叫参考无效70000");
    }
    // A free reference and one outside 1 to 31 get different reports, with the number appended.
    // DelayCallRef refuses both kinds with a single report, and nothing is taken from the pool.
    void refusesFreeOrOutOfRangeReferences()
    {
        QFETCH(int, ref);
        QFETCH(QString, report);
        LogCapture log;
        CObjSubject subject;
        CobjCallRef refs(&subject);
        QVERIFY(!refs.FreeCallRef(ref));
        QVERIFY(!refs.DelayCallRef(ref));
        QCOMPARE(refs.GetFreeCount(), 32);
        QVERIFY(log.HasReport(report.toUtf8().constData()));
        QVERIFY(log.HasReport("试图延时一个空闲状态的呼叫参考"));
        QCOMPARE(refs.GetUID(ref), 0);
    }

    void reclaimedOnTheThirtyFifthTick()
    {
        LogCapture log;
        CObjSubject subject;
        CobjCallRef refs(&subject);
        const int ref = refs.GetCallRef(7, 12);
        // After 34 ticks the reference is still held; the 35th frees it, and its UID then reads
        // back as 0.
        Tick(subject, 34);
        QCOMPARE(refs.GetUID(ref), 12);
        Tick(subject, 1);
        QCOMPARE(refs.GetUID(ref), 0);
        QCOMPARE(refs.GetFreeCount(), 32);
        QVERIFY(log.HasReport("呼叫参考1计时36秒回收 type:7 UID:12"));
    }

    void delayedReferenceLastsFromTheDelay()
    {
        LogCapture log;
        CObjSubject subject;
        CobjCallRef refs(&subject);
        const int ref = refs.GetCallRef(7, 3);
        Tick(subject, 30);
        // The delay restarts the countdown: from here 34 more ticks keep the reference and the
        // 35th frees it.
        QVERIFY(refs.DelayCallRef(ref));
        Tick(subject, 34); // tick 64
        QCOMPARE(refs.GetUID(ref), 3);
        Tick(subject, 1); // tick 65
        QCOMPARE(refs.GetUID(ref), 0);
    }

    void detachesWhenDestroyed()
    {
        CObjSubject subject;
        {
            CobjCallRef refs(&subject);
            // Constructing the pool registers it as an observer of the subject, and leaving the
            // scope removes it.
            QCOMPARE(subject.ObserverCount(), 1);
        }
        QCOMPARE(subject.ObserverCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCobjCallRef)
#include "TestCobjCallRef.moc"
