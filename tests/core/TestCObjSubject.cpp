/*
 * Tests how CObjSubject delivers events to attached observers, mostly what happens when the list
 * changes during a delivery. Recorder appends its name and the event type to a shared journal and
 * may run an action inside UpdateObserver. That is how tests attach, detach or delete observers,
 * or post nested events, mid-delivery. The journal order then shows who was called and in what
 * nesting, and ObserverCount shows how many entries the list holds afterwards.
 */
#include "CInterfaceObserver.h"
#include "CObjSubject.h"
#include "XEvents.h"

#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Records what it receives into a shared journal and runs an optional
// action inside the delivery.
class Recorder : public CInterfaceObserver
{
public:
    Recorder(std::vector<std::pair<char, int>>* journal, char name)
        : m_journal(journal), m_name(name)
    {
    }
    void UpdateObserver(CXEvent* event) override
    {
        // Logs before running the action, so the caller's entry always precedes anything its
        // action triggers.
        m_journal->push_back({m_name, event->GetType()});
        if (action)
            action(event);
    }
    // Set by a test to act during the call; set to null to stop acting.
    std::function<void(CXEvent*)> action;

private:
    std::vector<std::pair<char, int>>* m_journal;
    char m_name;
};

using Journal = std::vector<std::pair<char, int>>;
} // namespace

class TestCObjSubject : public QObject
{
    Q_OBJECT

private slots:
    void deliversInAttachOrder()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a'), b(&journal, 'b');
        subject.Attach(&a);
        // Attaching null adds nothing that is ever called.
        subject.Attach(nullptr);
        subject.Attach(&b);
        XTimerLoopEvent tick;
        subject.Notify(&tick);
        QCOMPARE(journal, (Journal{{'a', XEVENT_TIMER_LOOP}, {'b', XEVENT_TIMER_LOOP}}));
    }

    void detachDuringDeliveryStopsFurtherCalls()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a'), b(&journal, 'b'), c(&journal, 'c');
        // a detaches b during the walk, before b's turn comes.
        a.action = [&](CXEvent*) { subject.Detach(&b); };
        subject.Attach(&a);
        subject.Attach(&b);
        subject.Attach(&c);
        XTimerLoopEvent tick;
        subject.Notify(&tick);
        QCOMPARE(journal, (Journal{{'a', 19}, {'c', 19}})); // b's turn had not come
        journal.clear();
        a.action = nullptr;
        subject.Notify(&tick);
        // The detach lasts beyond the delivery it was made in.
        QCOMPARE(journal, (Journal{{'a', 19}, {'c', 19}}));
    }

    // Observers detach in their destructors; one deleted inside a delivery
    // whose walk has not reached it yet must not be called (AddressSanitizer
    // reports the call otherwise).
    void observerDeletedDuringDeliveryIsNotCalled()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a'), c(&journal, 'c');
        auto* b = new Recorder(&journal, 'b');
        a.action = [&](CXEvent*)
        {
            subject.Detach(b);
            delete b;
            b = nullptr;
        };
        subject.Attach(&a);
        subject.Attach(b);
        subject.Attach(&c);
        XTimerLoopEvent tick;
        subject.Notify(&tick);
        QCOMPARE(journal, (Journal{{'a', 19}, {'c', 19}}));
        // Only a and c are left attached.
        QCOMPARE(subject.ObserverCount(), 2);
    }

    void attachDuringDeliveryWaitsForTheNextEvent()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a'), b(&journal, 'b');
        a.action = [&](CXEvent*)
        {
            subject.Attach(&b);
            a.action = nullptr;
        };
        subject.Attach(&a);
        XTimerLoopEvent tick;
        subject.Notify(&tick);
        // b, attached mid-delivery, is not called in that delivery.
        QCOMPARE(journal, (Journal{{'a', XEVENT_TIMER_LOOP}}));
        subject.Notify(&tick);
        // Three entries: a from the first delivery, then a and b from the second.
        QCOMPARE(journal.size(), size_t(3));
        QCOMPARE(journal.back().first, 'b');
    }

    // Requested in that order: attached (a second entry) and then detached
    // (every entry), a ends detached.
    void attachThenDetachInOneDeliveryLeavesItDetached()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a'), b(&journal, 'b'), c(&journal, 'c');
        a.action = [&](CXEvent*)
        {
            // The attach adds a second entry for a and the detach removes every entry of a,
            // including its original place.
            subject.Attach(&a);
            subject.Detach(&a);
            a.action = nullptr;
        };
        subject.Attach(&a);
        subject.Attach(&b);
        subject.Attach(&c);
        XTimerLoopEvent tick;
        subject.Notify(&tick);
        journal.clear();
        subject.Notify(&tick);
        // Only b and c remain, two entries in all.
        QCOMPARE(journal, (Journal{{'b', 19}, {'c', 19}}));
        QCOMPARE(subject.ObserverCount(), 2);
    }

    // Observer a asks, during its call of the first delivery, for the
    // requests of the row in order: "+x" attach x, "-x" detach x, "~x"
    // delete x. a, b and c are attached in that order, d is not.
    void requestsApplyInTheOrderAsked_data()
    {
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("thisDelivery");
        QTest::addColumn<QString>("nextDelivery");

        QTest::newRow("attach then detach") << QStringList{"+d", "-d"} << "abc"
                                            << "abc";
        QTest::newRow("attach then detach, then delete") << QStringList{"+d", "-d", "~d"} << "abc"
                                                         << "abc";
        QTest::newRow("attach then detach of one attached") << QStringList{"+b", "-b"} << "ac"
                                                            << "ac";
        // Detach and re-attach moves b to the end of the list, so the next delivery calls a, c, b.
        QTest::newRow("detach then attach") << QStringList{"-b", "+b"} << "ac"
                                            << "acb";
        QTest::newRow("detach, attach, detach") << QStringList{"-b", "+b", "-b"} << "ac"
                                                << "ac";
        // c, detached before its turn, is skipped now and stays detached.
        QTest::newRow("detach of one not yet delivered to") << QStringList{"-c"} << "ab"
                                                            << "ab";
        QTest::newRow("delete after detach") << QStringList{"-b", "~b"} << "ac"
                                             << "ac";
        QTest::newRow("attach of one not attached") << QStringList{"+d"} << "abc"
                                                    << "abcd";
        // The asking observer moves behind b and c: the next delivery calls b, c, a.
        QTest::newRow("detach then attach of the one asking") << QStringList{"-a", "+a"} << "abc"
                                                              << "bca";
    }

    void requestsApplyInTheOrderAsked()
    {
        QFETCH(QStringList, requests);
        Journal journal;
        CObjSubject subject;
        std::map<char, std::unique_ptr<Recorder>> observers;
        for (char name : {'a', 'b', 'c', 'd'})
            observers[name] = std::make_unique<Recorder>(&journal, name);
        bool asked = false;
        observers['a']->action = [&](CXEvent*)
        {
            // std::exchange returns the old value, so the requests run only during a's first call.
            if (std::exchange(asked, true))
                return;
            for (const QString& request : requests)
            {
                const char name = request.at(1).toLatin1();
                if (request.startsWith('+'))
                    subject.Attach(observers[name].get());
                else if (request.startsWith('-'))
                    subject.Detach(observers[name].get());
                else
                    observers[name].reset(); // the observer's memory is gone
            }
        };
        for (char name : {'a', 'b', 'c'})
            subject.Attach(observers[name].get());
        // Returns the names called since the last call and clears the journal.
        auto called = [&journal]()
        {
            QString names;
            for (const auto& [name, type] : journal)
                names += QLatin1Char(name);
            journal.clear();
            return names;
        };
        XTimerLoopEvent tick;
        subject.Notify(&tick);
        // QTEST compares against the "thisDelivery" column of the current row.
        QTEST(called(), "thisDelivery");
        subject.Notify(&tick);
        QTEST(called(), "nextDelivery");
    }

    void doubleAttachDeliversTwice()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a');
        subject.Attach(&a);
        subject.Attach(&a);
        XTimerLoopEvent tick;
        subject.Notify(&tick);
        QCOMPARE(journal.size(), size_t(2));
        subject.Detach(&a); // outside a delivery: one entry
        QCOMPARE(subject.ObserverCount(), 1);
        subject.Attach(&a);
        a.action = [&](CXEvent*) { subject.Detach(&a); };
        subject.Notify(&tick); // during a delivery: every entry
        QCOMPARE(subject.ObserverCount(), 0);
    }

    void nestedDeliveryRunsWholeBeforeThePosterReturns()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a'), b(&journal, 'b'), c(&journal, 'c');
        a.action = [&](CXEvent* event)
        {
            // Only the outer event posts the nested one, so the inner delivery does not recurse
            // again.
            if (event->GetType() != XEVENT_TASK_END)
                return;
            XSendSocketEvent inner;
            subject.Notify(&inner);
        };
        subject.Attach(&a);
        subject.Attach(&b);
        subject.Attach(&c);
        XTaskEndEvent outer(4);
        subject.Notify(&outer);
        // The inner delivery reaches a, b and c in full before the outer walk goes on to b and c.
        QCOMPARE(journal, (Journal{{'a', 12}, {'a', 6}, {'b', 6}, {'c', 6}, {'b', 12}, {'c', 12}}));
    }

    // An inner delivery must not change the list the outer walk is on: with
    // the requests applied at the end of the inner delivery, the outer walk
    // would step onto a removed node (caught by AddressSanitizer) or skip c.
    void nestedDeliveryKeepsTheOuterWalkValid()
    {
        Journal journal;
        CObjSubject subject;
        Recorder a(&journal, 'a'), b(&journal, 'b'), c(&journal, 'c'), d(&journal, 'd');
        a.action = [&](CXEvent* event)
        {
            if (event->GetType() != XEVENT_TASK_END)
                return;
            // The list changes just before the inner post; the inner walk must already see them.
            subject.Detach(&b);
            subject.Attach(&d);
            XSendSocketEvent inner;
            subject.Notify(&inner);
        };
        subject.Attach(&a);
        subject.Attach(&b);
        subject.Attach(&c);
        XTaskEndEvent outer(4);
        subject.Notify(&outer);
        // b, detached before the inner delivery, is out of both walks.
        QCOMPARE(journal, (Journal{{'a', 12}, {'a', 6}, {'c', 6}, {'c', 12}}));
        journal.clear();
        a.action = nullptr;
        subject.Notify(&outer);
        // d, attached during the outer delivery, is called only from the next delivery, after c.
        QCOMPARE(journal, (Journal{{'a', 12}, {'c', 12}, {'d', 12}}));
    }
};

QTEST_GUILESS_MAIN(TestCObjSubject)
#include "TestCObjSubject.moc"
