#include "CObjConfig.h"
#include "CobjtGetFaxList.h"
#include "FaxTaskFixture.h"

#include <set>

namespace
{
// A fax server box: its sequence number, the ids it lists, and the
// information requests it holds until the test answers them (or answers
// each at once).
class ListServer
{
public:
    ListServer(FaxTaskFixture& f, uint32_t serverSeq, std::vector<uint32_t> ids)
        : m_f(f), m_ids(std::move(ids))
    {
        LINE_MSG_Fax_Server_Seq_Ack seq;
        Vexo_Line_Set_Result(200, 0, &seq.result);
        Vexo_Line_Set_Sync_Seq(serverSeq, &seq.sync_seq);
        f.server.AnswerWith(seq);
        f.server.OnRequest(LINE_PRO_FAX, LINE_MSG_Fax_Pool_List::kMsgType,
                           [this](const FakeFaxRequest& request) { AnswerList(request); });
        f.server.OnRequest<LINE_MSG_Fax_Info>(
            [this](const LINE_MSG_Fax_Info& info, const FakeFaxRequest& request)
            {
                held.push_back({info.fax_seq_id.value, request});
                if (answerAtOnce)
                    AnswerInfo(held.size() - 1);
            });
    }

    // The ids in two answers: 206 (more to come), then 200.
    void AnswerList(const FakeFaxRequest& request)
    {
        const size_t half = m_ids.size() / 2;
        for (int part = 0; part < 2; ++part)
        {
            LINE_MSG_Fax_Pool_List_Ack ack;
            Vexo_Line_Set_Result(part == 0 ? 206 : 200, 0, &ack.result);
            const size_t from = part == 0 ? 0 : half;
            const size_t to = part == 0 ? half : m_ids.size();
            for (size_t i = from; i < to; ++i)
            {
                ack.fax_seq_id.emplace_back();
                Vexo_Line_Set_Fax_Seq_Id(m_ids[i], &ack.fax_seq_id.back());
            }
            m_f.server.Answer(request, ack);
        }
    }

    void AnswerInfo(size_t index, int result = 200)
    {
        const auto& [id, request] = held[index];
        if (resultOf)
            result = resultOf(id);
        LINE_MSG_Fax_Info_Ack ack;
        Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, uint8_t(poolOf ? poolOf(id) : 0), 0, &ack.fax_ind);
        Vexo_Line_Set_Fax_Seq_Id(id, &ack.fax_seq_id);
        Vexo_Line_Set_Fax_Pages(2, &ack.fax_pages);
        Vexo_Line_Set_Time_Up(1700000000 + id, &ack.time_up);
        const std::string caller = callerOf ? callerOf(id) : "0755" + std::to_string(id);
        Vexo_Line_Set_Caller(int32_t(caller.size()), caller.data(), &ack.caller);
        Vexo_Line_Set_Fax_Marks(1, 0, &ack.fax_marks);
        Vexo_Line_Set_Fi_State_Ind(1, &ack.fi_state_ind);
        Vexo_Line_Set_Total_Num(10, &ack.total_num);
        Vexo_Line_Set_Bill_Num(4, &ack.bill_num);
        ack.number_state.emplace_back();
        Vexo_Line_Set_Number_State(2, 0, 0, int32_t(caller.size()), caller.data(),
                                   &ack.number_state.back());
        m_f.server.Answer(request, ack);
        ++answered;
        if (afterAnswer)
            afterAnswer();
    }

    bool WaitForHeld(size_t count)
    {
        return QTest::qWaitFor([&] { return held.size() >= count; }, 5000);
    }

    std::vector<std::pair<uint32_t, FakeFaxRequest>> held;
    bool answerAtOnce = true;
    std::function<int(uint32_t)> poolOf;
    std::function<int(uint32_t)> resultOf;
    std::function<std::string(uint32_t)> callerOf;
    std::function<void()> afterAnswer;
    int answered = 0;

private:
    FaxTaskFixture& m_f;
    std::vector<uint32_t> m_ids;
};

std::vector<uint32_t> Ids(uint32_t first, int count)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(first + uint32_t(i));
    return ids;
}

CobjtGetFaxList* MakeSync(int pool, uint32_t anchor)
{
    return new CobjtGetFaxList(pool, anchor);
}

int Rows(FaxTaskFixture& f, const char* table)
{
    return f.db->QueryInt(std::string("SELECT COUNT(*) FROM ") + table);
}
} // namespace

class TestCobjtGetFaxList : public QObject
{
    Q_OBJECT

private slots:
    void init() { CobjtGetFaxList::ResetRunState(); }
    void cleanup() { CobjtGetFaxList::SetMaxListedIds(CobjtGetFaxList::kMaxListedIds); }

    // One fax refused (404) does not end the sync: the others are stored,
    // the anchor stays and the next syncs ask for that fax alone, until it
    // has been refused three times; then the anchor moves on.
    void refusedFaxIsSkippedAndAskedAgain()
    {
        FaxTaskFixture f;
        QVERIFY(f.db->SetSyncAnchor(POOL_RECV, 40));
        ListServer server(f, 60, Ids(1, 6));
        server.resultOf = [](uint32_t id) { return id == 3 ? 404 : 200; };
        QVERIFY(f.Connect());
        for (int sync = 1; sync <= 3; ++sync)
        {
            f.server.ClearRequests();
            f.hub->AddTask(MakeSync(POOL_RECV, CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)));
            QVERIFY(f.WaitForIdlePool());
            QCOMPARE(Rows(f, "tb_RecvPool"), 5);
            QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), sync < 3 ? 40 : 60);
            const auto asked = f.RequestsOf<LINE_MSG_Fax_Info>();
            QCOMPARE(asked.size(), size_t(sync == 1 ? 6 : 1));
            QCOMPARE(asked.back().fax_seq_id.value, uint32_t(sync == 1 ? 1 : 3));
        }
        QCOMPARE(f.LogCount("Fax 3 of pool 0 refused by the server (404)"), 3);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // A refusal that does not last: the next sync stores the fax and moves
    // the anchor.
    void refusedFaxStoredByTheNextSync()
    {
        FaxTaskFixture f;
        ListServer server(f, 60, Ids(1, 4));
        bool refuse = true;
        server.resultOf = [&](uint32_t id) { return id == 2 && refuse ? 500 : 200; };
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_SEND, 0));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_SEND)), 0);
        QCOMPARE(Rows(f, "tb_RecvPool") + Rows(f, "tb_SendPool"), 3);
        refuse = false;
        f.hub->AddTask(MakeSync(POOL_SEND, 0));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_SEND)), 60);
        QCOMPARE(Rows(f, "tb_RecvPool") + Rows(f, "tb_SendPool"), 4);
    }

    // The connection drops after every 12 answers (those still on their way
    // are lost with it): each reconnect redoes the sync from where it
    // stopped, the faxes stored are not asked for again, so every round
    // adds to the box and the sync completes.
    void syncDroppedEveryTwelveAnswersCompletes()
    {
        FaxTaskFixture f;
        ListServer server(f, 900, Ids(1, 60));
        server.afterAnswer = [&]
        {
            if (server.answered % 12 == 0)
                f.server.DropConnection();
        };
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        int stored = 0;
        for (int round = 0; round < 40; ++round)
        {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return !f.hub->GetSocket()->IsConnected() ||
                           f.hub->GetTaskPool()->GetTaskCount() == 0;
                },
                5000));
            if (f.hub->GetTaskPool()->GetTaskCount() == 0)
                break;
            f.hub->ClearTasksKeepingSends(); // as on the reconnect
            QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
            QVERIFY(Rows(f, "tb_RecvPool") > stored); // the round's faxes are kept
            stored = Rows(f, "tb_RecvPool");
            QVERIFY(f.Connect());
            QCOMPARE(f.hub->RequeueKeptTasks(), 1); // as once logged in again
        }
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 900);
        QCOMPARE(Rows(f, "tb_RecvPool"), 60);
    }

    // A large sync ends halfway (the program stops: the hub is destroyed and
    // made again on the same files, as at a restart). The store keeps what
    // that sync stored, so the next start toward the same server sequence
    // asks only for the rest and completes; once the server has moved on,
    // the faxes stored toward the old sequence may be stale and all come
    // again.
    void restartedSyncAsksOnlyForTheRest_data()
    {
        QTest::addColumn<uint32_t>("laterSeq");
        QTest::addColumn<int>("askedAfterRestart");
        QTest::newRow("same server sequence") << 500u << 100;
        QTest::newRow("server moved on") << 600u << 250;
    }
    void restartedSyncAsksOnlyForTheRest()
    {
        QFETCH(uint32_t, laterSeq);
        QFETCH(int, askedAfterRestart);
        FaxTaskFixture f;
        ListServer server(f, 500, Ids(1, 250));
        server.afterAnswer = [&]
        {
            if (server.answered == 150)
                server.answerAtOnce = false; // the rest stays unanswered
        };
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(QTest::qWaitFor(
            [&] { return !f.events.listCounts.empty() && f.events.listCounts.back() == 150; },
            5000)); // the client took in every answer given
        std::set<uint32_t> answeredIds;
        for (size_t i = 0; i < 150; ++i)
            answeredIds.insert(server.held[i].first);

        f.hub->GetSubject()->Detach(&f.events);
        CObjMain::Release();
        CobjtGetFaxList::ResetRunState(); // nothing of the run survives
        f.hub = GetObjMain();
        f.hub->GetSubject()->Attach(&f.events);
        f.LogIn();
        f.db = f.hub->GetFaxInfoDB();
        QCOMPARE(Rows(f, "tb_RecvPool"), 150);
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 0);

        LINE_MSG_Fax_Server_Seq_Ack seq;
        Vexo_Line_Set_Result(200, 0, &seq.result);
        Vexo_Line_Set_Sync_Seq(laterSeq, &seq.sync_seq);
        f.server.AnswerWith(seq);
        server.answerAtOnce = true;
        f.server.ClearRequests();
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)));
        QVERIFY(f.WaitForIdlePool());
        const auto asked = f.RequestsOf<LINE_MSG_Fax_Info>();
        QCOMPARE(int(asked.size()), askedAfterRestart);
        if (askedAfterRestart == 100)
            for (const LINE_MSG_Fax_Info& info : asked)
                QVERIFY(answeredIds.count(info.fax_seq_id.value) == 0);
        QCOMPARE(Rows(f, "tb_RecvPool"), 250);
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), int(laterSeq));
        uint32_t recorded = 0;
        QVERIFY(f.db->GetSyncAnchor(POOL_RECV, &recorded));
        QCOMPARE(recorded, laterSeq);
        QVERIFY(f.db->SyncProgress(POOL_RECV, laterSeq).empty()); // the position moved on
    }

    // A list longer than a sync takes: the first ids are fetched, the rest
    // waits for the next sync (the anchor stays), and the log says so.
    void overlongListIsCut()
    {
        FaxTaskFixture f;
        CobjtGetFaxList::SetMaxListedIds(10);
        ListServer server(f, 70, Ids(1, 25));
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, "tb_RecvPool"), 10);
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 0);
        QCOMPARE(f.LogCount("lists more than 10 faxes"), 1);
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(f.WaitForIdlePool());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, "tb_RecvPool"), 25);
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 70);
    }

    // "More follows" for ever: past the count or the time bound the list
    // request fails as on a time-out and the queue goes on.
    void endlessPartialListAnswersEnd_data()
    {
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("secondsBetween");
        QTest::newRow("count") << CobjtGetFaxList::kMaxListAnswers + 1 << 0;
        QTest::newRow("time") << 2 << int(CobjtGetFaxList::kMaxListSeconds) + 1;
    }
    void endlessPartialListAnswersEnd()
    {
        QFETCH(int, answers);
        QFETCH(int, secondsBetween);
        FaxTaskFixture f;
        QVERIFY(f.db->SetSyncAnchor(POOL_RECV, 5));
        ListServer server(f, 9, {});
        f.server.OnRequest(LINE_PRO_FAX, LINE_MSG_Fax_Pool_List::kMsgType,
                           [&](const FakeFaxRequest& request)
                           {
                               LINE_MSG_Fax_Pool_List_Ack ack;
                               Vexo_Line_Set_Result(201, 0, &ack.result);
                               ack.fax_seq_id.emplace_back();
                               Vexo_Line_Set_Fax_Seq_Id(7, &ack.fax_seq_id.back());
                               const QByteArray one = FakeFaxServer::PackAnswer(request, ack);
                               for (int i = 0; i < answers; ++i)
                               {
                                   if (i > 0 && secondsBetween > 0)
                                       f.clock.AdvanceSeconds(secondsBetween);
                                   f.server.SendMessage(one);
                               }
                           });
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 5));
        QVERIFY(f.WaitForIdlePool(10000));
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 5);
        QCOMPARE(f.LogCount("too many partial answers"), 1);
        QCOMPARE(f.RequestsOf<LINE_MSG_Fax_Info>().size(), size_t(0));
        // The flooded reference ages before a new request may take it.
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 31);
    }

    // References held by answers that never came: the head task waits
    // until their ageing frees them, then starts without any other nudge.
    void agedReferencesRestartTheQueue()
    {
        FaxTaskFixture f;
        ListServer server(f, 3, Ids(1, 2));
        QVERIFY(f.Connect());
        for (int i = 0; i < 20; ++i)
            f.hub->GetCallRef()->GetCallRef(TASK_GET_FAX_LIST, 999);
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QTest::qWait(50);
        QCOMPARE(f.server.Requests().size(), 0);
        f.Tick(36);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, "tb_RecvPool"), 2);
    }

    // Control bytes in the server's texts never reach the store: each is a
    // space, tabs too.
    void controlCharactersAreReplaced()
    {
        FaxTaskFixture f;
        ListServer server(f, 3, {1});
        server.poolOf = [](uint32_t) { return POOL_SEND; };
        server.callerOf = [](uint32_t) { return std::string("a\0b\x1b[1m\r\nc\td\x7f", 13); };
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_SEND, 0));
        QVERIFY(f.WaitForIdlePool());
        FAX_INFO_SEND sent;
        QVERIFY(f.db->SelectSendPool(1, &sent));
        QCOMPARE(sent.caller, std::string("a b [1m  c d "));
        QCOMPARE(sent.numbers.size(), size_t(1));
        QCOMPARE(sent.numbers[0].num, std::string("a b [1m  c d "));
    }

    // Several hundred received faxes, listed in two answers, fetched
    // pipelined into a real "FaxInfo.db"; the anchor becomes the server's.
    void syncOfSeveralHundredFaxes()
    {
        FaxTaskFixture f;
        ListServer server(f, 900, Ids(1000, 320));
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, "tb_RecvPool"), 320);
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 900);
        FAX_INFO_RECV fax;
        QVERIFY(f.db->SelectRecvPool(1007, &fax));
        QCOMPARE(fax.caller, std::string("07551007"));
        QCOMPARE(int(fax.Flags), int(FAX_FLAG_ON_SERVER));
        QCOMPARE(int(fax.secret_ind), 0); // the receive mark, not the send mark
        QCOMPARE(int(fax.state_code), 2);
        QCOMPARE(f.events.listCounts.size(), size_t(321));
        QCOMPARE(f.events.listCounts[0], 1);
        QCOMPARE(f.events.listCounts[319], 320);
        QCOMPARE(f.events.listCounts.back(), 0);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
        // The last listed id is asked for first.
        QCOMPARE(server.held.front().first, uint32_t(1319));
    }

    // Answers arrive out of order and one never comes: the task does not
    // end on the answer to the last request, and the anchor stays, so the
    // next sync asks for the lost fax again.
    void lostAnswerKeepsTheAnchor()
    {
        FaxTaskFixture f;
        QVERIFY(f.db->SetSyncAnchor(POOL_RECV, 40));
        ListServer server(f, 60, Ids(1, 5));
        server.answerAtOnce = false;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 40));
        QVERIFY(server.WaitForHeld(5));
        for (size_t i = 5; i-- > 1;) // the last request first; the first never
            server.AnswerInfo(i);
        QVERIFY(QTest::qWaitFor([&] { return f.events.listCounts.size() == 4; }, 5000));
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1);
        f.Tick(36);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 40);
        QCOMPARE(Rows(f, "tb_RecvPool"), 4);
        QCOMPARE(f.events.listCounts.back(), 0);
    }

    // Out of order but complete: the sync ends when the last outstanding
    // answer arrives, not on the answer to the last request.
    void outOfOrderAnswersCompleteTheSync()
    {
        FaxTaskFixture f;
        ListServer server(f, 61, Ids(1, 4));
        server.answerAtOnce = false;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(server.WaitForHeld(4));
        server.AnswerInfo(3);
        server.AnswerInfo(1);
        server.AnswerInfo(2);
        QVERIFY(QTest::qWaitFor([&] { return f.events.listCounts.size() == 3; }, 5000));
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1);
        server.AnswerInfo(0);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_RECV)), 61);
        QCOMPARE(Rows(f, "tb_RecvPool"), 4);
    }

    // A box that is up to date: one question, nothing written, no event.
    void upToDateBoxEndsAfterOneQuestion()
    {
        FaxTaskFixture f;
        QVERIFY(f.db->SetSyncAnchor(POOL_SEND, 77));
        ListServer server(f, 77, Ids(1, 3));
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_SEND, 77));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.server.Requests().size(), 1);
        QVERIFY(f.events.listCounts.empty());
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_SEND)), 77);
    }

    // A newer sequence that lists no fax of the box: the sync ends at once
    // and the anchor moves, instead of waiting out the time limit with every
    // other task queued behind it.
    void emptyListEndsTheSync()
    {
        FaxTaskFixture f;
        QVERIFY(f.db->SetSyncAnchor(POOL_MARKET, 40));
        ListServer server(f, 52, {});
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_MARKET, 40));
        QVERIFY(f.WaitForIdlePool(2000));
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_MARKET)), 52);
        QVERIFY(f.events.listCounts.empty());
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // In a sent-box sync the answer's own pool decides the table; the
    // marketing row counts its billed faxes as sent.
    void answerPoolDecidesTheTable()
    {
        FaxTaskFixture f;
        ListServer server(f, 5, Ids(100, 4));
        server.poolOf = [](uint32_t id) { return id % 2 == 0 ? POOL_SEND : POOL_MARKET; };
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_SEND, 0));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, "tb_SendPool"), 2);
        QCOMPARE(Rows(f, "tb_MarketPool"), 2);
        FAX_INFO_SEND sent;
        QVERIFY(f.db->SelectSendPool(100, &sent));
        QCOMPARE(sent.numbers.size(), size_t(1));
        QVERIFY(sent.is_send_end);
        QCOMPARE(int(sent.success_mark), 1);
        FAX_INFO_MARKET market;
        QVERIFY(f.db->SelectMarketPool(101, &market));
        QCOMPARE(market.success_num, uint32_t(4));
        QCOMPARE(int(market.success_mark), 3);
    }

    // Rows wait in their queue until more than 100 are there; the 101st
    // writes them at once, while the sync is still running.
    void queueWrittenAtItsHundredAndFirstRow_data()
    {
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("writtenWhileRunning");
        QTest::newRow("100 wait") << 100 << 0;
        QTest::newRow("101 written") << 101 << 101;
    }
    void queueWrittenAtItsHundredAndFirstRow()
    {
        QFETCH(int, answered);
        QFETCH(int, writtenWhileRunning);
        FaxTaskFixture f;
        ListServer server(f, 9, Ids(1, answered + 1));
        server.answerAtOnce = false;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        for (int i = 0; i < answered; ++i)
        {
            QVERIFY(server.WaitForHeld(size_t(i + 1)));
            server.AnswerInfo(size_t(i));
        }
        QVERIFY(QTest::qWaitFor([&] { return int(f.events.listCounts.size()) == answered; }, 5000));
        QCOMPARE(Rows(f, "tb_RecvPool"), writtenWhileRunning);
        QVERIFY(server.WaitForHeld(size_t(answered + 1)));
        server.AnswerInfo(size_t(answered));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, "tb_RecvPool"), answered + 1);
    }

    // More than 3000 seconds after the first row of a kind was queued,
    // every row is written as soon as it is queued.
    void queueWrittenAfterThreeThousandSeconds()
    {
        FaxTaskFixture f;
        ListServer server(f, 9, Ids(1, 3));
        server.answerAtOnce = false;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(server.WaitForHeld(1));
        server.AnswerInfo(0);
        QVERIFY(server.WaitForHeld(2));
        // Each answer taken in shows as a list event.
        const auto answersTaken = [&](size_t count)
        { return QTest::qWaitFor([&] { return f.events.listCounts.size() == count; }, 5000); };
        QVERIFY(answersTaken(1));
        QCOMPARE(Rows(f, "tb_RecvPool"), 0);
        f.clock.AdvanceSeconds(3000);
        server.AnswerInfo(1);
        QVERIFY(server.WaitForHeld(3));
        QVERIFY(answersTaken(2));
        QCOMPARE(Rows(f, "tb_RecvPool"), 0); // 3000 seconds is not more than 3000
        f.clock.AdvanceSeconds(1);
        server.AnswerInfo(2);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, "tb_RecvPool"), 3);
        QCOMPARE(f.events.listCounts, (std::vector<int>{1, 2, 3, 0}));
    }

    // A sync whose rows do not all reach the database (a full disk, a
    // locked file: here a refused insert or a refused commit) keeps the
    // anchor, so the next sync fetches those faxes again.
    void syncInterruptedByTheDatabase_data()
    {
        QTest::addColumn<int>("pool");
        QTest::addColumn<QStringList>("breakIt");
        QTest::addColumn<QStringList>("mendIt");
        QTest::newRow("received fax refused")
            << int(POOL_RECV)
            << QStringList{"CREATE TRIGGER refuse BEFORE INSERT ON tb_RecvPool WHEN "
                           "NEW.fax_seq_id=3 BEGIN SELECT RAISE(ABORT, 'disk full'); END;"}
            << QStringList{"DROP TRIGGER refuse;"};
        QTest::newRow("recipients refused")
            << int(POOL_SEND)
            << QStringList{"CREATE TRIGGER refuse BEFORE INSERT ON tb_Number WHEN "
                           "NEW.fax_seq_id=100000004 BEGIN SELECT RAISE(ABORT, 'disk full'); END;"}
            << QStringList{"DROP TRIGGER refuse;"};
        QTest::newRow("commit refused")
            << int(POOL_RECV)
            << QStringList{"PRAGMA foreign_keys=ON;",
                           "CREATE TABLE parent (id INTEGER PRIMARY KEY);",
                           "CREATE TABLE child (pid REFERENCES parent(id) DEFERRABLE "
                           "INITIALLY DEFERRED);",
                           "CREATE TRIGGER refuse AFTER INSERT ON tb_RecvPool "
                           "BEGIN INSERT INTO child VALUES (9); END;"}
            << QStringList{"DROP TRIGGER refuse;"};
    }
    void syncInterruptedByTheDatabase()
    {
        QFETCH(int, pool);
        QFETCH(QStringList, breakIt);
        QFETCH(QStringList, mendIt);
        FaxTaskFixture f;
        QVERIFY(f.db->SetSyncAnchor(pool, 40));
        ListServer server(f, 60, Ids(1, 5));
        server.poolOf = [pool](uint32_t) { return pool; };
        for (const QString& sql : breakIt)
            QVERIFY2(f.db->ExecSql(sql.toStdString()), qPrintable(sql));
        const char* table = pool == POOL_SEND ? "tb_SendPool" : "tb_RecvPool";
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(pool, 40));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, pool)), 40);
        QVERIFY(Rows(f, table) < 5);

        for (const QString& sql : mendIt)
            QVERIFY2(f.db->ExecSql(sql.toStdString()), qPrintable(sql));
        f.hub->AddTask(MakeSync(pool, CobjtGetFaxList::StoredAnchor(f.db, pool)));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(Rows(f, table), 5);
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, pool)), 60);
        if (pool == POOL_SEND)
            QCOMPARE(Rows(f, "tb_Number"), 5);
    }

    // A sent fax's information lists only the recipients that fit one
    // answer frame: a stored fax keeps the others, with their states.
    void listedRecipientsDoNotDropTheOthers()
    {
        FaxTaskFixture f;
        FAX_INFO_SEND stored;
        stored.fax_seq_id = 8;
        for (int i = 0; i < 160; ++i)
            stored.numbers.push_back({1, 0, 0, "0755" + std::to_string(6000 + i)});
        QVERIFY(f.db->InsertSendPool(stored));
        ListServer server(f, 9, {8});
        f.server.OnRequest<LINE_MSG_Fax_Info>(
            [&](const LINE_MSG_Fax_Info&, const FakeFaxRequest& request)
            {
                LINE_MSG_Fax_Info_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                Vexo_Line_Set_Fax_Ind(0, 0, 1, 0, POOL_SEND, 0, &ack.fax_ind);
                Vexo_Line_Set_Fax_Seq_Id(8, &ack.fax_seq_id);
                Vexo_Line_Set_Fi_State_Ind(1, &ack.fi_state_ind);
                for (int i = 0; i < 120; ++i)
                {
                    const std::string number = "0755" + std::to_string(6000 + i);
                    ack.number_state.emplace_back();
                    Vexo_Line_Set_Number_State(2, 0, 0, int32_t(number.size()), number.data(),
                                               &ack.number_state.back());
                }
                QVERIFY(f.server.Answer(request, ack));
            });
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_SEND, 0));
        QVERIFY(f.WaitForIdlePool());
        FAX_INFO_SEND back;
        QVERIFY(f.db->SelectSendPool(8, &back));
        QCOMPARE(back.numbers.size(), size_t(160));
        QCOMPARE(int(back.numbers[119].state_code), 2);
        QCOMPARE(int(back.numbers[120].state_code), 1);
        QVERIFY(!back.is_send_end); // some are still being sent
        QCOMPARE(int(CobjtGetFaxList::StoredAnchor(f.db, POOL_SEND)), 9);
    }

    // A full sync rewrites a stored fax whole: its local recycle mark goes.
    void fullSyncRewritesStoredFaxes()
    {
        FaxTaskFixture f;
        FAX_INFO_RECV old;
        old.fax_seq_id = 2;
        old.Flags = FAX_FLAG_RECYCLE | FAX_FLAG_ON_SERVER;
        old.caller = "old";
        QVERIFY(f.db->InsertRecvPool(old));
        ListServer server(f, 3, Ids(1, 3));
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeSync(POOL_RECV, 0));
        QVERIFY(f.WaitForIdlePool());
        FAX_INFO_RECV now;
        QVERIFY(f.db->SelectRecvPool(2, &now));
        QCOMPARE(now.caller, std::string("07552"));
        QCOMPARE(int(now.Flags), int(FAX_FLAG_ON_SERVER));
    }
};

QTEST_GUILESS_MAIN(TestCobjtGetFaxList)
#include "TestCobjtGetFaxList.moc"
