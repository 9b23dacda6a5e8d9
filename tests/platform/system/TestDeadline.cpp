#include "Deadline.h"

#include <QtTest>

class TestDeadline : public QObject
{
    Q_OBJECT

private slots:
    // A wait of the time left never ends before the deadline: any part of a
    // millisecond left counts as a whole one.
    void millisecondsUntil_data()
    {
        QTest::addColumn<qint64>("leftUs");
        QTest::addColumn<int>("ms");
        QTest::newRow("passed") << qint64(-5000) << 0;
        QTest::newRow("now") << qint64(0) << 0;
        QTest::newRow("a microsecond") << qint64(1) << 1;
        QTest::newRow("just under the bound") << qint64(2999600) << 3000;
        QTest::newRow("whole milliseconds") << qint64(3000000) << 3000;
        QTest::newRow("beyond what poll takes (months)")
            << qint64(10000000000000) << std::numeric_limits<int>::max();
    }
    void millisecondsUntil()
    {
        QFETCH(qint64, leftUs);
        QFETCH(int, ms);
        const Deadline::Clock::time_point now = Deadline::Clock::now();
        QCOMPARE(Deadline::MillisecondsUntil(now + std::chrono::microseconds(leftUs), now), ms);
    }
};

QTEST_GUILESS_MAIN(TestDeadline)
#include "TestDeadline.moc"
