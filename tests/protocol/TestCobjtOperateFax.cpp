/*
 * Runs one fax operation task against the fake server for each data row and checks how its ids are
 * split into operate requests. The server handler answers requests in order with the row's
 * scripted results. The test then checks each request's ids, operation code and pool type, and the
 * operation events and user tips that follow. `MakeOperation` builds the task, `batches_data`
 * supplies the scenarios and `batches` drives the fixture and compares every outcome.
 */
#include "CobjtOperateFax.h"
#include "FaxTaskFixture.h"

namespace
{
// Builds a send-pool operation over consecutive ids starting at 1000 (ids 3 gives 1000, 1001 and
// 1002); the caller hands the new task to `AddTask`.
CobjtOperateFax* MakeOperation(int ids, int opCode)
{
    auto* task = new CobjtOperateFax;
    task->m_nPoolType = POOL_SEND;
    task->m_nOpCode = opCode;
    for (int i = 0; i < ids; ++i)
        task->m_listFaxId.push_back(uint32_t(1000 + i));
    return task;
}
} // namespace

class TestCobjtOperateFax : public QObject
{
    Q_OBJECT

private slots:
    // Ids go out 100 per request, one request after each answer, and each
    // answer is announced with its ids and whether the server carried it
    // out; a refused batch tells the user (once per task) and the next batch
    // still goes; a result that is neither success nor error stops the rest.
    void batches_data()
    {
        // Columns: how many ids the task carries, the server's result for each request in arrival
        // order, the expected id count per request, the expected `m_bAccepted` per operation
        // event, and the expected number of tips.
        QTest::addColumn<int>("ids");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QList<int>>("batchSizes");
        QTest::addColumn<QList<bool>>("accepted");
        QTest::addColumn<int>("tips");
        QTest::newRow("none") << 0 << QList<int>{} << QList<int>{} << QList<bool>{} << 0;
        QTest::newRow("100") << 100 << QList<int>{200} << QList<int>{100} << QList<bool>{true} << 0;
        QTest::newRow("101") << 101 << QList<int>{200, 200} << QList<int>{100, 1}
                             << QList<bool>{true, true} << 0;
        QTest::newRow("250") << 250 << QList<int>{200, 200, 200} << QList<int>{100, 100, 50}
                             << QList<bool>{true, true, true} << 0;
        QTest::newRow("403 then on")
            << 150 << QList<int>{403, 200} << QList<int>{100, 50} << QList<bool>{false, true} << 1;
        QTest::newRow("500 then on")
            << 150 << QList<int>{500, 200} << QList<int>{100, 50} << QList<bool>{false, true} << 1;
        QTest::newRow("two refusals, one tip")
            << 150 << QList<int>{403, 500} << QList<int>{100, 50} << QList<bool>{false, false} << 1;
        // Only one request goes out, and no operation event or tip follows, so `accepted` is empty
        // while `batchSizes` still holds 100.
        QTest::newRow("201 stops")
            << 150 << QList<int>{201} << QList<int>{100} << QList<bool>{} << 0;
    }
    void batches()
    {
        QFETCH(int, ids);
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, batchSizes);
        QFETCH(QList<bool>, accepted);
        QFETCH(int, tips);
        FaxTaskFixture f;
        int answered = 0;
        f.server.OnRequest(LINE_PRO_FAX, LINE_MSG_Fax_Req_Operate::kMsgType,
                           [&](const FakeFaxRequest& request)
                           {
                               LINE_MSG_Fax_Req_Operate_Ack ack;
                               // `answered` counts the requests seen so far; once the scripted
                               // list runs out, the answer falls back to 200.
                               Vexo_Line_Set_Result(uint16_t(results.value(answered++, 200)), 0,
                                                    &ack.result);
                               f.server.Answer(request, ack);
                           });
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeOperation(ids, 3));
        QVERIFY(f.WaitForIdlePool());
        const auto requests = f.RequestsOf<LINE_MSG_Fax_Req_Operate>();
        QCOMPARE(int(requests.size()), batchSizes.size());
        // `next` is the first id each batch must start with; for 250 ids it runs 1000, 1100, 1200.
        uint32_t next = 1000;
        for (int i = 0; i < batchSizes.size(); ++i)
        {
            QCOMPARE(int(requests[size_t(i)].fax_seq_id.size()), batchSizes[i]);
            QCOMPARE(requests[size_t(i)].fax_seq_id.front().value, next);
            QCOMPARE(int(requests[size_t(i)].fax_ind.op_code), 3);
            QCOMPARE(int(requests[size_t(i)].fax_ind.pool_type), int(POOL_SEND));
            next += uint32_t(batchSizes[i]);
        }
        // The event count follows `accepted`, not `batchSizes`, because a stopped task sends a
        // request that no event reports.
        QCOMPARE(int(f.events.operations.size()), accepted.size());
        next = 1000;
        for (int i = 0; i < accepted.size(); ++i)
        {
            const XOperateFaxEvent& answer = f.events.operations[size_t(i)];
            QCOMPARE(answer.m_bAccepted, accepted[i]);
            QCOMPARE(answer.m_nOpCode, 3);
            QCOMPARE(answer.m_nPoolType, int(POOL_SEND));
            QCOMPARE(int(answer.m_faxIds.size()), batchSizes[i]);
            QCOMPARE(answer.m_faxIds.front(), next);
            next += uint32_t(batchSizes[i]);
        }
        QCOMPARE(int(f.events.tips.size()), tips);
        if (tips)
            QCOMPARE(GbkCodec::ToUnicode(f.events.tips.front()),
                     QString::fromUtf8("无法进行这个操作."));
        // All 32 call references must be free again, whether batches were accepted, refused or
        // stopped.
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }
};

QTEST_GUILESS_MAIN(TestCobjtOperateFax)
#include "TestCobjtOperateFax.moc"
