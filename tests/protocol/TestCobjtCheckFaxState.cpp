/*
 * Tests the fax state query task against a fake server that answers each state request from a map
 * of prepared answers keyed by fax id. Each test seeds the database pools, prepares the answers,
 * connects and queues a task built by MakeQuery, then waits until the task pool is idle. It then
 * checks the stored rows, the state-change events and the finish event. StateServer must be built
 * before Connect so that its handler is registered when the first request arrives.
 */
#include "CobjtCheckFaxState.h"
#include "FaxTaskFixture.h"

#include <map>

namespace
{
// The server's current state of each fax, answered per request.
class StateServer
{
public:
    // Registers the state-request handler on the fixture's server, so it must outlive every query
    // the test runs.
    explicit StateServer(FaxTaskFixture& f) : m_f(f)
    {
        f.server.OnRequest<LINE_MSG_Fax_Req_State>(
            [this](const LINE_MSG_Fax_Req_State& req, const FakeFaxRequest& request)
            {
                // Every request is kept in arrival order, even when it is answered at once, so
                // held[i] is the i-th request of the run.
                held.push_back(request);
                if (answerAtOnce)
                    Answer(req.fax_seq_id.value, req.fax_ind.pool_type, request);
            });
    }

    void Answer(uint32_t id, int pool, const FakeFaxRequest& request)
    {
        // operator[] inserts a default answer for an id the test never prepared, so such a fax
        // still gets an answer with result 200.
        LINE_MSG_Fax_Req_State_Ack ack = states[id];
        Vexo_Line_Set_Result(200, 0, &ack.result);
        // The pool type is echoed back from the request, so the task can match the answer to the
        // pool it asked about.
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, uint8_t(pool), 0, &ack.fax_ind);
        Vexo_Line_Set_Fax_Seq_Id(id, &ack.fax_seq_id);
        m_f.server.Answer(request, ack);
    }

    // Tests keep references into this map; std::map references stay valid across inserts, so an
    // entry edited between two runs is what the second run's answer carries.
    std::map<uint32_t, LINE_MSG_Fax_Req_State_Ack> states;
    std::vector<FakeFaxRequest> held;
    // When false, requests are only held, and the test answers them itself and in any order.
    bool answerAtOnce = true;

private:
    FaxTaskFixture& m_f;
};

// Appends one recipient entry whose length is the byte size of the number, for example 5 for
// "02000".
void AddRecipient(LINE_MSG_Fax_Req_State_Ack& ack, const std::string& number, int state,
                  int error = 0)
{
    ack.number_state.emplace_back();
    Vexo_Line_Set_Number_State(uint8_t(state), uint8_t(error), 0, int32_t(number.size()),
                               number.data(), &ack.number_state.back());
}

// Recipient i gets number "0200" followed by i, for example "02000" and "0200159", each with state
// code 1. That state is the baseline the tests expect for a recipient whose state did not change.
FAX_INFO_SEND SentFax(uint32_t id, int recipients)
{
    FAX_INFO_SEND fax;
    fax.fax_seq_id = id;
    for (int i = 0; i < recipients; ++i)
    {
        FAX_INFO_NUMBER number;
        number.num = "0200" + std::to_string(i);
        number.state_code = 1;
        fax.numbers.push_back(number);
    }
    return fax;
}

// Fills the task's two lists in step, so index i pairs the fax id with its pool type; the caller
// hands the task to the hub.
CobjtCheckFaxState* MakeQuery(const std::vector<std::pair<uint32_t, uint8_t>>& faxes)
{
    auto* task = new CobjtCheckFaxState;
    for (const auto& [id, pool] : faxes)
    {
        task->m_listFaxId.push_back(id);
        task->m_listPoolType.push_back(pool);
    }
    return task;
}
} // namespace

class TestCobjtCheckFaxState : public QObject
{
    Q_OBJECT

private slots:
    // Per-recipient states of a sent fax reach tb_Number; a finished
    // marketing fax takes its counters; unchanged faxes write nothing.
    void stateQueryRecordsRecipientStates()
    {
        FaxTaskFixture f;
        QVERIFY(f.db->InsertSendPool(SentFax(11, 3)));
        QVERIFY(f.db->InsertSendPool(SentFax(12, 1)));
        FAX_INFO_MARKET market;
        market.fax_seq_id = 13;
        QVERIFY(f.db->InsertMarketPool(market));
        StateServer server(f);
        LINE_MSG_Fax_Req_State_Ack& sent = server.states[11];
        Vexo_Line_Set_Fi_State_Ind(1, &sent.fi_state_ind);
        AddRecipient(sent, "02000", 2);
        AddRecipient(sent, "02001", 3, 17);
        AddRecipient(sent, "02002", 2);
        LINE_MSG_Fax_Req_State_Ack& unchanged = server.states[12];
        AddRecipient(unchanged, "02000", 1);
        LINE_MSG_Fax_Req_State_Ack& counted = server.states[13];
        Vexo_Line_Set_Fi_State_Ind(1, &counted.fi_state_ind);
        Vexo_Line_Set_Total_Num(10, &counted.total_num);
        Vexo_Line_Set_Send_Num(10, &counted.send_num);
        Vexo_Line_Set_Bill_Num(4, &counted.bill_num);
        Vexo_Line_Set_Success_Num(9, &counted.success_num);
        QVERIFY(f.Connect());
        // Pool type 1 is used for the two sent faxes and 2 for the marketing fax, matching the
        // pools they were inserted into.
        f.hub->AddTask(MakeQuery({{11, 1}, {12, 1}, {13, 2}}));
        QVERIFY(f.WaitForIdlePool());

        FAX_INFO_SEND stored;
        QVERIFY(f.db->SelectSendPool(11, &stored));
        QCOMPARE(stored.numbers.size(), size_t(3));
        QCOMPARE(int(stored.numbers[1].state_code), 3);
        QCOMPARE(int(stored.numbers[1].error_code), 17);
        QCOMPARE(int(stored.numbers[2].state_code), 2);
        QVERIFY(stored.is_send_end);
        QCOMPARE(int(stored.success_mark), 3);
        FAX_INFO_MARKET storedMarket;
        QVERIFY(f.db->SelectMarketPool(13, &storedMarket));
        QCOMPARE(storedMarket.success_num, uint32_t(4)); // the billed count, not the answer's own
        QCOMPARE(int(storedMarket.success_mark), 3);
        // Fax 12 is answered with its stored state 1, so it produces no state-change event.
        QCOMPARE(f.events.stateChanges, (std::vector<int>{11, 13}));
        QCOMPARE(f.events.Count(XEVENT_GET_STATE_FINISH), 1);
        // All 32 call references being free again shows each request released its slot.
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
    }

    // A fax to more recipients than one answer frame lists: the listed
    // numbers take their states, the others keep theirs, and a later change
    // of a single listed recipient is still recorded.
    void recipientsBeyondOneFrameAreKept()
    {
        FaxTaskFixture f;
        QVERIFY(f.db->InsertSendPool(SentFax(31, 160)));
        StateServer server(f);
        LINE_MSG_Fax_Req_State_Ack& ack = server.states[31];
        Vexo_Line_Set_Fi_State_Ind(0, &ack.fi_state_ind);
        // Lists 120 of the 160 recipients, so entries 120 to 159 are absent from the answer.
        constexpr int kListed = 120;
        for (int i = 0; i < kListed; ++i)
            AddRecipient(ack, "0200" + std::to_string(i), 2);
        // A non-empty packed message shows that the 120-entry answer fits in one frame.
        QVERIFY(!FakeFaxServer::PackMessage(ack).isEmpty()); // fits one frame
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeQuery({{31, 1}}));
        QVERIFY(f.WaitForIdlePool());
        FAX_INFO_SEND stored;
        QVERIFY(f.db->SelectSendPool(31, &stored));
        QCOMPARE(stored.numbers.size(), size_t(160));
        QCOMPARE(int(stored.numbers[kListed - 1].state_code), 2);
        // Recipient 120 was not listed, so it keeps state 1 from SentFax.
        QCOMPARE(int(stored.numbers[kListed].state_code), 1);
        QCOMPARE(stored.numbers[159].num, std::string("0200159"));
        QVERIFY(!stored.is_send_end);

        // Changes recipient 7 in place inside the stored answer, so the second query returns a
        // single changed entry.
        Vexo_Line_Set_Number_State(3, 17, 0, 5, "02007", &ack.number_state[7]);
        f.hub->AddTask(MakeQuery({{31, 1}}));
        QVERIFY(f.WaitForIdlePool());
        stored = FAX_INFO_SEND();
        QVERIFY(f.db->SelectSendPool(31, &stored));
        QCOMPARE(stored.numbers.size(), size_t(160));
        QCOMPARE(int(stored.numbers[7].state_code), 3);
        QCOMPARE(int(stored.numbers[7].error_code), 17);
        QCOMPARE(f.events.stateChanges, (std::vector<int>{31, 31}));
    }

    // A state that cannot be stored is not announced, and the next query
    // finds the change again.
    void stateNotStoredIsNotAnnounced()
    {
        FaxTaskFixture f;
        QVERIFY(f.db->InsertSendPool(SentFax(41, 2)));
        StateServer server(f);
        LINE_MSG_Fax_Req_State_Ack& ack = server.states[41];
        AddRecipient(ack, "02000", 2);
        AddRecipient(ack, "02001", 2);
        // The trigger aborts every insert into tb_Number, so storing recipient states fails until
        // it is dropped.
        QVERIFY(f.db->ExecSql("CREATE TRIGGER refuse BEFORE INSERT ON tb_Number "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeQuery({{41, 1}}));
        QVERIFY(f.WaitForIdlePool());
        FAX_INFO_SEND stored;
        QVERIFY(f.db->SelectSendPool(41, &stored));
        QCOMPARE(stored.numbers.size(), size_t(2));
        QCOMPARE(int(stored.numbers[0].state_code), 1);
        // The failed write produces no state-change event.
        QVERIFY(f.events.stateChanges.empty());

        QVERIFY(f.db->ExecSql("DROP TRIGGER refuse;"));
        f.hub->AddTask(MakeQuery({{41, 1}}));
        QVERIFY(f.WaitForIdlePool());
        QVERIFY(f.db->SelectSendPool(41, &stored));
        QCOMPARE(int(stored.numbers[1].state_code), 2);
        // With storage working again, the same unchanged server answer is recorded and announced.
        QCOMPARE(f.events.stateChanges, (std::vector<int>{41}));
    }

    // The run ends on the answer to the last request even when it comes
    // first; later answers find no task and change nothing.
    void runEndsOnTheAnswerToTheLastRequest()
    {
        FaxTaskFixture f;
        for (uint32_t id = 21; id <= 23; ++id)
            QVERIFY(f.db->InsertSendPool(SentFax(id, 1)));
        StateServer server(f);
        // Requests are only held, so the test can answer the last one first.
        server.answerAtOnce = false;
        for (uint32_t id = 21; id <= 23; ++id)
            Vexo_Line_Set_Fi_State_Ind(5, &server.states[id].fi_state_ind);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeQuery({{21, 1}, {22, 1}, {23, 1}}));
        // Waits up to 5000 ms until all three requests have reached the server.
        QVERIFY(QTest::qWaitFor([&] { return server.held.size() == 3; }, 5000));
        // Answering request 23, the last one sent, ends the run even though 21 and 22 are
        // unanswered.
        server.Answer(23, 1, server.held[2]);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.Count(XEVENT_GET_STATE_FINISH), 1);
        server.Answer(21, 1, server.held[0]);
        // Gives the late answer to 21 time to be handled before the database is checked.
        QTest::qWait(50);
        FAX_INFO_SEND first;
        QVERIFY(f.db->SelectSendPool(21, &first));
        // State 5 from the late answer was not stored; fax 21 keeps 0.
        QCOMPARE(int(first.fi_state_ind), 0);
        QCOMPARE(f.events.stateChanges, (std::vector<int>{23}));
    }

    // Conversion-pool faxes are found by their conversion number (bound,
    // never pasted into the query); the run ends without the finish event.
    void conversionPoolRunRecordsTheStateByNumber()
    {
        FaxTaskFixture f;
        FAX_INFO_CREATE created;
        created.fax_seq_id = 4;
        created.server_cov_seq = 9001;
        created.server_cov_state = 0;
        QVERIFY(f.db->InsertCreatePool(created));
        StateServer server(f);
        // The answer is keyed by the conversion number 9001 and sent for pool type 3, not keyed by
        // the created fax's id 4.
        Vexo_Line_Set_Cov_Status(2, &server.states[9001].cov_status);
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeQuery({{9001, 3}}));
        QVERIFY(f.WaitForIdlePool());
        FAX_INFO_CREATE stored;
        QVERIFY(f.db->SelectCreatePool(4, &stored));
        QCOMPARE(int(stored.server_cov_state), 2);
        QCOMPARE(f.events.stateChanges, (std::vector<int>{9001}));
        QCOMPARE(f.events.Count(XEVENT_GET_STATE_FINISH), 0);
    }

    // An empty list sends no request and ends without the finish event.
    void emptyListEndsAtOnce()
    {
        FaxTaskFixture f;
        QVERIFY(f.Connect());
        f.hub->AddTask(MakeQuery({}));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.server.Requests().size(), 0);
        QCOMPARE(f.events.Count(XEVENT_GET_STATE_FINISH), 0);
    }
};

QTEST_GUILESS_MAIN(TestCobjtCheckFaxState)
#include "TestCobjtCheckFaxState.moc"
