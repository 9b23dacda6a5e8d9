// Send states and the operations on faxes through the real client against
// the fake fax server: states asked on the send-state timer five faxes at a
// time, pause, continue and stop sent per server pool, the recycle box, and
// emptying it, which deletes on the server first.

#include "FaxClientFixture.h"

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjModemSend.h"
#include "CObjRecvSeq.h"

#include "CObjSubject.h"
#include "XEvents.h"

namespace
{
using F = FaxClientFixture;

// Counts the state queries as they end: the state requests the server had
// seen at the end of each query.
class QueryCounter : public CInterfaceObserver
{
public:
    QueryCounter(F& f) : m_f(f) { f.hub->GetSubject()->Attach(this); }
    ~QueryCounter() override { m_f.hub->GetSubject()->Detach(this); }
    void UpdateObserver(CXEvent* event) override
    {
        if (event->GetType() == XEVENT_GET_STATE_FINISH)
            seenAtEnd << m_f.Asked<LINE_MSG_Fax_Req_State>();
    }
    QList<int> seenAtEnd;

private:
    F& m_f;
};

// Answers every state request: the fax's first recipient is sent (2), the
// second failed (3, reason 17, one retry); the task itself goes on.
void AnswerStates(F& f)
{
    f.AnswerStates(
        [](LINE_MSG_Fax_Req_State_Ack& ack)
        {
            Vexo_Line_Set_Cov_Status(3, &ack.cov_status);
            for (int i = 0; i < 2; ++i)
            {
                const std::string number = "0755" + std::to_string(8000000 + i);
                ack.number_state.emplace_back();
                Vexo_Line_Set_Number_State(i == 0 ? 2 : 3, i == 0 ? 0 : 17, 1,
                                           int32_t(number.size()), number.data(),
                                           &ack.number_state.back());
            }
        });
}

// The operations the server received: pool, op code and ids of each.
struct Operation
{
    int pool;
    int op;
    QList<uint> ids;
    bool operator==(const Operation& o) const
    {
        return pool == o.pool && op == o.op && ids == o.ids;
    }
};

QList<Operation> Operations(const FakeFaxServer& server)
{
    QList<Operation> operations;
    for (const FakeFaxRequest& request : server.Requests())
    {
        LINE_MSG_Fax_Req_Operate operate;
        if (!request.Is<LINE_MSG_Fax_Req_Operate>() || !request.Unpack(operate))
            continue;
        Operation op{operate.fax_ind.pool_type, operate.fax_ind.op_code, {}};
        for (const LINE_IE_U32& id : operate.fax_seq_id)
            op.ids << id.value;
        operations << op;
    }
    return operations;
}

void AnswerOperations(F& f, int result)
{
    f.server.OnRequest<LINE_MSG_Fax_Req_Operate>(
        [&f, result](const LINE_MSG_Fax_Req_Operate& operate, const FakeFaxRequest& request)
        {
            LINE_MSG_Fax_Req_Operate_Ack ack;
            Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
            ack.fax_ind = operate.fax_ind;
            ack.fax_seq_id = operate.fax_seq_id;
            f.server.Answer(request, ack);
        });
}
} // namespace

namespace QTest
{
template <> char* toString(const Operation& op)
{
    QStringList ids;
    for (uint id : op.ids)
        ids << QString::number(id);
    return qstrdup(qPrintable(
        QStringLiteral("pool %1 op %2 [%3]").arg(op.pool).arg(op.op).arg(ids.join(','))));
}
} // namespace QTest

class TestControlStates : public QObject
{
    Q_OBJECT

private slots:
    void statesOnTheTimerFiveAtATime();
    void operationsPerPool_data();
    void operationsPerPool();
    void modemFaxPausedHere();
    void setAsideFaxIsNotAskedAbout();
    void recycleAndRestore();
    void emptyRecycleBox_data();
    void emptyRecycleBox();
    void emptyRecycleBoxWithNothingIn();
    void emptyRecycleBoxNotConfirmed();
    void emptyRecycleBoxOfflineWaitsForTheLogin();
    void emptyRecycleBoxUnansweredIsTold();
};

// Twelve faxes in 正在发送: the send-state timer asks for 5, 5 and 2 on
// successive rounds, records each recipient's state, and starts over once
// the round is done.
void TestControlStates::statesOnTheTimerFiveAtATime()
{
    F f;
    QVERIFY(f.Ready());
    for (uint32_t id = 3001; id <= 3012; ++id)
        f.StoreSending(id, 2);
    AnswerStates(f);
    QueryCounter queries(f);
    f.Select(GROUP_SENDING);
    QCOMPARE(f.List()->topLevelItemCount(), 12);
    f.server.ClearRequests();

    f.control->Session()->SendStateTimer()->start(20);
    QTRY_VERIFY_WITH_TIMEOUT(queries.seenAtEnd.size() >= 4, 20000);
    f.control->Session()->SendStateTimer()->stop();
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(queries.seenAtEnd.mid(0, 4), (QList<int>{5, 10, 12, 17}));

    FAX_INFO_SEND fax;
    QVERIFY(f.db->SelectSendPool(3012, &fax));
    QCOMPARE(fax.numbers.size(), size_t(2));
    QCOMPARE(int(fax.numbers[0].state_code), 2);
    QCOMPARE(int(fax.numbers[1].state_code), 3);
    QCOMPARE(int(fax.numbers[1].error_code), 17);
    QCOMPARE(fax.numbers[1].retrytime, 1);
    // Still being sent: the rows stay, their state cells follow.
    QCOMPARE(f.List()->topLevelItemCount(), 12);

    // Another box stops new rounds.
    f.Select(GROUP_INBOX);
    const int asked = f.Asked<LINE_MSG_Fax_Req_State>();
    for (int i = 0; i < 3; ++i)
        f.control->Time_FaxSendState();
    QVERIFY(f.WaitForIdlePool());
    QVERIFY(f.Asked<LINE_MSG_Fax_Req_State>() - asked <= 12);
    f.control->Time_FaxSendState();
    QVERIFY(f.WaitForIdlePool());
    const int settled = f.Asked<LINE_MSG_Fax_Req_State>();
    f.control->Time_FaxSendState();
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(f.Asked<LINE_MSG_Fax_Req_State>(), settled);
}

void TestControlStates::operationsPerPool_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("result");
    QTest::newRow("pause") << 1 << 200;
    QTest::newRow("continue") << 2 << 200;
    QTest::newRow("stop") << 3 << 200;
    QTest::newRow("pause refused") << 1 << 403;
    QTest::newRow("stop refused") << 3 << 403;
}

// A selection of a sent and a marketing fax: one request per server pool,
// the sent pool first, each with its own ids only; nothing changes locally
// (the rows follow the states the server reports). A refusal is shown.
void TestControlStates::operationsPerPool()
{
    QFETCH(int, op);
    QFETCH(int, result);
    F f;
    QVERIFY(f.Ready());
    AnswerOperations(f, result);
    f.StoreSending(3001, 1);
    f.StoreSending(3002, 1);
    f.StoreMarketing(3003);
    f.Select(GROUP_SENDING);
    f.SelectRows({F::kMarketSeq + 3003, F::kSendSeq + 3002, F::kSendSeq + 3001});
    f.server.ClearRequests();
    switch (op)
    {
    case 1:
        f.control->Ctl_PauseSend();
        break;
    case 2:
        f.control->Ctl_ContinueSend();
        break;
    default:
        f.control->Ctl_StopSend();
        break;
    }
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(Operations(f.server), (QList<Operation>{{1, op, {3002, 3001}}, {2, op, {3003}}}));
    QCOMPARE(f.Flags(F::kSendSeq + 3001), 0);
    QCOMPARE(f.ListIds().size(), 3);
    if (result == 200)
        QVERIFY(f.messages.Texts().isEmpty());
    else
        QTRY_VERIFY(f.messages.Texts().contains(QStringLiteral("无法进行这个操作.")));
}

namespace
{
QString RowText(const QTreeWidgetItem* row)
{
    QStringList cells;
    for (int i = 0; row != nullptr && i < row->columnCount(); ++i)
        cells << row->text(i);
    return cells.join(QLatin1Char('|'));
}
} // namespace

// 暂停 and 继续 on a fax sent through the local modem reach its sender and
// never the server: the fax waits as 用户暂停, then goes on as 正常.
void TestControlStates::modemFaxPausedHere()
{
    F f;
    QVERIFY(f.Ready());
    AnswerOperations(f, 200);
    CObjConfig::Instance()->SetString(CONFIG_USB_COM, "ttyNONE");
    const uint32_t localId = f.db->NextLocalSendId();
    QVERIFY(CObjFaxInfoDB::IsLocalSend(localId));
    f.StoreSending(localId, 2);
    f.StoreSending(3001, 1);
    f.Select(GROUP_SENDING);
    const uint modemRow = F::kSendSeq + localId;
    f.SelectRows({modemRow, F::kSendSeq + 3001});
    f.server.ClearRequests();

    f.control->Ctl_PauseSend();
    QVERIFY(f.WaitForIdlePool());
    FAX_INFO_SEND fax;
    QVERIFY(f.db->SelectSendPool(localId, &fax));
    QCOMPARE(int(fax.fi_state_ind), 6);
    QVERIFY2(RowText(f.Row(modemRow)).contains(QStringLiteral("用户暂停")),
             qPrintable(RowText(f.Row(modemRow))));
    QCOMPARE(Operations(f.server), (QList<Operation>{{1, 1, {3001}}}));

    f.SelectRows({modemRow});
    f.server.ClearRequests();
    f.control->Ctl_ContinueSend();
    QVERIFY(f.WaitForIdlePool());
    QVERIFY(f.db->SelectSendPool(localId, &fax));
    QCOMPARE(int(fax.fi_state_ind), 0);
    QVERIFY(!RowText(f.Row(modemRow)).contains(QStringLiteral("用户暂停")));
    QCOMPARE(Operations(f.server), QList<Operation>{});
}

// A fax set aside when the server gave its id to another keeps its last
// states: the server is neither asked for them nor told to stop it, and
// no image of it is fetched, since its id now names another fax there.
void TestControlStates::setAsideFaxIsNotAskedAbout()
{
    F f;
    QVERIFY(f.Ready());
    AnswerStates(f);
    AnswerOperations(f, 200);
    const uint32_t aside = CObjFaxInfoDB::kSetAsideFirst;
    f.StoreSending(aside, 2);
    f.StoreSending(3001, 2);
    f.Select(GROUP_SENDING);
    f.server.ClearRequests();
    f.control->Time_FaxSendState();
    QVERIFY(f.WaitForIdlePool());
    QList<uint> asked;
    for (const FakeFaxRequest& request : f.server.Requests())
    {
        LINE_MSG_Fax_Req_State state;
        if (request.Is<LINE_MSG_Fax_Req_State>() && request.Unpack(state))
            asked << state.fax_seq_id.value;
    }
    QCOMPARE(asked, QList<uint>{3001});

    f.SelectRows({F::kSendSeq + aside, F::kSendSeq + 3001});
    f.server.ClearRequests();
    f.control->Ctl_StopSend();
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(Operations(f.server), (QList<Operation>{{1, 3, {3001}}}));
    QVERIFY(!f.hub->AddDownloadFaxTask(int32_t(aside), POOL_SEND));
    QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_DOWNLOAD_FAX), 0);
}

// A draft goes into the recycle box (Flags 1 -> 5) and comes back (1);
// a received fax keeps its on-server mark both ways.
void TestControlStates::recycleAndRestore()
{
    F f;
    QVERIFY(f.Ready());
    f.StoreCreated(7, LOCAL_BOX_DRAFT);
    f.Select(GROUP_DRAFTS);
    f.SelectRows({F::kCreateSeq + 7});
    f.control->Ctl_DelSelectFax();
    QCOMPARE(f.Flags(F::kCreateSeq + 7), 5);
    QVERIFY(f.Row(F::kCreateSeq + 7) == nullptr);
    QVERIFY(f.Box(GROUP_RECYCLE)->text(0).contains('1'));

    f.Select(GROUP_INBOX);
    f.SelectRows({1001, 1002});
    f.control->Ctl_DelSelectFax();
    QCOMPARE(f.Flags(1001), FAX_FLAG_ON_SERVER | FAX_FLAG_RECYCLE);
    QCOMPARE(f.ListIds(), QList<uint>{1003});

    f.Select(GROUP_RECYCLE);
    QCOMPARE(f.List()->topLevelItemCount(), 3);
    f.SelectRows({F::kCreateSeq + 7, 1001});
    f.control->Ctl_Restore();
    QCOMPARE(f.Flags(F::kCreateSeq + 7), 1);
    QCOMPARE(f.Flags(1001), int(FAX_FLAG_ON_SERVER));
    QCOMPARE(f.ListIds(), QList<uint>{1002});
    f.Select(GROUP_DRAFTS);
    QCOMPARE(f.ListIds(), QList<uint>{F::kCreateSeq + 7});
    QCOMPARE(Operations(f.server), QList<Operation>{}); // all of it local
}

void TestControlStates::emptyRecycleBox_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("server deletes") << 200;
    QTest::newRow("server refuses") << 403;
    QTest::newRow("server fails") << 500;
}

// The server deletes first: a fax leaves this machine, row and image, only
// once the server confirmed; a refusal keeps every server fax and tells
// the user. A created fax, and a modem fax the server has not got yet,
// live here alone and go at once.
void TestControlStates::emptyRecycleBox()
{
    QFETCH(int, result);
    const bool deleted = result == 200;
    F f;
    QVERIFY(f.Ready());
    AnswerOperations(f, result);
    f.StoreSending(3001, 2, FAX_FLAG_RECYCLE);
    f.StoreCreated(7, LOCAL_BOX_DRAFT | FAX_FLAG_RECYCLE);
    const uint modemFax = CObjRecvSeq::kFirst;
    f.StoreReceived(modemFax, FAX_FLAG_RECYCLE);
    QVERIFY(f.WriteImage(1001, FakeFaxImage::Make(1, 1)));
    QVERIFY(f.WriteImage(F::kSendSeq + 3001, FakeFaxImage::Make(1, 2)));
    QVERIFY(f.WriteImage(F::kCreateSeq + 7, FakeFaxImage::Make(1, 3)));
    QVERIFY(f.WriteImage(modemFax, FakeFaxImage::Make(1, 4)));
    f.Select(GROUP_INBOX);
    f.SelectRows({1001});
    f.control->Ctl_DelSelectFax();
    f.Select(GROUP_RECYCLE);
    QCOMPARE(f.List()->topLevelItemCount(), 4);
    f.server.ClearRequests();

    f.messages.SetNextAnswer(QMessageBox::Ok);
    f.control->Ctl_EmptyRecycleFax();
    QCOMPARE(f.messages.Texts().value(0),
             QStringLiteral("回收箱中的传真会被彻底删除，确定要清空吗?"));
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(Operations(f.server), (QList<Operation>{{0, 4, {1001}}, {1, 4, {3001}}}));
    QCOMPARE(f.Flags(F::kCreateSeq + 7), -1);
    QVERIFY(!QFile::exists(f.ImagePath(F::kCreateSeq + 7)));
    QCOMPARE(f.Flags(modemFax), -1);
    QVERIFY(!QFile::exists(f.ImagePath(modemFax)));
    QCOMPARE(f.Flags(1001) == -1, deleted);
    QCOMPARE(f.Flags(F::kSendSeq + 3001) == -1, deleted);
    QCOMPARE(QFile::exists(f.ImagePath(1001)), !deleted);
    QCOMPARE(QFile::exists(f.ImagePath(F::kSendSeq + 3001)), !deleted);
    QCOMPARE(f.db->QueryInt("SELECT COUNT(*) FROM tb_Number WHERE fax_seq_id=100003001"),
             deleted ? 0 : 2);
    QCOMPARE(f.List()->topLevelItemCount(), deleted ? 0 : 2);
    QTRY_COMPARE(f.messages.Texts().size(), deleted ? 1 : 2);
    if (!deleted)
        QCOMPARE(f.messages.Texts().last(), QStringLiteral("无法进行这个操作."));
}

void TestControlStates::emptyRecycleBoxWithNothingIn()
{
    F f;
    QVERIFY(f.Ready());
    f.Select(GROUP_RECYCLE);
    f.control->Ctl_EmptyRecycleFax();
    QVERIFY(f.messages.Texts().isEmpty()); // a tip at the list, no question
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(Operations(f.server), QList<Operation>{});
}

void TestControlStates::emptyRecycleBoxNotConfirmed()
{
    F f;
    QVERIFY(f.Ready());
    f.StoreCreated(7, LOCAL_BOX_DRAFT | FAX_FLAG_RECYCLE);
    f.StoreSending(3001, 1, FAX_FLAG_RECYCLE);
    f.Select(GROUP_RECYCLE);
    f.messages.SetNextAnswer(QMessageBox::Cancel);
    f.control->Ctl_EmptyRecycleFax();
    QVERIFY(f.WaitForIdlePool());
    QCOMPARE(Operations(f.server), QList<Operation>{});
    QCOMPARE(f.Flags(F::kCreateSeq + 7), LOCAL_BOX_DRAFT | FAX_FLAG_RECYCLE);
    QCOMPARE(f.List()->topLevelItemCount(), 2);
}

// Offline, the user learns that the server's faxes are not deleted yet; the
// deletion waits in the queue through the reconnect, as a send does, and
// goes once the new login is accepted.
void TestControlStates::emptyRecycleBoxOfflineWaitsForTheLogin()
{
    F f;
    QVERIFY(f.Ready());
    AnswerOperations(f, 200);
    f.StoreSending(3001, 1, FAX_FLAG_RECYCLE);
    f.Select(GROUP_RECYCLE);
    f.server.DropConnection();
    QTRY_VERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    f.server.ClearRequests();
    f.messages.SetNextAnswer(QMessageBox::Ok);
    f.control->Ctl_EmptyRecycleFax();
    QCOMPARE(f.messages.Texts().value(1),
             QStringLiteral("现在没有连接到服务器,服务器上的1份传真还没有删除,连接后会继续删除."));
    QVERIFY(f.Flags(F::kSendSeq + 3001) != -1);

    f.control->Session()->Time_LoginAgain();
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
    QTRY_COMPARE(f.Flags(F::kSendSeq + 3001), -1);
    QCOMPARE(Operations(f.server), (QList<Operation>{{1, 4, {3001}}}));
}

// A server that never answers: the faxes stay, and the user is told why
// once the request gives up.
void TestControlStates::emptyRecycleBoxUnansweredIsTold()
{
    F f;
    QVERIFY(f.Ready());
    f.server.OnRequest<LINE_MSG_Fax_Req_Operate>(
        [](const LINE_MSG_Fax_Req_Operate&, const FakeFaxRequest&) {});
    f.StoreSending(3001, 1, FAX_FLAG_RECYCLE);
    f.Select(GROUP_RECYCLE);
    f.messages.SetNextAnswer(QMessageBox::Ok);
    f.control->Ctl_EmptyRecycleFax();
    QTRY_COMPARE(Operations(f.server).size(), 1);
    for (int tick = 0; tick < 60 && f.hub->GetTaskPool()->GetTaskCount() > 0; ++tick)
    {
        XTimerLoopEvent second;
        f.hub->GetTaskPool()->UpdateObserver(&second);
    }
    QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
    QTRY_COMPARE(f.messages.Texts().value(1),
                 QStringLiteral("服务器没有回应,服务器上的传真没有删除,请稍后再清空回收箱."));
    QVERIFY(f.Flags(F::kSendSeq + 3001) != -1);
}

QTEST_MAIN(TestControlStates)
#include "TestControlStates.moc"
