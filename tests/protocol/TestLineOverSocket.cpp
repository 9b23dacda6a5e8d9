// Every form through the codec and a real socket to the fake fax server and
// back, and the scripted behaviours later tests rely on: several answers, no
// answer, split and merged frames, a bad frame length, a dropped connection.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "LineRecordTools.h"
#include "LineTestClient.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

using namespace LineRecordTools;

namespace
{

using TestClient = LineTestClient;

// Connected, and served as a connection whose login was accepted: the forms
// travel here, the login gate is tested on its own (TestServerLogin).
bool ConnectedAndServed(TestClient& client, FakeFaxServer& server)
{
    // Connected only if the client's socket connects and the server sees a client within 5000 ms.
    // TrustLatestClient runs even when that wait failed, so whatever client the server saw last
    // skips the login gate before the result is returned.
    const bool connected =
        client.WaitConnected() && QTest::qWaitFor([&server] { return server.HasClient(); }, 5000);
    server.TrustLatestClient();
    return connected;
}

// An answer that carries nothing but a result code, with 0 as the second result argument. Given
// 201, ResultOf on its packed bytes gives 201 back.
LINE_MSG_Auth_Quit_Ack QuitAck(uint16_t result)
{
    LINE_MSG_Auth_Quit_Ack ack;
    Vexo_Line_Set_Result(result, 0, &ack.result);
    return ack;
}

// The quit request that every handler in this file catches by LINE_PRO_AUTH and message type 2. It
// is marked as the last segment, so it stands as one whole request.
LINE_MSG_Auth_Quit QuitRequest(uint16_t callref)
{
    LINE_MSG_Auth_Quit quit;
    SetClientHead(quit, callref);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &quit.segment_ind);
    return quit;
}

// A message that fails to unpack reads as result 0. No scripted result here (200 to 481) is 0, so
// a broken answer fails the comparison instead of passing.
uint16_t ResultOf(const QByteArray& message)
{
    LINE_MSG_Auth_Quit_Ack ack;
    return Unpack(message, ack) ? ack.result.result_code : 0;
}

// The form goes to the server, which unpacks it as the same form and packs
// what it read as its answer; the client unpacks that answer.
template <class Msg> void EchoThroughServer(FakeFaxServer& server, TestClient& client)
{
    // The fill seed comes from the form's size, so forms of different sizes carry different bytes.
    // For a 200-byte form the seed is 200 % 97 = 6. The second argument, 17, ends up as the
    // callref checked below.
    Msg sent = Filled<Msg>(int(sizeof(Msg)) % 97, 17);
    // The handler answers with the very form it unpacked, so anything lost in either direction
    // shows in the echo.
    server.OnRequest<Msg>([&server](const Msg& msg, const FakeFaxRequest& request)
                          { server.Answer(request, msg); });
    // The echo of a login answer's form opens or closes the connection as
    // a login answer does: each form travels on an open one.
    server.TrustLatestClient();
    // Clearing first keeps the previous form's echo out of WaitMessages(1), because
    // everyFormTravelsBothWays runs every form on one client.
    client.Clear();
    client.Send(sent);
    const QList<QByteArray> messages = client.WaitMessages(1);
    QCOMPARE(messages.size(), 1);
    Msg received;
    // Unpack returns 1 on success; anything else means the bytes did not parse as this form.
    QCOMPARE(Unpack(messages.front(), received), 1);
    // The answer differs from the request only in rsp_flag, which the server sets to 1. Setting it
    // on the sent copy makes FirstDifference return 0 exactly when every other field survived.
    sent.head.rsp_flag = 1;
    QCOMPARE(FirstDifference(sent, received), 0);
    // The server's last logged request is this one, and it kept the callref 17 given to Filled.
    QCOMPARE(server.Requests().back().head.callref, uint16_t(17));
}

} // namespace

// Each slot runs against a fresh server and client made in init and deleted in cleanup, so scripts
// and logged requests never leak between slots.
class TestLineOverSocket : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyFormTravelsBothWays();
    void severalAnswersToOneRequest();
    void unscriptedRequestGetsNoAnswer();
    void resultsAsScripted_data();
    void resultsAsScripted();
    void splitAndMergedFrames();
    void badFrameLengthIsDiscarded();
    void droppedConnection();
    void refusesFramesAboveTheLimit();
    void demoAccountLogsIn_data();
    void demoAccountLogsIn();
    void demoDownloadRebuildsTheImage();
    void demoUploadJoinsTheSentBox();
    void demoSentFaxMovesThroughItsStates();
    void demoLongListInSeveralAnswers();

private:
    // Owned by the test object: created in init, deleted in cleanup.
    FakeFaxServer* m_server = nullptr;
    TestClient* m_client = nullptr;
};

void TestLineOverSocket::init()
{
    m_server = new FakeFaxServer;
    QVERIFY(m_server->Listen());
    QVERIFY(m_server->Port() != 0);
    // The client is built on the port the server picked in Listen, which was checked above to be
    // nonzero.
    m_client = new TestClient(m_server->Port());
    QVERIFY(ConnectedAndServed(*m_client, *m_server));
    QTRY_VERIFY(m_server->HasClient());
}

void TestLineOverSocket::cleanup()
{
    delete m_client;
    delete m_server;
}

void TestLineOverSocket::everyFormTravelsBothWays()
{
// A failed QCOMPARE inside EchoThroughServer only returns from that helper, and the slot would go
// on. Checking currentTestFailed stops the slot at once and names the form that broke.
#define LINE_ECHO_FORM(Name)                                                                       \
    EchoThroughServer<LINE_MSG_##Name>(*m_server, *m_client);                                      \
    if (QTest::currentTestFailed())                                                                \
        QFAIL("form " #Name " did not survive the trip");
    // The list macro expands the echo once for each form. Each echo logs one request, so the final
    // count of 70 is the number of forms it names.
    LINE_FOR_EACH_FORM(LINE_ECHO_FORM)
#undef LINE_ECHO_FORM
    QCOMPARE(m_server->Requests().size(), 70);
}

void TestLineOverSocket::severalAnswersToOneRequest()
{
    // Three answers to one request, in a fixed order: the client must keep them as three separate
    // messages, in the order they were sent.
    m_server->OnRequest(LINE_PRO_AUTH, 2,
                        [this](const FakeFaxRequest& request)
                        {
                            m_server->Answer(request, QuitAck(201));
                            m_server->Answer(request, QuitAck(206));
                            m_server->Answer(request, QuitAck(200));
                        });
    m_client->Send(QuitRequest(3));
    // WaitMessages returns whatever has arrived, so the size check is what catches a missing
    // answer.
    const QList<QByteArray> answers = m_client->WaitMessages(3);
    QCOMPARE(answers.size(), 3);
    QCOMPARE(ResultOf(answers[0]), uint16_t(201));
    QCOMPARE(ResultOf(answers[1]), uint16_t(206));
    QCOMPARE(ResultOf(answers[2]), uint16_t(200));
    // The answer's head takes the request's callref, protocol and message type, with rsp_flag set
    // to 1; the last answer shows it.
    LINE_MSG_Auth_Quit_Ack ack;
    QCOMPARE(Unpack(answers[2], ack), 1);
    QCOMPARE(ack.head.callref, uint16_t(3));
    QCOMPARE(ack.head.rsp_flag, uint8_t(1));
    QCOMPARE(ack.head.pro_ind, uint8_t(LINE_PRO_AUTH));
    QCOMPARE(ack.head.msg_type, uint8_t(2));
}

void TestLineOverSocket::unscriptedRequestGetsNoAnswer()
{
    // The spy records every request the server logs. Argument 2 of the signal is the callref, so 4
    // here.
    QSignalSpy received(m_server, &FakeFaxServer::requestReceived);
    m_client->Send(QuitRequest(4));
    // The request was logged, but no script exists yet, so no answer is sent for it.
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.front().at(2).toInt(), 4);
    // A scripted request behind it: its answer is the first and only one,
    // as any answer to the first would have come before it.
    m_server->OnRequest(LINE_PRO_AUTH, 2,
                        [this](const FakeFaxRequest& request)
                        { m_server->Answer(request, QuitAck(200)); });
    m_client->Send(QuitRequest(5));
    const QList<QByteArray> answers = m_client->WaitMessages(1);
    QCOMPARE(answers.size(), 1);
    LINE_MSG_Auth_Quit_Ack ack;
    QCOMPARE(Unpack(answers.front(), ack), 1);
    QCOMPARE(ack.head.callref, uint16_t(5));
    // Both quit requests are counted, whether they were answered or not.
    QCOMPARE(m_server->RequestCount(LINE_PRO_AUTH, 2), 2);
}

void TestLineOverSocket::resultsAsScripted_data()
{
    // Success, the two tolerated codes and two refusals: each must come back exactly as scripted.
    QTest::addColumn<int>("result");
    QTest::newRow("success") << 200;
    QTest::newRow("tolerated 201") << 201;
    QTest::newRow("tolerated 206") << 206;
    QTest::newRow("not allowed") << 403;
    QTest::newRow("balance too low") << 481;
}

void TestLineOverSocket::resultsAsScripted()
{
    QFETCH(int, result);
    // Each quit request from now on gets one answer with this result, so the two requests below
    // get two answers.
    m_server->AnswerResult<LINE_MSG_Auth_Quit_Ack>(uint16_t(result));
    m_client->Send(QuitRequest(5));
    m_client->Send(QuitRequest(6));
    const QList<QByteArray> answers = m_client->WaitMessages(2);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(ResultOf(answers[0]), uint16_t(result));
    QCOMPARE(ResultOf(answers[1]), uint16_t(result));
}

void TestLineOverSocket::splitAndMergedFrames()
{
    // PackMessage yields the bytes of one whole message, which the server then sends in different
    // cuts.
    const QByteArray first = FakeFaxServer::PackMessage(QuitAck(201));
    const QByteArray second = FakeFaxServer::PackMessage(QuitAck(202));
    QVERIFY(m_server->SendSplit(first, 3, 200));
    QCOMPARE(m_client->WaitMessages(1).size(), 1);
    // The client's first read was 3 bytes, so the frame really came in pieces, yet it was joined
    // into one message.
    QCOMPARE(m_client->ReadSizes().value(0), 3);

    // Three frames in one write: the client must cut them apart. Index 0 is still the split
    // message from above, which is why the checks start at 1.
    QVERIFY(m_server->SendMerged({second, first, second}));
    const QList<QByteArray> all = m_client->WaitMessages(4);
    QCOMPARE(all.size(), 4);
    QCOMPARE(ResultOf(all[1]), uint16_t(202));
    QCOMPARE(ResultOf(all[2]), uint16_t(201));
    QCOMPARE(ResultOf(all[3]), uint16_t(202));
}

void TestLineOverSocket::badFrameLengthIsDiscarded()
{
    const QByteArray message = FakeFaxServer::PackMessage(QuitAck(200));
    // A frame whose length field says 2001 is sent. The client reads its bytes, since ReadSizes is
    // no longer empty, but keeps no message from them.
    m_server->SendWithFrameLength(message, 2001);
    QTRY_VERIFY(!m_client->ReadSizes().isEmpty());
    QVERIFY(m_client->Messages().isEmpty());
    // A good message right after still arrives, so the reader is back in step after discarding the
    // bad frame.
    m_server->SendMessage(message);
    QCOMPARE(m_client->WaitMessages(1).size(), 1);
}

void TestLineOverSocket::droppedConnection()
{
    QSignalSpy gone(m_server, &FakeFaxServer::clientDisconnected);
    // Once the quit request arrives, the server closes the link instead of answering.
    m_server->OnRequest(LINE_PRO_AUTH, 2,
                        [this](const FakeFaxRequest&) { m_server->DropConnection(); });
    m_client->Send(QuitRequest(7));
    QTRY_COMPARE(m_client->Socket().state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY(!m_server->HasClient());
    // With no client left, SendMessage reports failure instead of writing anywhere.
    QVERIFY(!m_server->SendMessage(FakeFaxServer::PackMessage(QuitAck(200))));

    // A new connection is served as before.
    m_server->AnswerResult<LINE_MSG_Auth_Quit_Ack>(200);
    // This client lives on the stack and is gone when the slot returns, before cleanup deletes the
    // server.
    TestClient again(m_server->Port());
    QVERIFY(ConnectedAndServed(again, *m_server));
    again.Send(QuitRequest(8));
    QCOMPARE(again.WaitMessages(1).size(), 1);
}

void TestLineOverSocket::refusesFramesAboveTheLimit()
{
    // Content of exactly kMaxMessage bytes plus the form's other fields goes over the limit, so
    // PackMessage returns nothing. Raw bytes are refused at kMaxMessage + 1 but accepted at
    // kMaxMessage.
    LINE_MSG_Fax_Req_Cont_Ack big;
    const std::string content(FakeFaxServer::kMaxMessage, 'x');
    Vexo_Line_Set_Fax_Content(1, 1, int32_t(content.size()), content.data(), &big.fax_content);
    QVERIFY(FakeFaxServer::PackMessage(big).isEmpty());
    QVERIFY(!m_server->SendMessage(QByteArray(FakeFaxServer::kMaxMessage + 1, 'x')));
    QVERIFY(m_server->SendMessage(QByteArray(FakeFaxServer::kMaxMessage, 'x')));
}

void TestLineOverSocket::demoAccountLogsIn_data()
{
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("marketing");

    // The name matches in any case, as the DEMO row shows, while the password must be exactly
    // demo1234. Success brings marketing on and a balance; each refusal is 401 with neither.
    QTest::newRow("demo account") << QByteArray("demo") << QByteArray("demo1234") << 200 << true;
    QTest::newRow("account in capitals")
        << QByteArray("DEMO") << QByteArray("demo1234") << 200 << true;
    QTest::newRow("wrong password") << QByteArray("demo") << QByteArray("demo") << 401 << false;
    QTest::newRow("other account") << QByteArray("guest") << QByteArray("demo1234") << 401 << false;
}

void TestLineOverSocket::demoAccountLogsIn()
{
    QFETCH(QByteArray, account);
    QFETCH(QByteArray, password);
    QFETCH(int, result);
    QFETCH(bool, marketing);

    // The demo serves its accounts and boxes on m_server for as long as it lives in this slot.
    FakeFaxDemo demo(*m_server);
    LINE_MSG_Auth_Login login;
    SetClientHead(login, 11);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &login.segment_ind);
    Vexo_Line_Set_Version(3, "1.0", &login.version);
    Vexo_Line_Set_User_Ind(0, 3, 0, &login.user_ind);
    Vexo_Line_Set_User_Name(account.size(), account.constData(), &login.user_name);
    // The password goes out as the digest PasswordDigest makes, not as the text itself.
    const QByteArray digest = FakeFaxDemo::PasswordDigest(password);
    Vexo_Line_Set_Password(digest.size(), digest.constData(), &login.password);
    m_client->Send(login);

    LINE_MSG_Auth_Login_Ack ack;
    QCOMPARE(Unpack(m_client->WaitFirst(), ack), 1);
    QCOMPARE(int(ack.result.result_code), result);
    QCOMPARE(ack.user_ind.market_ind == 1, marketing);
    // A balance is present in the answer exactly when the login succeeded.
    QCOMPARE(ack.balance.present, uint8_t(result == 200));
}

void TestLineOverSocket::demoDownloadRebuildsTheImage()
{
    FakeFaxDemo demo(*m_server);
    // A list from sequence 0 with every fax indicator at 0. The demo answers it with three fax
    // ids.
    LINE_MSG_Fax_Pool_List list;
    SetClientHead(list, 12);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &list.segment_ind);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 0, 0, &list.fax_ind);
    Vexo_Line_Set_Sync_Seq(0, &list.sync_seq);
    m_client->Send(list);
    LINE_MSG_Fax_Pool_List_Ack ids;
    QCOMPARE(Unpack(m_client->WaitFirst(), ids), 1);
    QCOMPARE(int(ids.fax_seq_id.size()), 3);

    LINE_MSG_Fax_Req_Cont ask;
    SetClientHead(ask, 13);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &ask.segment_ind);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 0, 0, &ask.fax_ind);
    // Asks for the second listed fax's content.
    Vexo_Line_Set_Fax_Seq_Id(ids.fax_seq_id[1].value, &ask.fax_seq_id);
    // Cleared so that Messages() holds only the pieces of this one download.
    m_client->Clear();
    m_client->Send(ask);

    QByteArray image;
    LINE_MSG_Fax_Req_Cont_Ack piece;
    // Waits until the newest message unpacks with last_piece set, so every piece has arrived
    // before they are read.
    QTRY_VERIFY(!m_client->Messages().isEmpty() && Unpack(m_client->Messages().back(), piece) &&
                piece.fax_content.last_piece);
    const QList<QByteArray> pieces = m_client->Messages();
    for (int i = 0; i < pieces.size(); ++i)
    {
        QCOMPARE(Unpack(pieces[i], piece), 1);
        QCOMPARE(piece.head.callref, uint16_t(13));
        // Only the first piece carries first_piece and only the final one carries last_piece.
        QCOMPARE(piece.fax_content.first_piece, uint8_t(i == 0));
        QCOMPARE(piece.fax_content.last_piece, uint8_t(i == pieces.size() - 1));
        // Each frame, with its header added, must fit the largest frame the client accepts.
        QVERIFY(pieces[i].size() + LINE_FRAME_HEAD_SIZE <= LINE_FRAME_MAX_RECV);
        image += QByteArray::fromStdString(piece.fax_content.data);
    }
    // The joined pieces begin with the TIFF little-endian signature, so the image was rebuilt in
    // order. More than 10 pieces shows it really was split.
    QVERIFY(image.startsWith(QByteArray("II*\0", 4)));
    QVERIFY(pieces.size() > 10);
}

void TestLineOverSocket::demoUploadJoinsTheSentBox()
{
    FakeFaxDemo demo(*m_server);
    LINE_MSG_Fax_Up_Info info;
    SetClientHead(info, 14);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &info.segment_ind);
    Vexo_Line_Set_Fax_Ind(1, 1, 1, 0, 1, 0, &info.fax_ind);
    // Two called numbers, each set with its own length.
    for (const char* number : {"02161230002", "01088990003"})
    {
        info.called.emplace_back();
        Vexo_Line_Set_Called(int32_t(qstrlen(number)), number, &info.called.back());
    }
    m_client->Send(info);
    LINE_MSG_Fax_Up_Info_Ack infoAck;
    QCOMPARE(Unpack(m_client->WaitFirst(), infoAck), 1);
    QCOMPARE(infoAck.result.result_code, uint16_t(200));

    // Two content pieces: the server answers after the last one only.
    for (uint8_t segment : {uint8_t(LINE_SEGMENT_FIRST), uint8_t(LINE_SEGMENT_LAST)})
    {
        LINE_MSG_Fax_Up_Cont piece;
        SetClientHead(piece, 14);
        Vexo_Line_Set_Segment(segment, &piece.segment_ind);
        Vexo_Line_Set_Fax_Ind(1, 1, 0, 0, 1, 0, &piece.fax_ind);
        const bool first = segment == LINE_SEGMENT_FIRST;
        Vexo_Line_Set_Fax_Content(first, !first, 4, first ? "II*\0" : "page", &piece.fax_content);
        m_client->Send(piece);
    }
    // Two messages in all: the info answer, then one answer for the two content pieces.
    const QList<QByteArray> answers = m_client->WaitMessages(2);
    QCOMPARE(answers.size(), 2);
    LINE_MSG_Fax_Up_Cont_Ack contAck;
    QCOMPARE(Unpack(answers[1], contAck), 1);
    QCOMPARE(contAck.result.result_code, uint16_t(200));
    QVERIFY(contAck.fax_seq_id.present);

    LINE_MSG_Fax_Pool_List list;
    SetClientHead(list, 15);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &list.segment_ind);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 1, 0, &list.fax_ind);
    Vexo_Line_Set_Sync_Seq(0, &list.sync_seq);
    m_client->Send(list);
    LINE_MSG_Fax_Pool_List_Ack ids;
    // Nothing was cleared, so the list answer is the third message, after the info and content
    // answers. value(2) gives an empty array if it never came, and then Unpack fails.
    QCOMPARE(Unpack(m_client->WaitMessages(3).value(2), ids), 1);
    QCOMPARE(int(ids.fax_seq_id.size()), 3);
    // The uploaded fax is the last of the three listed ids.
    QCOMPARE(ids.fax_seq_id.back().value, contAck.fax_seq_id.value);
}

// With steps, an uploaded fax waits, is sent number by number and ends; a
// list from the anchor taken after the upload lists it again once its
// states have changed, and the state answer carries them.
void TestLineOverSocket::demoSentFaxMovesThroughItsStates()
{
    FakeFaxDemo demo(*m_server);
    // The demo moves each sent fax on one state every 100 ms.
    demo.SetSendStepMs(100);
    const QList<QByteArray> numbers{"02161230002", "02087650044"};
    LINE_MSG_Fax_Up_Info info;
    SetClientHead(info, 16);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &info.segment_ind);
    Vexo_Line_Set_Fax_Ind(1, 1, 1, 0, 1, 0, &info.fax_ind);
    for (const QByteArray& number : numbers)
    {
        info.called.emplace_back();
        Vexo_Line_Set_Called(number.size(), number.constData(), &info.called.back());
    }
    m_client->Send(info);
    LINE_MSG_Fax_Up_Cont piece;
    SetClientHead(piece, 16);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &piece.segment_ind);
    Vexo_Line_Set_Fax_Ind(1, 1, 0, 0, 1, 0, &piece.fax_ind);
    Vexo_Line_Set_Fax_Content(1, 1, 4, "II*\0", &piece.fax_content);
    m_client->Send(piece);
    LINE_MSG_Fax_Up_Cont_Ack contAck;
    QCOMPARE(Unpack(m_client->WaitMessages(2).value(1), contAck), 1);
    QCOMPARE(demo.UploadedIds(), QList<quint32>{contAck.fax_seq_id.value});

    // Each call clears before sending, so WaitFirst returns this answer. Unpack's result is not
    // checked, so a failed unpack shows as a default-filled answer.
    const auto askState = [&](uint16_t callref)
    {
        LINE_MSG_Fax_Req_State ask;
        SetClientHead(ask, callref);
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &ask.segment_ind);
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 1, 0, &ask.fax_ind);
        Vexo_Line_Set_Fax_Seq_Id(contAck.fax_seq_id.value, &ask.fax_seq_id);
        m_client->Clear();
        m_client->Send(ask);
        LINE_MSG_Fax_Req_State_Ack ack;
        Unpack(m_client->WaitFirst(), ack);
        return ack;
    };
    LINE_MSG_Fax_Req_State_Ack state = askState(17);
    // Right after the upload, the fax and both of its numbers are still at state 0.
    QCOMPARE(int(state.fi_state_ind.value), 0);
    QCOMPARE(int(state.number_state.size()), 2);
    QCOMPARE(int(state.number_state[0].state_code), 0); // waiting

    // The sequence after the upload, then a list from it once all ended.
    LINE_MSG_Fax_Server_Seq seq;
    SetClientHead(seq, 18);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &seq.segment_ind);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 1, 0, &seq.fax_ind);
    m_client->Clear();
    m_client->Send(seq);
    LINE_MSG_Fax_Server_Seq_Ack seqAck;
    QCOMPARE(Unpack(m_client->WaitFirst(), seqAck), 1);
    // QTRY calls askState again on each retry, sending a new request each time, until the fax
    // state turns 1.
    QTRY_COMPARE(int(askState(19).fi_state_ind.value), 1);
    state = askState(20);
    QCOMPARE(int(state.number_state[0].state_code), 2); // sent
    QCOMPARE(int(state.number_state[1].state_code), 3); // the busy line failed
    QVERIFY(state.number_state[1].error_code != 0);

    // The server notes the change on its own round (every half second): the
    // list from the sequence names the fax once that round has come.
    const auto listFromSequence = [&]
    {
        LINE_MSG_Fax_Pool_List list;
        SetClientHead(list, 21);
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &list.segment_ind);
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 1, 0, &list.fax_ind);
        Vexo_Line_Set_Sync_Seq(seqAck.sync_seq.value, &list.sync_seq);
        m_client->Clear();
        m_client->Send(list);
        LINE_MSG_Fax_Pool_List_Ack ids;
        // An answer that failed to unpack turns into an empty list of size 0, so QTRY keeps
        // retrying instead of reading a half-filled answer.
        return Unpack(m_client->WaitFirst(), ids) == 1 ? ids : LINE_MSG_Fax_Pool_List_Ack();
    };
    // 20000 ms leaves room for several of the server's half-second rounds.
    QTRY_COMPARE_WITH_TIMEOUT(int(listFromSequence().fax_seq_id.size()), 1, 20000);
    // A new list request with the same callref, which must name the uploaded fax.
    QCOMPARE(listFromSequence().fax_seq_id[0].value, contAck.fax_seq_id.value);
}

// 600 received faxes do not fit one frame: 206, 206, then 200, every id once.
void TestLineOverSocket::demoLongListInSeveralAnswers()
{
    FakeFaxDemo demo(*m_server);
    // The demo already holds three received faxes, as the download test's list shows: 597 + 3 =
    // 600.
    demo.AddReceivedFaxes(597);
    LINE_MSG_Fax_Pool_List list;
    SetClientHead(list, 22);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &list.segment_ind);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 0, 0, &list.fax_ind);
    Vexo_Line_Set_Sync_Seq(0, &list.sync_seq);
    m_client->Send(list);
    const QList<QByteArray> answers = m_client->WaitMessages(3);
    QCOMPARE(answers.size(), 3);
    QSet<quint32> ids;
    for (int i = 0; i < answers.size(); ++i)
    {
        LINE_MSG_Fax_Pool_List_Ack ack;
        QCOMPARE(Unpack(answers[i], ack), 1);
        // The first two answers say 206, meaning more will follow; the last one, 200, ends the
        // list.
        QCOMPARE(int(ack.result.result_code), i < 2 ? 206 : 200);
        for (const LINE_IE_U32& id : ack.fax_seq_id)
            ids.insert(id.value);
    }
    // The set keeps each id once, so an id repeated across answers would leave fewer than 600.
    QCOMPARE(ids.size(), 600);
}

// Runs the slots under a QCoreApplication, so sockets and timers work without a GUI.
QTEST_GUILESS_MAIN(TestLineOverSocket)
#include "TestLineOverSocket.moc"
