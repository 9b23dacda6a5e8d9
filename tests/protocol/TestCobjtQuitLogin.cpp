// The logout and password-change tasks against the fake fax server.

#include "AccountTaskFixture.h"
#include "AccountTaskMakers.h"
#include "CObjConfig.h"
#include "CobjtModifyPass.h"
#include "CobjtQuitLogin.h"
#include "FakeCredentialStore.h"
#include "PasswordDigest.h"

#include <memory>

// Each slot builds its own fixture, connects to the fake server, queues one task and waits for the
// pool to empty before checking events, requests and log lines.
class TestCobjtQuitLogin : public QObject
{
    Q_OBJECT

private slots:
    void everyEndOfTheLogoutQuitsTheApplication_data()
    {
        // Columns: the result the server puts in every quit answer, the expected number of
        // `XEVENT_APP_QUIT` events, and a log line expected exactly once (empty means no log
        // check).
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("quitEvents");
        QTest::addColumn<QString>("logLine");
        // Results 200 and 203 both end in two quit events, while 500 and the result 0 end in one.
        QTest::newRow("200") << 200 << 2 << QString();
        QTest::newRow("203") << 203 << 2 << QStringLiteral("退出失败");
        QTest::newRow("500") << 500 << 1 << QStringLiteral("退出请求错误:500");
        QTest::newRow("garbage") << 0 << 1 << QString();
    }
    void everyEndOfTheLogoutQuitsTheApplication()
    {
        QFETCH(int, result);
        QFETCH(int, quitEvents);
        QFETCH(QString, logLine);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.AnswerEach<LINE_MSG_Auth_Quit_Ack>(result);
        f.AddTask(new CobjtQuitLogin());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.Count(XEVENT_APP_QUIT), quitEvents);
        const auto requests = f.RequestsOf<LINE_MSG_Auth_Quit>();
        QCOMPARE(requests.size(), size_t(1));
        // The single quit request must carry segment flag 21.
        QCOMPARE(int(requests[0].segment_ind.value), 21);
        if (!logLine.isEmpty())
            QCOMPARE(f.LogCount(logLine.toUtf8().constData()), 1);
    }

    // No answer is set up, so the request stays unanswered and only the task's time-out ends it:
    // four ticks give no quit event, and the fifth gives one and empties the pool.
    void silentLogoutQuitsOnTheFifthTick()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.AddTask(new CobjtQuitLogin());
        // Ticks start only after the request has left, so the five ticks count from the send.
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Quit>());
        f.Tick(4);
        QCOMPARE(f.events.Count(XEVENT_APP_QUIT), 0);
        f.Tick();
        QCOMPARE(f.events.Count(XEVENT_APP_QUIT), 1);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
    }

    void passwordChangeTellsTheDialogTheOutcome_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<std::vector<int>>("dialogResults");
        QTest::addColumn<int>("errorLines");
        // `dialogResults` lists the values passed to the dialog: 200 gives 1, 481 and 202 give 0
        // plus one error line, and result 0 gives nothing.
        QTest::newRow("changed") << 200 << std::vector<int>{1} << 0;
        QTest::newRow("refused") << 481 << std::vector<int>{0} << 1;
        QTest::newRow("result 202") << 202 << std::vector<int>{0} << 1;
        QTest::newRow("garbage") << 0 << std::vector<int>{} << 0;
    }
    void passwordChangeTellsTheDialogTheOutcome()
    {
        QFETCH(int, result);
        QFETCH(std::vector<int>, dialogResults);
        QFETCH(int, errorLines);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        // `ModifyPass` goes through the hub, so the hub is given the account task makers first.
        CObjMain::TaskMakers makers;
        FillAccountTaskMakers(makers);
        f.hub->SetTaskMakers(makers);
        f.AnswerEach<LINE_MSG_Auth_Modify_Pass_Ack>(result);
        f.hub->ModifyPass("old-secret", "new-secret");
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.events.modifyResults, dialogResults);
        QCOMPARE(f.LogCount("modify password error:"), errorLines);
        // Besides the prefix count, the exact line with the result is checked, for example "modify
        // password error:481".
        if (errorLines)
            QCOMPARE(f.LogCount(QStringLiteral("modify password error:%1").arg(result).toUtf8()),
                     1);
    }

    // The new digest goes where the saved login lives: into the keyring
    // when one takes it, never into "Config.xml" beside the keyring's old one.
    void passwordChangeKeepsTheNewDigestWhereTheLoginIsSaved_data()
    {
        // The keyring mode is "running", "none" (no store installed) or "refusing"; `saved` says
        // whether the login is saved in the config; the last two columns say where the new digest
        // must end up.
        QTest::addColumn<QString>("keyring");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("digestInFile");
        QTest::addColumn<bool>("digestInKeyring");
        QTest::newRow("saved in the keyring") << "running" << true << false << true;
        QTest::newRow("saved without a keyring") << "none" << true << true << false;
        QTest::newRow("a keyring that takes nothing") << "refusing" << true << true << false;
        QTest::newRow("not saved") << "running" << false << false << false;
    }
    void passwordChangeKeepsTheNewDigestWhereTheLoginIsSaved()
    {
        QFETCH(QString, keyring);
        QFETCH(bool, saved);
        QFETCH(bool, digestInFile);
        QFETCH(bool, digestInKeyring);
        const std::string account = "alice";
        const std::string oldDigest = CObjMain::HashPassword("old-secret");
        const std::string newDigest = CObjMain::HashPassword("new-secret");
        AccountTaskFixture f;
        std::unique_ptr<FakeCredentialStore> store;
        // For any mode other than "none", a fake store is made, running only for "running".
        if (keyring == QLatin1String("none"))
            CredentialStore::Install(nullptr);
        else
            store = std::make_unique<FakeCredentialStore>(keyring == QLatin1String("running"));
        // The store starts out holding the old digest, so a keyring that is left alone still shows
        // it afterwards.
        if (store)
            store->secrets[account] = oldDigest;
        if (saved)
            GetConfig()->SaveLoginUser(account,
                                       keyring == QLatin1String("running") ? "" : oldDigest);
        f.hub->GetCurrentUser()->SetAccount(account);
        QVERIFY(f.Connect());
        f.AnswerEach<LINE_MSG_Auth_Modify_Pass_Ack>(200);
        auto* task = new CobjtModifyPass();
        task->m_strOldPass = "old-secret";
        task->m_strNewPass = "new-secret";
        f.AddTask(task);
        QVERIFY(f.WaitForIdlePool());

        // `QTRY_COMPARE` retries until the saved users match or the timeout passes, so a config
        // write that lands after the pool goes idle is still seen.
        QTRY_COMPARE(CObjConfig::ReadSavedUsers().size(), size_t(saved ? 1 : 0));
        if (saved)
            QTRY_COMPARE(CObjConfig::ReadSavedUsers().front().Pass,
                         digestInFile ? newDigest : std::string());
        // The keyring is checked only when it runs; in the "not saved" row it must still hold the
        // old digest.
        if (store && keyring == QLatin1String("running"))
            QCOMPARE(store->secrets[account], digestInKeyring ? newDigest : oldDigest);
    }

    // The server refuses with 500, yet the request already sent is what gets checked: it carries
    // only digests.
    void passwordChangeSendsOnlyDigests()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.AnswerEach<LINE_MSG_Auth_Modify_Pass_Ack>(500);
        auto* task = new CobjtModifyPass();
        task->m_strOldPass = "old-secret";
        task->m_strNewPass = "new-secret";
        f.AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        const auto requests = f.RequestsOf<LINE_MSG_Auth_Modify_Pass>();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].password.data, HashPassword("old-secret"));
        QCOMPARE(requests[0].new_password.data, HashPassword("new-secret"));
        const FakeFaxRequest raw = f.server.Requests().first();
        // The raw frame must not contain the plain word "secret".
        QVERIFY(!raw.message.contains("secret"));
        const QByteArray log = f.LogBytes();
        QVERIFY(!log.contains("secret"));
        // The log must not contain the old digest either.
        QVERIFY(!log.contains(QByteArray::fromStdString(HashPassword("old-secret"))));
    }

    // With no answer, 35 ticks must end the task and empty the pool without any result reaching
    // the dialog.
    void silentPasswordChangeEndsWithoutTellingTheDialog()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        auto* task = new CobjtModifyPass();
        task->m_strOldPass = "a";
        task->m_strNewPass = "b";
        f.AddTask(task);
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Modify_Pass>());
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QVERIFY(f.events.modifyResults.empty());
    }
};

QTEST_GUILESS_MAIN(TestCobjtQuitLogin)
#include "TestCobjtQuitLogin.moc"
