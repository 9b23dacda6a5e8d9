// The login task against the fake fax server: what it sends, what each kind
// of answer leaves behind (events, settings, online state), and that the
// digest never reaches the log.

#include "AccountTaskFixture.h"
#include "AccountTaskMakers.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CobjtLogin.h"
#include "Constants.h"
#include "PasswordDigest.h"

namespace
{
// The task sends m_strPassword as it is given. The expected request bytes end with this value plus
// a NUL, so it acts as a digest that has already been computed.
const std::string kDigest = "0123456789ABCDEF0123456789ABCDEF";

CobjtLogin* MakeLogin(const std::string& account, const std::string& digest = kDigest,
                      const std::string& version = CLIENT_VERSION_TEXT)
{
    auto* task = new CobjtLogin();
    task->m_strAccount = account;
    task->m_strPassword = digest;
    task->m_strVersion = version;
    return task;
}

// Builds a 200 answer. The market argument becomes the stored marketing right: 1 here turns into
// CONFIG_MARKETING_RIGHT 1 after login.
LINE_MSG_Auth_Login_Ack Accepted(uint32_t balance, const std::string& corp, uint8_t market)
{
    LINE_MSG_Auth_Login_Ack ack;
    Vexo_Line_Set_Result(200, 0, &ack.result);
    Vexo_Line_Set_Balance(balance, &ack.balance);
    Vexo_Line_Set_Corp_Name(int32_t(corp.size()), corp.data(), &ack.corp_name);
    Vexo_Line_Set_User_Ind(0, 3, market, &ack.user_ind);
    return ack;
}

// Values that an accepted login must overwrite and that a refused one must leave unchanged.
void PresetAccountValues()
{
    GetConfig()->SetString(CONFIG_COMPANY_NAME, "earlier");
    GetConfig()->SetInt(CONFIG_BALANCE, 77);
    GetConfig()->SetInt(CONFIG_MARKETING_RIGHT, 0);
}
} // namespace

class TestCobjtLogin : public QObject
{
    Q_OBJECT

private slots:
    void requestElementsMatchTheDocumentedBytes()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.AddTask(MakeLogin("abc", kDigest, "1.0"));
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Login>());
        const FakeFaxRequest request = f.server.Requests().first();
        QCOMPARE(int(request.head.pro_ind), 2);
        QCOMPARE(int(request.head.msg_type), 1);
        QCOMPARE(int(request.head.rsp_flag), 0);
        // The call reference only has to lie in 1..31; which one is used is not fixed.
        QVERIFY(request.head.callref >= 1 && request.head.callref <= 31);
        const QByteArray expected = QByteArray::fromHex("02010015"
                                                        "290400C0312E30"
                                                        "20010018"
                                                        "210400C0616263"
                                                        "222100C0") +
                                    QByteArray::fromStdString(kDigest) + QByteArray(1, '\0');
        // mid(6) leaves out the message's first six bytes. Comparing hex strings makes a mismatch
        // print in a readable form.
        QCOMPARE(request.message.mid(6).toHex(), expected.toHex());
    }

    void acceptedLoginSetsUserOnlineAndAccountValues()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        PresetAccountValues();
        const std::string corp = Gbk("甲公司 <Ltd>");
        f.server.AnswerWith(Accepted(1234, corp, 1));
        f.AddTask(MakeLogin("alice"));
        QVERIFY(f.WaitForIdlePool());
        // State 0 comes when the login starts, 2 when it is accepted and 3 when the task ends.
        QCOMPARE(f.events.loginStates, (std::vector<int>{0, 2, 3}));
        QVERIFY(f.hub->GetCurrentUser()->IsOnline());
        // The company name is stored exactly as received, GBK bytes and angle brackets included.
        QCOMPARE(CObjConfig::GetString(CONFIG_COMPANY_NAME, ""), corp);
        QCOMPARE(CObjConfig::GetInt(CONFIG_BALANCE, 0), 1234);
        QCOMPARE(CObjConfig::GetInt(CONFIG_MARKETING_RIGHT, 0), 1);
        QCOMPARE(f.LogCount("认证成功,余额:1234分"), 1);
        // The call reference went back to the pool.
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), CobjCallRef::kRefCount);
    }

    void refusedOrUnreadableLoginLeavesUserOffline_data()
    {
        // Results 201 and 206 count as refusals just like 401. Only the undecodable answer writes
        // a single unpack-error log line.
        QTest::addColumn<int>("result"); // 0: an answer that does not decode
        QTest::addColumn<int>("unpackErrors");
        QTest::newRow("wrong password") << 401 << 0;
        QTest::newRow("result 201") << 201 << 0;
        QTest::newRow("result 206") << 206 << 0;
        QTest::newRow("garbage") << 0 << 1;
    }
    void refusedOrUnreadableLoginLeavesUserOffline()
    {
        QFETCH(int, result);
        QFETCH(int, unpackErrors);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        PresetAccountValues();
        // Apart from the result, the ack carries accepted-looking values (balance 999, company
        // "x", market 1). Since the preset values stay, none of these is taken from a failed
        // answer.
        f.AnswerEach<LINE_MSG_Auth_Login_Ack>(result, [](LINE_MSG_Auth_Login_Ack& ack)
                                              { ack = Accepted(999, "x", 1); });
        f.AddTask(MakeLogin("alice"));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.loginStates, (std::vector<int>{0, 1, 3}));
        QVERIFY(!f.hub->GetCurrentUser()->IsOnline());
        QCOMPARE(CObjConfig::GetString(CONFIG_COMPANY_NAME, ""), std::string("earlier"));
        QCOMPARE(CObjConfig::GetInt(CONFIG_BALANCE, 0), 77);
        QCOMPARE(CObjConfig::GetInt(CONFIG_MARKETING_RIGHT, 0), 0);
        QCOMPARE(f.LogCount("解包出错"), unpackErrors);
    }

    void silentServerEndsTheLoginOnTheTimeLimit()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.AddTask(MakeLogin("alice"));
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Login>());
        // After 34 ticks only state 0 has been raised, so the time limit falls on the 35th tick.
        f.Tick(34);
        QCOMPARE(f.events.loginStates, (std::vector<int>{0}));
        f.Tick(); // no answer in time: said so (5), then the task goes (3)
        QCOMPARE(f.events.loginStates, (std::vector<int>{0, 5, 3}));
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QVERIFY(!f.hub->GetCurrentUser()->IsOnline());
    }

    void nothingIsSentForAnOnlineUserOrMissingValues_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("already online") << true << QByteArray("alice")
                                        << QByteArray::fromStdString(kDigest) << QByteArray("1.0");
        QTest::newRow("no digest")
            << false << QByteArray("alice") << QByteArray() << QByteArray("1.0");
        QTest::newRow("no account")
            << false << QByteArray() << QByteArray::fromStdString(kDigest) << QByteArray("1.0");
        QTest::newRow("no version")
            << false << QByteArray("alice") << QByteArray::fromStdString(kDigest) << QByteArray();
    }
    void nothingIsSentForAnOnlineUserOrMissingValues()
    {
        QFETCH(bool, online);
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, digest);
        QFETCH(QByteArray, version);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.hub->GetCurrentUser()->SetOnline(online);
        f.AddTask(MakeLogin(account.toStdString(), digest.toStdString(), version.toStdString()));
        QVERIFY(f.WaitForIdlePool());
        // Settle gives any late request time to show up before the test asserts that none was
        // sent.
        Settle();
        QCOMPARE(f.server.Requests().size(), 0);
        // Only state 3 appears: the task ends without starting a login and leaves the online flag
        // as it was.
        QCOMPARE(f.events.loginStates, (std::vector<int>{3}));
        QCOMPARE(f.hub->GetCurrentUser()->IsOnline(), online);
    }

    void accountsBeyond999BytesAreRefusedUnsent_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        // 999 bytes is the longest account that is still sent, and it goes out unchanged. 1000
        // bytes is refused.
        QTest::newRow("999 bytes") << 999 << true;
        QTest::newRow("1000 bytes") << 1000 << false;
        QTest::newRow("5000 bytes") << 5000 << false;
    }
    void accountsBeyond999BytesAreRefusedUnsent()
    {
        QFETCH(int, length);
        QFETCH(bool, sent);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        const std::string account(size_t(length), 'a');
        f.AddTask(MakeLogin(account));
        if (sent)
        {
            QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Login>());
            const auto requests = f.RequestsOf<LINE_MSG_Auth_Login>();
            QCOMPARE(requests.size(), size_t(1));
            QCOMPARE(requests[0].user_name.data, account);
            // Returns once the request has been checked, without waiting for the task to end.
            return;
        }
        QVERIFY(f.WaitForIdlePool());
        Settle();
        QCOMPARE(f.server.Requests().size(), 0);
        // A refused account raises 1 and then 3, without the 0 that a login which really starts
        // raises.
        QCOMPARE(f.events.loginStates, (std::vector<int>{1, 3}));
        QVERIFY(!f.hub->GetCurrentUser()->IsOnline());
    }

    // Whatever becomes of the login, neither the typed password nor the
    // digest sent for it reaches the program log or the report queue that
    // is uploaded to the server. A typed password of exactly 32 characters
    // is digested like any other.
    void hubLoginSendsTheDigestAndNeverLogsIt_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("result"); // 0: an answer that does not decode; -1: none
        // The list of login states expected for each row.
        QTest::addColumn<std::vector<int>>("states");
        const QByteArray plain("secret");
        const QByteArray typed32("Tr0ub4dor&3-Tr0ub4dor&3-Tr0ub4d!");
        QTest::newRow("accepted") << plain << 200 << std::vector<int>{0, 2, 3};
        QTest::newRow("refused") << plain << 401 << std::vector<int>{0, 1, 3};
        QTest::newRow("unreadable answer") << plain << 0 << std::vector<int>{0, 1, 3};
        QTest::newRow("no answer") << plain << -1 << std::vector<int>{0, 5, 3};
        QTest::newRow("32 typed, accepted") << typed32 << 200 << std::vector<int>{0, 2, 3};
        QTest::newRow("32 typed, refused") << typed32 << 401 << std::vector<int>{0, 1, 3};
        QTest::newRow("32 typed, no answer") << typed32 << -1 << std::vector<int>{0, 5, 3};
    }
    void hubLoginSendsTheDigestAndNeverLogsIt()
    {
        QFETCH(QByteArray, password);
        QFETCH(int, result);
        QFETCH(std::vector<int>, states);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        CObjMain::TaskMakers makers;
        FillAccountTaskMakers(makers);
        f.hub->SetTaskMakers(makers);
        // With result -1 no answer handler is installed, so 35 ticks have to force the timeout.
        if (result >= 0)
            f.AnswerEach<LINE_MSG_Auth_Login_Ack>(result, [](LINE_MSG_Auth_Login_Ack& ack)
                                                  { ack = Accepted(5, "c", 0); });
        f.hub->Login("Alice", password.toStdString());
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Login>());
        if (result < 0)
            f.Tick(35);
        QVERIFY(f.WaitForIdlePool());
        const auto requests = f.RequestsOf<LINE_MSG_Auth_Login>();
        QCOMPARE(requests.size(), size_t(1));
        const std::string digest = HashPassword(password.constData());
        // The sent password equals HashPassword of the typed text, so Login digests the password
        // before the request is sent.
        QCOMPARE(requests[0].password.data, digest);
        QCOMPARE(requests[0].user_name.data, std::string("Alice"));
        QCOMPARE(requests[0].version.data, CLIENT_VERSION_TEXT);
        QCOMPARE(f.events.loginStates, states);
        const QByteArray log = f.LogBytes();
        const QByteArray reports = f.folder.ReadFile(QStringLiteral("Data/FeedBack.xml"));
        if (result == 200)
            QVERIFY(log.contains(QStringLiteral("认证成功").toUtf8()));
        // Both sides are upper-cased, so a hex digest is caught in either letter case, in the log
        // and in Data/FeedBack.xml alike.
        for (const QByteArray& secret : {password, QByteArray::fromStdString(digest)})
        {
            QVERIFY(!log.toUpper().contains(secret.toUpper()));
            QVERIFY(!reports.toUpper().contains(secret.toUpper()));
        }
    }
};

QTEST_GUILESS_MAIN(TestCobjtLogin)
#include "TestCobjtLogin.moc"
