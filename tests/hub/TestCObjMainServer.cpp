#include "CObjMain.h"
#include "CobjTaskPool.h"
#include "FakeFaxServer.h"
#include "HubFixture.h"
#include "XQTcpSocket.h"

#include <QtTest>

namespace
{
// A hub connected to a fake fax server that answers every balance request
// on the request's own call reference.
class ServerFixture : public HubFixture
{
public:
    ServerFixture()
    {
        server.Listen();
        LINE_MSG_Auth_Balance_Info_Ack ack;
        Vexo_Line_Set_Result(200, 0, &ack.result);
        Vexo_Line_Set_Balance(1234, &ack.balance);
        server.AnswerWith(ack);
    }

    // Served as a connection whose login was accepted: the tasks here stand
    // after a login.
    bool Connect()
    {
        hub->GetSocket()->ConnectServer("127.0.0.1", server.Port());
        const bool connected = QTest::qWaitFor(
            [this] { return hub->GetSocket()->IsIdle() && server.HasClient(); }, 5000);
        server.TrustLatestClient();
        return connected;
    }

    FakeFaxServer server;
};
} // namespace

class TestCObjMainServer : public QObject
{
    Q_OBJECT

private slots:
    // Three tasks queued before the connection exists run one after
    // another once it does, each on its own call reference, each ending
    // with its event before the next one starts.
    void queuedTasksRunInTurnOverTcp()
    {
        ServerFixture f;
        std::vector<int> started;
        std::vector<ProbeTask*> tasks;
        for (int i = 0; i < 3; ++i)
        {
            tasks.push_back(new ProbeTask(TASK_GET_BALANCE, &started));
            QVERIFY(f.hub->AddTask(tasks.back()));
        }
        QVERIFY(started.empty()); // no connection yet
        QVERIFY(f.Connect());
        f.hub->RunNextTask(); // what the controller does once connected
        QVERIFY(QTest::qWaitFor([&] { return f.events.endedTypes.size() == 3; }, 5000));
        QCOMPARE(started, (std::vector<int>{1, 2, 3}));
        QCOMPARE(f.events.endedTypes, (std::vector<int>(3, TASK_GET_BALANCE)));
        const QList<FakeFaxRequest> requests = f.server.Requests();
        QCOMPARE(requests.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(int(requests[i].head.callref), i + 1);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // The server stays silent: the task ends on the 35th tick, its call
    // reference comes back on the same tick, and the next task starts.
    void silentServerTimesOut()
    {
        ServerFixture f;
        f.server.Forget(LINE_PRO_AUTH, LINE_MSG_Auth_Balance_Info::kMsgType);
        QVERIFY(f.Connect());
        auto* first = new ProbeTask(TASK_GET_BALANCE);
        auto* second = new ProbeTask(TASK_GET_FAX_LIST);
        f.hub->AddTask(first);
        f.hub->AddTask(second);
        QVERIFY(QTest::qWaitFor([&] { return f.server.Requests().size() == 1; }, 5000));
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 31);
        f.Tick(34);
        QVERIFY(f.events.endedTypes.empty());
        f.Tick(1);
        QCOMPARE(f.events.endedTypes, (std::vector<int>{TASK_GET_BALANCE}));
        QVERIFY(f.LogHas("一个任务超时被结束(task type:13 UID:1)"));
        QVERIFY(f.LogHas("呼叫参考1计时36秒回收 type:13 UID:1"));
        QVERIFY(second->IsRunning());
        QCOMPARE(second->sentRef, 2);
    }

    // With 17 references out the head task waits; the ageing that frees
    // them starts it, with no other trigger.
    void headWaitsWhileSeventeenReferencesAreOut()
    {
        ServerFixture f;
        QVERIFY(f.Connect());
        for (int i = 0; i < 17; ++i)
            f.hub->GetCallRef()->GetCallRef(TASK_HEARTBEAT, 900 + i);
        auto* task = new ProbeTask(TASK_GET_BALANCE);
        f.hub->AddTask(task);
        QVERIFY(!task->IsRunning());
        f.hub->RunNextTask();
        QVERIFY(!task->IsRunning());
        f.Tick(34);
        QVERIFY(!task->IsRunning());
        f.Tick(1); // the references age out and the queue goes on
        QVERIFY(task->IsRunning());
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 31);
        QVERIFY(QTest::qWaitFor([&] { return f.events.endedTypes.size() == 1; }, 5000));
    }

    void sixteenReferencesOutStillLetTheHeadStart()
    {
        ServerFixture f;
        QVERIFY(f.Connect());
        for (int i = 0; i < 16; ++i)
            f.hub->GetCallRef()->GetCallRef(TASK_HEARTBEAT, 900 + i);
        auto* task = new ProbeTask(TASK_GET_BALANCE);
        f.hub->AddTask(task);
        QVERIFY(task->IsRunning());
    }

    // Answers the server sends on references no running task holds, or on
    // no reference at all, reach no task; only the first is logged.
    void answersWithoutTheirTaskAreDropped()
    {
        ServerFixture f;
        QVERIFY(f.Connect());
        LINE_MSG_Auth_Balance_Info_Ack ack;
        Vexo_Line_Set_Result(200, 0, &ack.result);
        Vexo_Line_Set_Head(0, LINE_PRO_AUTH, 0, 0, 0, 1, 19, &ack.head);
        f.server.SendMessage(FakeFaxServer::PackMessage(ack));
        Vexo_Line_Set_Head(9, LINE_PRO_AUTH, 0, 0, 0, 1, 19, &ack.head);
        f.server.SendMessage(FakeFaxServer::PackMessage(ack));
        // Stream order: once the second is handled, so is the first.
        QVERIFY(QTest::qWaitFor([&] { return f.LogHas("that no request asked for"); }, 5000));
        QCOMPARE(f.LogCount("that no request asked for"), 1);
        QVERIFY(f.LogHas("that no request asked for (callref:9 group:2 msg:19)"));
    }

    // Messages the server starts itself reach the task on their reference
    // only in the address-book group.
    void serverStartedMessagesReachTheirTaskOnlyInGroupFive()
    {
        ServerFixture f;
        f.server.Forget(LINE_PRO_AUTH, LINE_MSG_Auth_Balance_Info::kMsgType);
        QVERIFY(f.Connect());
        auto* task = new ProbeTask(TASK_ADDRESS_BOOK);
        f.hub->AddTask(task);
        QVERIFY(QTest::qWaitFor([&] { return f.server.Requests().size() == 1; }, 5000));
        LINE_MSG_Auth_Balance_Info_Ack notice;
        Vexo_Line_Set_Head(uint16_t(task->sentRef), LINE_PRO_AUTH, 0, 0, 0, 0, 19, &notice.head);
        f.server.SendMessage(FakeFaxServer::PackMessage(notice));
        Vexo_Line_Set_Head(uint16_t(task->sentRef), LINE_PRO_ADDR, 0, 0, 0, 0, 19, &notice.head);
        f.server.SendMessage(FakeFaxServer::PackMessage(notice));
        // Stream order: the group-2 message was handled before this one.
        QVERIFY(QTest::qWaitFor([&] { return task->answers >= 1; }, 5000));
        QCOMPARE(task->answers, 1);
        QVERIFY(!f.LogHas("that no request asked for"));
    }

    // A task keeps a reference alive past its own time-out (as an upload
    // does piece by piece) and ends unanswered. The next task must get
    // neither its id nor the late answer on that reference, of whatever
    // kind it is; once the reference is reclaimed the id is free again.
    void lateAnswerToAnEndedTaskReachesNoOtherTask_data()
    {
        QTest::addColumn<int>("nextType");
        QTest::newRow("same kind") << int(TASK_GET_BALANCE);
        QTest::newRow("another kind") << int(TASK_GET_FAX_LIST);
    }
    void lateAnswerToAnEndedTaskReachesNoOtherTask()
    {
        QFETCH(int, nextType);
        ServerFixture f;
        f.server.Forget(LINE_PRO_AUTH, LINE_MSG_Auth_Balance_Info::kMsgType);
        QVERIFY(f.Connect());
        auto* ended = new ProbeTask(TASK_GET_BALANCE);
        f.hub->AddTask(ended);
        QVERIFY(QTest::qWaitFor([&] { return f.server.Requests().size() == 1; }, 5000));
        const FakeFaxRequest request = f.server.Requests().front();
        f.Tick(20);
        QVERIFY(f.hub->GetCallRef()->DelayCallRef(ended->sentRef));
        f.Tick(15);
        QCOMPARE(f.events.endedTypes, (std::vector<int>{TASK_GET_BALANCE})); // timed out
        QCOMPARE(f.hub->GetCallRef()->GetUID(request.head.callref), 1);

        auto* next = new ProbeTask(nextType);
        f.hub->AddTask(next);
        QVERIFY(next->IsRunning());
        QCOMPARE(next->GetUID(), uint16_t(2));
        QVERIFY(QTest::qWaitFor([&] { return f.server.Requests().size() == 2; }, 5000));
        LINE_MSG_Auth_Balance_Info_Ack late;
        Vexo_Line_Set_Result(200, 0, &late.result);
        QVERIFY(f.server.Answer(request, late));
        QVERIFY(QTest::qWaitFor([&] { return f.LogHas("that no request asked for (callref:1 "); },
                                5000));
        QCOMPARE(next->answers, 0);
        QVERIFY(next->IsRunning());

        f.Tick(20); // the ended task's reference ages out
        QCOMPARE(f.hub->GetCallRef()->GetUID(request.head.callref), 0);
        auto* third = new ProbeTask(TASK_GET_FAX_LIST);
        f.hub->AddTask(third);
        QCOMPARE(third->GetUID(), uint16_t(1));
    }

    // After a drop the queue keeps its tasks; once connected again the
    // controller empties it, and no task announces an end.
    void reconnectEmptiesTheQueueWithoutEvents()
    {
        ServerFixture f;
        f.server.Forget(LINE_PRO_AUTH, LINE_MSG_Auth_Balance_Info::kMsgType);
        QVERIFY(f.Connect());
        f.hub->AddTask(new ProbeTask(TASK_GET_BALANCE));
        f.hub->AddTask(new ProbeTask(TASK_GET_FAX_LIST));
        QVERIFY(QTest::qWaitFor([&] { return f.server.Requests().size() == 1; }, 5000));
        f.server.DropConnection();
        QVERIFY(QTest::qWaitFor([&] { return f.events.Count(XEVENT_CLOSE_SOCKET) == 1; }, 5000));
        QVERIFY(!f.hub->IsSocketIdle());
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 2);
        f.hub->GetSocket()->abort();
        QVERIFY(f.Connect());
        f.hub->GetTaskPool()->ClearTasks();
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QVERIFY(f.events.endedTypes.empty());
    }
};

QTEST_GUILESS_MAIN(TestCObjMainServer)
#include "TestCObjMainServer.moc"
