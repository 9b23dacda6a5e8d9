#include "LogCapture.h"
#include "TaskPoolFixture.h"

#include <QtTest>

class TestCobjTaskPool : public QObject
{
    Q_OBJECT

private slots:
    void lowestFreeIdsAreReused()
    {
        TaskPoolFixture f;
        ScriptedTask* first = f.Add(4);
        QCOMPARE(first->GetUID(), uint16_t(1));
        QCOMPARE(f.Add(4)->GetUID(), uint16_t(2));
        QCOMPARE(f.Add(4)->GetUID(), uint16_t(3));
        first->EndTask();
        QCOMPARE(f.Add(4)->GetUID(), uint16_t(1));
        QCOMPARE(f.Add(4)->GetUID(), uint16_t(4));
    }

    void refusesTheThousandAndFirstTask()
    {
        LogCapture log;
        std::vector<int> destroyed; // outlives the fixture's tasks
        TaskPoolFixture f;
        for (int i = 0; i < CobjTaskPool::kMaxTasks; ++i)
            QVERIFY(f.Add(4));
        QCOMPARE(f.pool.GetTaskByUid(1000)->GetUID(), uint16_t(1000));
        auto* refused = new ScriptedTask(6, &destroyed);
        QVERIFY(!f.pool.AddTask(refused));
        QCOMPARE(destroyed, (std::vector<int>{0})); // deleted, no id given
        QCOMPARE(f.pool.GetTaskCount(), CobjTaskPool::kMaxTasks);
        QCOMPARE(f.pool.GetTypeCount(6), 0);
        QVERIFY(log.HasReport("任务池已满"));
        QVERIFY(!f.pool.AddTask(nullptr));
    }

    // A task asks its host from its first call to its destructor: one the
    // queue refuses and the copies kept for after a reconnect have it too.
    void everyTaskTheQueueTakesGetsItsHost()
    {
        TaskPoolFixture f;
        ScriptedTask* queued = f.Add(6);
        QCOMPARE(queued->GivenHost(), static_cast<ITaskHost*>(&f));
        queued->retried = true;
        std::vector<std::unique_ptr<CInterfaceTask>> copies = f.pool.CloneTasksForRetry();
        QCOMPARE(copies.size(), size_t(1));
        QCOMPARE(static_cast<ScriptedTask&>(*copies.front()).GivenHost(),
                 static_cast<ITaskHost*>(&f));
        for (int i = 1; i < CobjTaskPool::kMaxTasks; ++i)
            QVERIFY(f.Add(4));
        ITaskHost* hostOfRefused = nullptr;
        auto* refused = new ScriptedTask(6);
        refused->onDestroy = [&] { hostOfRefused = refused->GivenHost(); };
        QVERIFY(!f.pool.AddTask(refused));
        QCOMPARE(hostOfRefused, static_cast<ITaskHost*>(&f));
    }

    void endingPostsOneEventAfterTheTaskIsGone()
    {
        std::vector<int> destroyed; // outlives the fixture's tasks
        TaskPoolFixture f;
        ScriptedTask* task = f.Add(9, &destroyed);
        f.Add(4);
        int countInDestructor = -1;
        task->onDestroy = [&] { countInDestructor = f.pool.GetTaskCount(); };
        QVERIFY(f.pool.EndTask(task));
        QCOMPARE(destroyed, (std::vector<int>{1}));
        QCOMPARE(countInDestructor, 2); // still queued while its destructor runs
        QCOMPARE(f.endEvents, (std::vector<int>{9}));
        QCOMPARE(f.countAtEnd, (std::vector<int>{1}));
        QVERIFY(!f.pool.EndTask(task)); // no longer queued
        QCOMPARE(f.endEvents.size(), size_t(1));
    }

    void endingByTypePostsOneEventOfTypeZero()
    {
        TaskPoolFixture f;
        QVERIFY(!f.pool.EndTasksByType(5));
        QVERIFY(f.endEvents.empty());
        f.Add(5);
        f.Add(4);
        f.Add(5);
        f.Add(5);
        f.StartHead();
        QVERIFY(f.pool.EndTasksByType(5));
        QCOMPARE(f.endEvents, (std::vector<int>{0}));
        QCOMPARE(f.pool.GetTaskCount(), 1);
        QCOMPARE(f.pool.GetFirstTask()->GetUID(), uint16_t(2));
    }

    void clearingPostsNothing()
    {
        std::vector<int> destroyed; // outlives the fixture's tasks
        TaskPoolFixture f;
        f.Add(1, &destroyed);
        f.Add(4, &destroyed);
        f.StartHead();
        f.pool.ClearTasks();
        QCOMPARE(destroyed, (std::vector<int>{1, 2}));
        QVERIFY(f.endEvents.empty());
        QCOMPARE(f.pool.GetTaskCount(), 0);
        QCOMPARE(f.Add(4)->GetUID(), uint16_t(1));
    }

    void onlyAHeadThatIsNotRunningIsNext()
    {
        TaskPoolFixture f;
        QVERIFY(!f.pool.GetNextTask());
        ScriptedTask* head = f.Add(4);
        ScriptedTask* second = f.Add(7);
        QCOMPARE(f.pool.GetNextTask(), static_cast<CInterfaceTask*>(head));
        QVERIFY(!f.pool.GetRunningTask(1));
        f.StartHead();
        QVERIFY(head->IsRunning());
        QVERIFY(!f.pool.GetNextTask());
        QCOMPARE(f.pool.GetRunningTask(1), static_cast<CInterfaceTask*>(head));
        QVERIFY(!f.pool.GetRunningTask(2));
        QCOMPARE(f.pool.GetTaskByUid(2), static_cast<CInterfaceTask*>(second));
    }

    void nextBesideRunningTasks_data()
    {
        // The tasks started already, front first: each lets the queue pass
        // or holds it. The next is the index of the task started next.
        QTest::addColumn<QList<bool>>("running");
        QTest::addColumn<int>("next");
        QTest::newRow("head holds the queue") << QList<bool>{false} << -1;
        QTest::newRow("head lets it pass") << QList<bool>{true} << 1;
        QTest::newRow("the second holds it behind the head") << QList<bool>{true, false} << -1;
        QTest::newRow("both let it pass") << QList<bool>{true, true} << 2;
        QTest::newRow("all three run") << QList<bool>{true, true, true} << -1;
    }

    // A task that only waits for the rest of a long answer lets the tasks
    // behind it start, one after another, as far as the first that holds
    // the queue.
    void nextBesideRunningTasks()
    {
        QFETCH(QList<bool>, running);
        QFETCH(int, next);
        TaskPoolFixture f;
        QList<ScriptedTask*> tasks{f.Add(4), f.Add(4), f.Add(4)};
        for (int i = 0; i < running.size(); ++i)
        {
            QCOMPARE(f.pool.GetNextTask(), static_cast<CInterfaceTask*>(tasks[i]));
            tasks[i]->Run(TASK_CALL_START, nullptr, 0);
            tasks[i]->letsPass = running[i];
        }
        QCOMPARE(f.pool.GetNextTask(),
                 next < 0 ? nullptr : static_cast<CInterfaceTask*>(tasks[next]));
        // The one that held the queue ends: the queue goes on behind it.
        if (next < 0 && running.size() < 3)
        {
            f.pool.EndTask(tasks[running.size() - 1]);
            QCOMPARE(f.pool.GetNextTask(), static_cast<CInterfaceTask*>(tasks[running.size()]));
        }
    }

    void timeOuts_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("resetOnTick"); // 0: never
        QTest::addColumn<int>("endsOnTick");
        QTest::newRow("default limit") << 35 << 0 << 35;
        QTest::newRow("message on tick 34") << 35 << 34 << 69;
        QTest::newRow("logout limit") << 5 << 0 << 5;
    }
    void timeOuts()
    {
        QFETCH(int, limit);
        QFETCH(int, resetOnTick);
        QFETCH(int, endsOnTick);
        LogCapture log;
        TaskPoolFixture f;
        ScriptedTask* task = f.Add(4);
        ScriptedTask* waiting = f.Add(7);
        task->SetLimit(uint16_t(limit));
        f.StartHead();
        for (int tick = 1; tick < endsOnTick; ++tick)
        {
            f.Tick();
            if (tick == resetOnTick)
                task->ResetTimer();
        }
        QCOMPARE(f.pool.GetTaskCount(), 2);
        QCOMPARE(waiting->GetTick(), 0); // a queued task does not age
        f.Tick();
        QCOMPARE(f.pool.GetTaskCount(), 1);
        QCOMPARE(f.endEvents, (std::vector<int>{4}));
        QVERIFY(log.HasReport("一个任务超时被结束(task type:4 UID:1)"));
    }

    void limitAboveSixtyWarnsOnEveryTick()
    {
        LogCapture log;
        TaskPoolFixture f;
        ScriptedTask* task = f.Add(4);
        task->SetLimit(61);
        f.StartHead();
        f.Tick(61);
        QCOMPARE(log.CountReports("m_nMaxOvertime最大值应该小于60"), 61);
        QCOMPARE(f.pool.GetTaskCount(), 0);
    }

    // The hub starts the next task inside the end event of the one that
    // timed out; that task ends itself at once, inside the same tick walk.
    void chainOfEndsInsideTheTickWalk()
    {
        LogCapture log;
        std::vector<int> destroyed; // outlives the fixture's tasks
        TaskPoolFixture f;
        f.startNextOnEnd = true;
        f.Add(4, &destroyed);
        for (int i = 0; i < 3; ++i)
            f.Add(7, &destroyed)->onCall = [](ScriptedTask* self, int kind)
            {
                if (kind == TASK_CALL_START)
                    self->EndTask();
            };
        ScriptedTask* last = f.Add(5, &destroyed);
        f.StartHead();
        f.Tick(35);
        QCOMPARE(destroyed, (std::vector<int>{1, 2, 3, 4}));
        QVERIFY(last->IsRunning());
        QCOMPARE(last->GetTick(), 0); // started during the walk: not ticked yet
    }

    // Several running tasks (as a test may force): the first to get its turn
    // ends every task of another type, the one whose turn is next among them,
    // and another clears the queue outright.
    void walksSurviveRemovalOfOtherTasks()
    {
        std::vector<int> destroyed; // outlives the fixture's tasks
        TaskPoolFixture f;
        ScriptedTask* first = f.Add(4, &destroyed);
        ScriptedTask* victim = f.Add(5, &destroyed);
        ScriptedTask* third = f.Add(6, &destroyed);
        for (ScriptedTask* task : {first, victim, third})
            task->SetRunning(true);
        first->onCall = [&](ScriptedTask*, int kind)
        {
            if (kind == TASK_CALL_IDLE)
                f.pool.EndTasksByType(5);
        };
        f.SocketSent();
        QCOMPARE(first->calls, (std::vector<int>{TASK_CALL_IDLE}));
        QCOMPARE(destroyed, (std::vector<int>{2}));
        QCOMPARE(third->calls, (std::vector<int>{TASK_CALL_IDLE}));

        first->onCall = [&](ScriptedTask*, int) { f.pool.ClearTasks(); };
        f.SocketSent();
        // The task whose call cleared the queue goes last, once its call
        // has returned.
        QCOMPARE(destroyed, (std::vector<int>{2, 3, 1}));
        QCOMPARE(f.pool.GetTaskCount(), 0);
    }

    // A task removed during the walk and a new task that takes its id must
    // not be confused: the new one gets no turn it was not due.
    void reusedIdDoesNotInheritATurn()
    {
        TaskPoolFixture f;
        ScriptedTask* first = f.Add(4);
        ScriptedTask* second = f.Add(5);
        first->SetRunning(true);
        second->SetRunning(true);
        ScriptedTask* newcomer = nullptr;
        first->onCall = [&](ScriptedTask*, int)
        {
            second->EndTask();
            newcomer = f.Add(6);
            newcomer->SetRunning(true);
        };
        f.SocketSent();
        QVERIFY(newcomer);
        QCOMPARE(newcomer->GetUID(), uint16_t(2));
        QVERIFY(newcomer->calls.empty());
    }

    // A task posts an event and then goes on with its own members (as the
    // upload does after its progress event); an observer ends it inside that
    // delivery. The task must live until its call returns (AddressSanitizer
    // reports the write otherwise), be out of reach meanwhile, and then be
    // deleted with the end announced as the way of ending says.
    void taskEndedInsideItsOwnCallLivesUntilTheCallReturns_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::vector<int>>("endEvents");
        QTest::newRow("its own end") << "end" << std::vector<int>{6};
        QTest::newRow("all of its type") << "type" << std::vector<int>{0};
        QTest::newRow("queue cleared") << "clear" << std::vector<int>{};
    }
    void taskEndedInsideItsOwnCallLivesUntilTheCallReturns()
    {
        QFETCH(QString, how);
        QFETCH(std::vector<int>, endEvents);
        std::vector<int> destroyed; // outlives the fixture's tasks
        TaskPoolFixture f;
        ScriptedTask* task = f.Add(6, &destroyed);
        ScriptedTask* next = f.Add(4, &destroyed);
        f.startNextOnEnd = true;
        bool aliveAfterPosting = false;
        CInterfaceTask* routedMeanwhile = task;
        int countAfterEnd = -1;
        ScriptedObserver canceller(
            [&](CXEvent* event)
            {
                if (event->GetType() != XEVENT_SHOW_TIP)
                    return;
                if (how == "end")
                    QVERIFY(f.pool.EndTask(task));
                else if (how == "type")
                    QVERIFY(f.pool.EndTasksByType(6));
                else
                    f.pool.ClearTasks();
                routedMeanwhile = f.pool.GetRunningTask(1);
                countAfterEnd = f.pool.GetTypeCount(6);
            });
        f.subject.Attach(&canceller);
        task->onCall = [&](ScriptedTask* self, int kind)
        {
            if (kind != TASK_CALL_START)
                return;
            XShowTipEvent progress(1, "progress");
            f.subject.Notify(&progress);
            aliveAfterPosting = std::count(destroyed.begin(), destroyed.end(), 1) == 0;
            self->calls.push_back(99);      // its own member, after the event
            QVERIFY(!f.pool.EndTask(self)); // ended already
        };
        f.StartHead();
        QVERIFY(aliveAfterPosting);
        QVERIFY(!routedMeanwhile);
        QCOMPARE(f.endEvents, endEvents);
        QCOMPARE(countAfterEnd, how == "end" ? 1 : 0); // an own end waits in the queue
        QCOMPARE(f.pool.GetTypeCount(6), 0);
        if (how == "clear")
        {
            QCOMPARE(destroyed, (std::vector<int>{2, 1}));
        }
        else
        {
            QCOMPARE(destroyed, (std::vector<int>{1}));
            QVERIFY(next->IsRunning()); // started on the announced end
        }
        f.subject.Detach(&canceller);
    }

    // A task that ends itself inside its call (as every task does on its
    // last answer): destructor, removal and announcement come in the usual
    // order, right after the call.
    void ownEndInsideTheCallKeepsTheUsualOrder()
    {
        std::vector<int> destroyed; // outlives the fixture's tasks
        TaskPoolFixture f;
        ScriptedTask* task = f.Add(9, &destroyed);
        int countInDestructor = -1;
        task->onDestroy = [&] { countInDestructor = f.pool.GetTaskCount(); };
        task->onCall = [&](ScriptedTask* self, int)
        {
            QVERIFY(f.pool.EndTask(self));
            QVERIFY(destroyed.empty());
            QVERIFY(f.endEvents.empty());
        };
        f.StartHead();
        QCOMPARE(destroyed, (std::vector<int>{1}));
        QCOMPARE(countInDestructor, 1);
        QCOMPARE(f.endEvents, (std::vector<int>{9}));
        QCOMPARE(f.countAtEnd, (std::vector<int>{0}));
    }

    void busySocketSkipsTheTurn()
    {
        TaskPoolFixture f;
        ScriptedTask* task = f.Add(6);
        f.StartHead();
        f.socketIdle = false;
        f.SocketSent();
        QCOMPARE(task->calls, (std::vector<int>{TASK_CALL_START}));
        f.socketIdle = true;
        f.SocketSent();
        QCOMPARE(task->calls, (std::vector<int>{TASK_CALL_START, TASK_CALL_IDLE}));
    }

    // A task whose destructor posts an event that reaches the pool: the task
    // being destroyed is neither started nor routed to meanwhile.
    void taskBeingDestroyedIsOutOfReach()
    {
        TaskPoolFixture f;
        ScriptedTask* head = f.Add(1);
        f.StartHead();
        CInterfaceTask* routed = reinterpret_cast<CInterfaceTask*>(1);
        CInterfaceTask* next = reinterpret_cast<CInterfaceTask*>(1);
        head->onDestroy = [&]
        {
            routed = f.pool.GetRunningTask(1);
            next = f.pool.GetNextTask();
            f.SocketSent();
            f.Tick();
        };
        head->EndTask();
        QVERIFY(!routed);
        QVERIFY(!next);
        QCOMPARE(f.endEvents, (std::vector<int>{1}));
    }

    void destroyingThePoolDetachesAndDeletesSilently()
    {
        CObjSubject subject;
        std::vector<int> destroyed;
        {
            CobjTaskPool pool(&subject, nullptr, [] { return true; });
            QCOMPARE(subject.ObserverCount(), 1);
            pool.AddTask(new ScriptedTask(4, &destroyed));
            pool.AddTask(new ScriptedTask(4, &destroyed));
        }
        QCOMPARE(subject.ObserverCount(), 0);
        QCOMPARE(destroyed, (std::vector<int>{1, 2}));
    }
};

QTEST_GUILESS_MAIN(TestCobjTaskPool)
#include "TestCobjTaskPool.moc"
