// The fake fax server (the demo's, and every test's) serves a connection only
// once its login was accepted: 127.0.0.1 is open to every user of the
// machine, and its port can be read from /proc/net/tcp.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "LineRecordTools.h"
#include "LineTestClient.h"

#include <QtTest>

#include <memory>

using namespace LineRecordTools;

namespace
{
enum class Before
{
    NoLogin,      // the connection sent no login at all
    RefusedLogin, // its login with a wrong password was answered 401
    OtherLoggedIn // another connection's login was accepted, not its own
};

constexpr uint16_t kCallref = 23;

bool IsOpenForm(uint8_t proInd, uint8_t msgType)
{
    return proInd == LINE_PRO_AUTH && (msgType == LINE_MSG_Auth_Login::kMsgType ||
                                       msgType == LINE_MSG_Auth_Heartbeat::kMsgType);
}

LINE_MSG_Auth_Login Login(const QByteArray& password)
{
    LINE_MSG_Auth_Login login;
    SetClientHead(login, 1);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &login.segment_ind);
    Vexo_Line_Set_Version(3, "1.0", &login.version);
    Vexo_Line_Set_User_Ind(0, 3, 0, &login.user_ind);
    const QByteArray account = FakeFaxDemo::kAccount;
    Vexo_Line_Set_User_Name(account.size(), account.constData(), &login.user_name);
    const QByteArray digest = FakeFaxDemo::PasswordDigest(password);
    Vexo_Line_Set_Password(digest.size(), digest.constData(), &login.password);
    return login;
}

LINE_MSG_Auth_Heartbeat Heartbeat()
{
    LINE_MSG_Auth_Heartbeat beat;
    SetClientHead(beat, 0);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &beat.segment_ind);
    return beat;
}

// The login's answer: its result, 0 when none came.
uint16_t LogIn(LineTestClient& client, const QByteArray& password)
{
    client.Clear();
    client.Send(Login(password));
    LINE_MSG_Auth_Login_Ack ack;
    return Unpack(client.WaitFirst(), ack) == 1 ? ack.result.result_code : 0;
}

// The only answer a refused request may get: its own header answered, a
// result of 401, nothing else.
QByteArray RefusalOf(const QByteArray& request)
{
    FakeFaxRequest asked;
    asked.message = request;
    Vexo_Line_Get_Head(Bytes(request), int32_t(request.size()), &asked.head);
    LINE_MSG_Auth_Quit_Ack bare;
    Vexo_Line_Set_Result(FakeFaxServer::kNotLoggedIn, 0, &bare.result);
    return FakeFaxServer::PackAnswer(asked, bare);
}
} // namespace
Q_DECLARE_METATYPE(Before)

class TestServerLogin : public QObject
{
    Q_OBJECT

private slots:
    void requestsBeforeAnAcceptedLoginAreRefused_data();
    void requestsBeforeAnAcceptedLoginAreRefused();
    void acceptedLoginIsServed();
};

// Every form of the protocol but the login and the heartbeat, each as a
// request with every element present.
void TestServerLogin::requestsBeforeAnAcceptedLoginAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<Before>("before");
    const struct
    {
        Before before;
        const char* name;
    } states[] = {{Before::NoLogin, "no login"},
                  {Before::RefusedLogin, "refused login"},
                  {Before::OtherLoggedIn, "another connection logged in"}};
    for (const auto& state : states)
    {
#define LINE_REFUSED_FORM(Name)                                                                    \
    if (!IsOpenForm(LINE_MSG_##Name::kProInd, LINE_MSG_##Name::kMsgType))                          \
        QTest::addRow("%s, %s", #Name, state.name)                                                 \
            << Pack(Filled<LINE_MSG_##Name>(7, kCallref)) << state.before;
        LINE_FOR_EACH_FORM(LINE_REFUSED_FORM)
#undef LINE_REFUSED_FORM
    }
}

// The request gets 401 and nothing else (a heartbeat behind it is answered
// next), and the demo account does nothing with it.
void TestServerLogin::requestsBeforeAnAcceptedLoginAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(Before, before);
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    std::unique_ptr<LineTestClient> other;
    if (before == Before::OtherLoggedIn)
    {
        other = std::make_unique<LineTestClient>(server.Port());
        QVERIFY(other->WaitConnected());
        QCOMPARE(LogIn(*other, FakeFaxDemo::kPassword), uint16_t(200));
    }
    LineTestClient client(server.Port());
    QVERIFY(client.WaitConnected());
    if (before == Before::RefusedLogin)
    {
        QCOMPARE(LogIn(client, "demo12345"), uint16_t(401));
        client.Clear();
    }

    client.SendMessage(request);
    client.Send(Heartbeat());
    const QList<QByteArray> answers = client.WaitMessages(2);
    QTest::qWait(20); // room for a third answer, which must not come
    QCOMPARE(client.Messages().size(), 2);
    QCOMPARE(answers[0].toHex(), RefusalOf(request).toHex());
    LINE_MSG_Auth_Heartbeat_Ack beat;
    QCOMPARE(Unpack(answers[1], beat), 1);
    QCOMPARE(int(beat.result.result_code), 200);
    QVERIFY(demo.UploadedIds().isEmpty());
    QVERIFY(demo.Operations().isEmpty());
}

// The same connection, once its login is accepted, gets the box lists.
void TestServerLogin::acceptedLoginIsServed()
{
    FakeFaxServer server;
    FakeFaxDemo demo(server);
    QVERIFY(server.Listen());
    LineTestClient client(server.Port());
    QVERIFY(client.WaitConnected());
    QCOMPARE(LogIn(client, "wrong"), uint16_t(401));
    QCOMPARE(LogIn(client, FakeFaxDemo::kPassword), uint16_t(200));
    client.Clear();
    LINE_MSG_Fax_Pool_List list;
    SetClientHead(list, kCallref);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &list.segment_ind);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 0, 0, &list.fax_ind);
    Vexo_Line_Set_Sync_Seq(0, &list.sync_seq);
    client.Send(list);
    LINE_MSG_Fax_Pool_List_Ack ids;
    QCOMPARE(Unpack(client.WaitFirst(), ids), 1);
    QCOMPARE(int(ids.result.result_code), 200);
    QCOMPARE(int(ids.fax_seq_id.size()), 3);
}

QTEST_GUILESS_MAIN(TestServerLogin)
#include "TestServerLogin.moc"
