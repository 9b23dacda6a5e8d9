// The balance task against the fake fax server.

#include "AccountTaskFixture.h"
#include "CObjConfig.h"
#include "CobjtGetBalance.h"

class TestCobjtGetBalance : public QObject
{
    Q_OBJECT

private slots:
    // Columns: the result code, the balance in the answer, the value expected in the configuration
    // afterwards (55 is seeded), and the expected count of unpack-error lines. Only 200 stores and
    // announces, even a balance of 0. A 204, a refusal and an undecodable answer all keep 55.
    void answerSetsTheBalanceOnlyOnSuccess_data()
    {
        QTest::addColumn<int>("result"); // 0: an answer that does not decode
        QTest::addColumn<int>("balance");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("unpackErrors");
        QTest::newRow("200") << 200 << 1234 << 1234 << 0;
        QTest::newRow("200, nothing left") << 200 << 0 << 0 << 0;
        QTest::newRow("204") << 204 << 1234 << 55 << 0;
        QTest::newRow("refused") << 500 << 1234 << 55 << 0;
        QTest::newRow("garbage") << 0 << 1234 << 55 << 1;
    }
    void answerSetsTheBalanceOnlyOnSuccess()
    {
        QFETCH(int, result);
        QFETCH(int, balance);
        QFETCH(int, stored);
        QFETCH(int, unpackErrors);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        // The seed differs from every answered balance, so a kept value is told apart from a
        // written one.
        GetConfig()->SetInt(CONFIG_BALANCE, 55);
        f.AnswerEach<LINE_MSG_Auth_Balance_Info_Ack>(
            result, [balance](LINE_MSG_Auth_Balance_Info_Ack& ack)
            { Vexo_Line_Set_Balance(uint32_t(balance), &ack.balance); });
        f.AddTask(new CobjtGetBalance());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(CObjConfig::GetInt(CONFIG_BALANCE, -1), stored);
        // One balance event on 200, none otherwise.
        const std::vector<int> announced =
            result == 200 ? std::vector<int>{balance} : std::vector<int>{};
        QCOMPARE(f.events.balances, announced);
        QCOMPARE(f.LogCount("Vexo_Line_Unpack_Msg_Auth_Balance_Info_Ack unpack error"),
                 unpackErrors);
        const auto requests = f.RequestsOf<LINE_MSG_Auth_Balance_Info>();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(int(requests[0].segment_ind.value), 21);
    }

    // With no answer, 34 ticks still leave the task waiting and the 35th removes it. The
    // configured balance stays 55 and nothing is announced.
    void silentServerLeavesTheBalance()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        GetConfig()->SetInt(CONFIG_BALANCE, 55);
        f.AddTask(new CobjtGetBalance());
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Balance_Info>());
        f.Tick(34);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1);
        f.Tick();
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(CObjConfig::GetInt(CONFIG_BALANCE, -1), 55);
        QVERIFY(f.events.balances.empty());
    }
};

QTEST_GUILESS_MAIN(TestCobjtGetBalance)
#include "TestCobjtGetBalance.moc"
