// The client report task against the fake fax server, driven as the
// controller's heartbeat drives it: on a quiet heartbeat of an online user,
// the oldest queued report goes out, and only the server's 200 removes it.

#include "AccountTaskFixture.h"
#include "CObjCurrentUser.h"
#include "CobjtClientInfo.h"

#include <deque>

namespace
{
// One heartbeat as the controller runs it: a report only for an online user
// and an empty task pool. True when a report was queued.
bool HeartbeatRound(AccountTaskFixture& f)
{
    if (!f.hub->GetCurrentUser()->IsOnline() || f.hub->GetTaskPool()->GetTaskCount() != 0)
        return false;
    std::string text;
    const int id = f.hub->GetFirstFeedback(text);
    if (text.empty())
        return false;
    auto* task = new CobjtClientInfo();
    task->m_nFeedbackId = id;
    task->m_strText = text;
    f.AddTask(task);
    return true;
}

std::vector<std::string> QueuedReports(AccountTaskFixture& f)
{
    const QByteArray xml = f.folder.ReadFile(QStringLiteral("Data/FeedBack.xml"));
    std::vector<std::string> out;
    int from = 0;
    while ((from = xml.indexOf("cont=\"", from)) >= 0)
    {
        from += 6;
        out.push_back(xml.mid(from, xml.indexOf('"', from) - from).toStdString());
    }
    return out;
}

// Answers each report with the next result of the list (200 when it runs out),
// and keeps the texts sent.
struct ReportServer
{
    ReportServer(AccountTaskFixture& f, std::deque<int> results) : results(std::move(results))
    {
        f.server.OnRequest<LINE_MSG_Auth_Cli_Trans>(
            [this, &f](const LINE_MSG_Auth_Cli_Trans& report, const FakeFaxRequest& request)
            {
                sent.push_back(report.cli_trans_text.data);
                int result = 200;
                if (!this->results.empty())
                {
                    result = this->results.front();
                    this->results.pop_front();
                }
                if (result == 0)
                {
                    f.server.SendMessageTo(request.from,
                                           AccountTaskFixture::GarbageAnswer(request));
                    return;
                }
                LINE_MSG_Auth_Cli_Trans_Ack ack;
                Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
                f.server.Answer(request, ack);
            });
    }
    std::deque<int> results;
    std::vector<std::string> sent;
};
} // namespace

class TestCobjtClientInfo : public QObject
{
    Q_OBJECT

private slots:
    void reportsQueuedOfflineLeaveOneAtATimeOnceOnline()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        // Queued within one second: all three share one id.
        f.hub->SaveFeedback("r1");
        f.hub->SaveFeedback("r2");
        f.hub->SaveFeedback("r3");
        ReportServer server(f, {200, 500, 0});
        QVERIFY(!HeartbeatRound(f)); // offline: nothing leaves
        Settle();
        QVERIFY(server.sent.empty());

        f.hub->GetCurrentUser()->SetOnline(true);
        QVERIFY(HeartbeatRound(f));
        QVERIFY(!HeartbeatRound(f)); // the report task is still queued
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(server.sent, (std::vector<std::string>{"r1"}));
        QCOMPARE(QueuedReports(f), (std::vector<std::string>{"r2", "r3"}));

        // Refused: the report stays first, and the refusal is itself reported.
        QVERIFY(HeartbeatRound(f));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.LogCount("Vexo_Line_Unpack_Msg_Auth_Cli_Trans_Ack Error_rsp:500"), 1);
        std::vector<std::string> queued = QueuedReports(f);
        QCOMPARE(queued.size(), size_t(3));
        QCOMPARE(queued[0], std::string("r2"));
        QVERIFY(QByteArray::fromStdString(queued[2]).contains("Error_rsp:500"));

        // An answer that does not decode removes nothing either.
        QVERIFY(HeartbeatRound(f));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.LogCount("Vexo_Line_Unpack_Msg_Auth_Cli_Trans_Ack 解包错误"), 1);
        QCOMPARE(QueuedReports(f)[0], std::string("r2"));

        while (HeartbeatRound(f))
            QVERIFY(f.WaitForIdlePool());
        QVERIFY(QueuedReports(f).empty());
        QCOMPARE(server.sent.size(), size_t(7));
        QCOMPARE(server.sent[1], std::string("r2"));
        QCOMPARE(server.sent[2], std::string("r2"));
        QCOMPARE(server.sent[3], std::string("r2"));
        QCOMPARE(server.sent[4], std::string("r3"));
    }

    void silentServerLeavesTheReportQueued()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.hub->SaveFeedback("only");
        f.hub->GetCurrentUser()->SetOnline(true);
        QVERIFY(HeartbeatRound(f));
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Cli_Trans>());
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(QueuedReports(f)[0], std::string("only"));
    }

    void tolerableResultStillKeepsTheReport()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.hub->SaveFeedback("only");
        f.hub->GetCurrentUser()->SetOnline(true);
        ReportServer server(f, {205});
        QVERIFY(HeartbeatRound(f));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(QueuedReports(f)[0], std::string("only"));
    }

    void longReportIsCutBeforeAChineseCharacter_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<int>("sentBytes");
        const QByteArray zhong = QByteArray::fromHex("D6D0"); // 中
        QTest::newRow("fits exactly") << QByteArray(int(CobjtClientInfo::kMaxTextBytes), 'x')
                                      << int(CobjtClientInfo::kMaxTextBytes);
        QTest::newRow("Chinese over the edge") << QByteArray("ab") + zhong.repeated(1500) << 1980;
        QTest::newRow("Chinese up to the edge") << QByteArray("a") + zhong.repeated(1500) << 1981;
        QTest::newRow("plain text far over")
            << QByteArray(6000, 'y') << int(CobjtClientInfo::kMaxTextBytes);
    }
    void longReportIsCutBeforeAChineseCharacter()
    {
        QFETCH(QByteArray, report);
        QFETCH(int, sentBytes);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        ReportServer server(f, {});
        auto* task = new CobjtClientInfo();
        task->m_strText = report.toStdString();
        f.AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(server.sent.size(), size_t(1));
        QCOMPARE(int(server.sent[0].size()), sentBytes);
        QCOMPARE(QByteArray::fromStdString(server.sent[0]), report.left(sentBytes));
        // What arrived converts back without a broken character.
        QVERIFY(!GbkCodec::ToUnicode(server.sent[0]).contains(QChar::ReplacementCharacter));
    }
};

QTEST_GUILESS_MAIN(TestCobjtClientInfo)
#include "TestCobjtClientInfo.moc"
