// The controller's login, reconnect, heartbeat and session start, against
// the fake fax server's demo account through the hub as the program wires it.

#include "CdlgModemMessage.h"
#include "ClientFixture.h"
#include "FakeClock.h"
#include "ModemControl.h"
#include "PageWidget.h"
#include "UpgradeControl.h"

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CXmlDoc.h"
#include "CdlgTessary.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "CobjtAppUpgrade.h"
#include "CobjtGetFaxList.h"
#include "CobjtSendFax.h"
#include "FakeFaxImage.h"
#include "GbkCodec.h"
#include "ReceiveControl.h"
#include "ServerAddress.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QDateTime>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>

namespace
{
// The heartbeat as it must leave the client: header of group 2 (Auth),
// version 1, options 0x11, call reference 0, message 5; the segment element
// (tag 2, length 1, 21); the end mark.
const QByteArray kHeartbeat = QByteArray::fromHex("0201110000050201001500");

int HeartbeatCount(const FakeFaxServer& server)
{
    return server.RequestCount(2, 5);
}

// Client reports travel as Auth_Cli_Trans (group 2, message 16).
int ReportCount(const FakeFaxServer& server)
{
    return server.RequestCount(2, 16);
}

// A port of this machine where nothing listens (yet).
quint16 FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort(); // free again once the probe goes
}

// The dialog's title while it waits to try again at fakeNowMs + pauseMs; a
// coarse timer may fire a little early or late, so the seconds beside count.
bool IsRetryTitle(const QString& title, int64_t fakeNowMs, int pauseMs)
{
    const int64_t at = fakeNowMs + pauseMs;
    for (const int64_t second : {at - 1000, at, at + 1000})
    {
        const QString when =
            QDateTime::fromMSecsSinceEpoch(second).toString(QStringLiteral("HH:mm:ss"));
        if (title == QStringLiteral("登录 -- 无法连接服务器,%1 重试").arg(when))
            return true;
    }
    return false;
}

// The session's timers that queue tasks by themselves, stopped, so that
// only the test makes ticks and tasks.
void StopSessionTimers(SessionControl* session)
{
    for (QTimer* timer :
         {session->MessagePoolTimer(), session->UpdateTimer(), session->SendStateTimer(),
          session->CovStateTimer(), session->RecvPoolTimer(), session->FaxListTimer()})
        timer->stop();
}

// The server drops the connection and the session connects and logs in
// again, its pause cut short by the timer's tick by hand.
[[nodiscard]] bool DropAndReconnect(ClientFixture& f)
{
    f.server.DropConnection();
    SessionControl* session = f.control->Session();
    if (!QTest::qWaitFor([&] { return session->LoginAgainTimer()->isActive(); }, 10000))
        return false;
    session->Time_LoginAgain();
    return QTest::qWaitFor([&] { return f.hub->GetCurrentUser()->IsOnline(); }, 10000);
}

// Notes the box of every request Msg (a list's sequence, or its ids) in
// asked; fault takes the request (answers it, or leaves it unanswered) when
// it returns true, otherwise the demo's script answers.
template <class Msg>
void WatchBoxRequests(FakeFaxServer& server, QList<int>& asked,
                      std::function<bool(const FakeFaxRequest&, const Msg&)> fault)
{
    server.Intercept(Msg::kProInd, Msg::kMsgType, -1,
                     [&asked, fault](const FakeFaxRequest& request)
                     {
                         Msg ask;
                         if (!request.Unpack(ask))
                             return false;
                         asked << ask.fax_ind.pool_type;
                         return fault(request, ask);
                     });
}

// A bare answer with the result to a box's request.
template <class Ack, class Msg>
void AnswerBoxRequest(FakeFaxServer& server, const FakeFaxRequest& request, const Msg& ask,
                      uint16_t result)
{
    Ack ack;
    Vexo_Line_Set_Result(result, 0, &ack.result);
    ack.fax_ind = ask.fax_ind;
    server.Answer(request, ack);
}

void Ticks(CObjMain* hub, int count)
{
    XTimerLoopEvent tick;
    for (int i = 0; i < count; ++i)
        hub->Notify(&tick);
}
} // namespace

class TestControlLogin : public QObject
{
    Q_OBJECT

private slots:
    void acceptedLoginStartsTheSession();
    void logOutEntriesInTheMenus();
    void refusedLoginKeepsTheDialog();
    void emptyFieldsAreRefused();
    void offlineStartLogsInOnceTheServerIsUp_data();
    void offlineStartLogsInOnceTheServerIsUp();
    void closingTheDialogEndsWithoutLogin();
    void droppedConnectionReconnects();
    void serverDownForLongIsAskedWithGrowingPauses();
    void queuedSendSurvivesReconnect();
    void dropMidSyncResumesAtOnce();
    void unansweredLoginIsRetried();
    void unreadableFrameReconnectsAfterThePause();
    void brokenServerIsAskedAFewTimesAMinute();
    void endlessListIsCutToldAndAskedAgain();
    void listWithoutEndHoldsUpNoOtherBox();
    void owedListsAreAskedAgain_data();
    void owedListsAreAskedAgain();
    void failedDownloadIsRetriedOnceTheServerIsBack();
    void silentConnectionIsDropped();
    void damagedSettingsAreToldOnce();
    void heartbeatEveryTenthTick();
    void feedbackOnlyWhenIdle();
    void faxListInterval_data();
    void faxListInterval();
    void firstRun_data();
    void firstRun();
    void serverAddressFile_data();
    void serverAddressFile();
    void mainWindowMadeBehindTheDialog_data();
    void mainWindowMadeBehindTheDialog();
};

void TestControlLogin::mainWindowMadeBehindTheDialog_data()
{
    QTest::addColumn<bool>("loginAtOnce");

    QTest::newRow("left alone: made once the dialog is painted") << false;
    QTest::newRow("logged in at once: made before the login goes out") << true;
}

// The program makes the controller and the login dialog first; the main
// window comes in behind the dialog and takes the controller's parts in.
void TestControlLogin::mainWindowMadeBehindTheDialog()
{
    QFETCH(bool, loginAtOnce);
    ClientFixture f(true, ClientFixture::MainWindow::Later);
    QVERIFY(f.window == nullptr);
    int result = 0;
    if (loginAtOnce)
    {
        result = f.Login(QStringLiteral("demo"), QStringLiteral("demo1234"));
    }
    else
    {
        QTimer::singleShot(
            0,
            [&f]
            {
                QTRY_VERIFY(f.window != nullptr);
                dynamic_cast<CdlgLogin*>(f.control->Session()->LoginDialog())->close();
            });
        result = f.control->Session()->ShowLoginDialog();
    }
    QCOMPARE(result, loginAtOnce ? 2 : 0);
    QVERIFY(f.window != nullptr);
    QCOMPARE(f.control->GetdlgTessary(), f.window.get());
    QCOMPARE(f.window->ListPager()->window(), f.window.get());
    QVERIFY(f.window->Search() != nullptr);
    QVERIFY(f.control->Modem()->ModemMonitor() != nullptr);
}

// 注销 and 切换账号 stand in the 文件 menu before 退出, and in the tray
// menu before its 退出.
void TestControlLogin::logOutEntriesInTheMenus()
{
    ClientFixture f;
    QCOMPARE(f.Login(QStringLiteral("demo"), QStringLiteral("demo1234")), 2);
    const Ui_QT_CdlgTessary& ui = f.window->ui;
    const QList<QAction*> file = ui.menu->actions();
    QVERIFY(file.indexOf(ui.action_Logout) >= 0);
    QCOMPARE(file.indexOf(ui.action_SwitchAccount), file.indexOf(ui.action_Logout) + 1);
    QCOMPARE(file.indexOf(ui.CtlTbarExit), file.indexOf(ui.action_SwitchAccount) + 1);
    QVERIFY(f.window->TrayIcon() != nullptr);
    const QList<QAction*> tray = f.window->TrayIcon()->contextMenu()->actions();
    QVERIFY(tray.indexOf(ui.action_Logout) >= 0);
    QCOMPARE(tray.indexOf(ui.action_SwitchAccount), tray.indexOf(ui.action_Logout) + 1);
    QCOMPARE(tray.indexOf(ui.quitAction), tray.indexOf(ui.action_SwitchAccount) + 1);
    QCOMPARE(ui.action_Logout->text(), QStringLiteral("注销"));
    QCOMPARE(ui.action_SwitchAccount->text(), QStringLiteral("切换账号"));
}

void TestControlLogin::acceptedLoginStartsTheSession()
{
    ClientFixture f;
    QCOMPARE(f.Login(QStringLiteral("  Demo "), QStringLiteral("demo1234")), 2);

    CObjCurrentUser* user = f.hub->GetCurrentUser();
    QVERIFY(user->IsOnline());
    QCOMPARE(QString::fromStdString(user->GetAccount()), QStringLiteral("Demo"));
    QVERIFY(f.control->Session()->IsSessionStarted());
    QVERIFY(f.hub->IsUserDBOpen());
    QVERIFY(f.Title().startsWith(QStringLiteral("Marovia电子传真 - Demo  ")));
    QVERIFY(f.window->isVisible());
    QVERIFY(f.window->TrayIcon() != nullptr);
    QCOMPARE(f.control->Session()->UpdateTimer()->interval(), 900000);
    QCOMPARE(f.control->Session()->SendStateTimer()->interval(), 5000);
    QCOMPARE(f.control->Session()->CovStateTimer()->interval(), 60000);
    QCOMPARE(f.control->Session()->RecvPoolTimer()->interval(), 60000);
    QCOMPARE(f.control->Session()->FaxListTimer()->interval(), 10 * 60000);
    QCOMPARE(f.control->Boxes()->GetCurSelGroup(), GROUP_SENDING);
    QVERIFY(f.messages.Texts().isEmpty());
    QVERIFY(QFile::exists(f.folder.FilePath(QStringLiteral("FirstRun.xml"))));
}

void TestControlLogin::refusedLoginKeepsTheDialog()
{
    ClientFixture f;
    bool fieldsBack = false;
    QString dialogTitle;
    const int result = f.Login(
        QStringLiteral("demo"), QStringLiteral("wrong"),
        [&](CdlgLogin* dialog)
        {
            fieldsBack = QTest::qWaitFor(
                [&] { return !f.messages.Texts().isEmpty() && dialog->ui.btn_Login->isEnabled(); },
                5000);
            dialogTitle = dialog->windowTitle();
            dialog->reject();
        });
    QCOMPARE(result, 0);
    QVERIFY(fieldsBack);
    // The dialog still says the server was reached: the refusal is the
    // account's, not the connection's.
    QCOMPARE(dialogTitle, QStringLiteral("登录 -- 已连接"));
    QCOMPARE(f.messages.Texts(), QStringList{QStringLiteral("账户名密码错误或账户被冻结")});
    QCOMPARE(f.Title(), QStringLiteral("Marovia电子传真--已连接到服务器,未登录"));
    QVERIFY(!f.hub->GetCurrentUser()->IsOnline());
    QVERIFY(!f.control->Session()->IsSessionStarted());
    QVERIFY(f.control->Session()->FaxListTimer() == nullptr);
    // The refused password is never written in the log, neither typed nor digested.
    const QByteArray log = f.folder.ReadFile(QStringLiteral("Data/Run.txt"));
    QVERIFY(!log.contains("wrong"));
    QVERIFY(!log.contains(CObjMain::HashPassword("wrong").c_str()));

    // Quitting now ends no session: there is none, so no Auth_Quit goes out.
    f.control->Ctl_Quit();
    QVERIFY(ClientFixture::TakeQuitRequest(5000));
    QCOMPARE(f.server.RequestCount(LINE_MSG_Auth_Quit::kProInd, LINE_MSG_Auth_Quit::kMsgType), 0);
}

void TestControlLogin::emptyFieldsAreRefused()
{
    ClientFixture f;
    const int result =
        f.Login(QStringLiteral("   "), QStringLiteral("x"),
                [&](CdlgLogin* dialog)
                {
                    (void)QTest::qWaitFor([&] { return !f.messages.Texts().isEmpty(); }, 2000);
                    dialog->reject();
                });
    QCOMPARE(result, 0);
    QCOMPARE(f.messages.Texts(), QStringList{QStringLiteral("用户名或密码不能为空")});
    QCOMPARE(f.server.Requests().size(), 0);
}

void TestControlLogin::offlineStartLogsInOnceTheServerIsUp_data()
{
    QTest::addColumn<bool>("autoLogin");
    // The first try's password is wrong; the user mends it while the pause
    // runs and presses 登录 again.
    QTest::addColumn<bool>("mended");

    QTest::newRow("自动登录 with the saved login") << true << false;
    QTest::newRow("登录 pressed") << false << false;
    QTest::newRow("登录 pressed again after the password was mended") << false << true;
}

// The client starts while nothing listens at the server's address. The
// dialog's login is tried again after a pause that grows with each failure,
// the title saying when; once the server is up, the next try logs in, with
// what was asked last.
void TestControlLogin::offlineStartLogsInOnceTheServerIsUp()
{
    QFETCH(bool, autoLogin);
    QFETCH(bool, mended);
    ClientFixture f(false);
    FakeFaxDemo demo(f.server);
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    f.PointAt(port);
    if (autoLogin)
    {
        GetConfig()->SaveLoginUser("demo", CObjMain::HashPassword("demo1234"));
        GetConfig()->SetInt(CONFIG_AUTO_LOGIN, 1);
    }
    FakeClock clock;
    SessionControl* session = f.control->Session();
    QTimer* again = session->LoginAgainTimer();
    QSignalSpy connections(&f.server, &FakeFaxServer::clientConnected);
    QList<int> pauses;
    QList<bool> titledWithTheTry;
    bool listening = false;
    const auto whileOpen = [&](CdlgLogin* dialog)
    {
        for (int failure = 1; failure <= 2; ++failure)
        {
            if (!QTest::qWaitFor([&] { return again->isActive(); }, 10000))
                break;
            pauses << again->interval();
            titledWithTheTry << IsRetryTitle(dialog->windowTitle(), Clock::NowMs(), pauses.last());
            if (failure == 1 && mended)
            {
                // Mended while the pause runs: this press tries at once.
                dialog->ui.edt_PassWord->setText(QStringLiteral("demo1234"));
                dialog->ui.btn_Login->click();
                (void)QTest::qWaitFor(
                    [&]
                    { return f.hub->GetSocket()->state() == QAbstractSocket::UnconnectedState; },
                    10000);
            }
            if (failure == 2)
                break;
            clock.Advance(again->interval());
            session->Time_LoginAgain(); // the timer's tick, by hand
        }
        listening = f.server.Listen(port);
        clock.Advance(again->interval());
        session->Time_LoginAgain();
        if (!QTest::qWaitFor([&] { return f.hub->GetCurrentUser()->IsOnline(); }, 10000))
            dialog->reject();
    };
    int result = 0;
    if (autoLogin)
    {
        QTimer::singleShot(0, [&] { whileOpen(dynamic_cast<CdlgLogin*>(session->LoginDialog())); });
        result = session->ShowLoginDialog();
    }
    else
    {
        result = f.Login(QStringLiteral("demo"),
                         mended ? QStringLiteral("wrong") : QStringLiteral("demo1234"), whileOpen);
    }
    QVERIFY(listening);
    QCOMPARE(pauses.size(), 2);
    // 3 s and a random part of up to a quarter, then twice that.
    QVERIFY2(pauses[0] >= 3000 && pauses[0] <= 3750, qPrintable(QString::number(pauses[0])));
    QVERIFY2(pauses[1] >= 6000 && pauses[1] <= 7500, qPrintable(QString::number(pauses[1])));
    QCOMPARE(titledWithTheTry, QList<bool>({true, true}));
    QCOMPARE(result, 2);
    QCOMPARE(connections.count(), 1);
    // One login went out: the one asked last.
    QCOMPARE(f.server.RequestCount(2, 1), 1);
    QVERIFY(f.messages.Texts().isEmpty());
    QVERIFY(!again->isActive());
    // The failed tries are over: the main window's status bar tells of them
    // no more (it may tell of the lists already).
    const QString status = f.window->StatusLabel()->text();
    QVERIFY2(!status.contains(QStringLiteral("重试")) &&
                 !status.contains(QStringLiteral("重新连接")),
             qPrintable(status));
}

void TestControlLogin::closingTheDialogEndsWithoutLogin()
{
    ClientFixture f;
    QTimer::singleShot(0, [&]
                       { dynamic_cast<CdlgLogin*>(f.control->Session()->LoginDialog())->close(); });
    QCOMPARE(f.control->Session()->ShowLoginDialog(), 0);
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.control->Session()->LoginDialog() == nullptr);
}

void TestControlLogin::droppedConnectionReconnects()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    const int loginsBefore = f.server.RequestCount(2, 1);

    f.server.DropConnection();
    QTRY_VERIFY(!f.hub->GetCurrentUser()->IsOnline());
    QCOMPARE(f.Title(), QStringLiteral("Marovia电子传真--与服务器连接已断开"));
    QVERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    // The first pause: 3 seconds and a random part of up to a quarter.
    QVERIFY(f.control->Session()->LoginAgainTimer()->interval() >= 3000);
    QVERIFY(f.control->Session()->LoginAgainTimer()->interval() <= 3750);
    QVERIFY(f.window->StatusLabel()->text().startsWith(QStringLiteral("与服务器的连接已断开")));

    // The reconnect timer's tick, by hand.
    f.control->Session()->Time_LoginAgain();
    QCOMPARE(f.Title(), QStringLiteral("Marovia电子传真--正在连接服务器"));
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
    QCOMPARE(f.server.RequestCount(2, 1), loginsBefore + 1);
    QVERIFY(!f.control->Session()->LoginAgainTimer()->isActive());
    QVERIFY(f.Title().startsWith(QStringLiteral("Marovia电子传真 - demo  127.0.0.1:")));
}

// The server goes down for a while after the session started: each failed
// try makes the next pause longer, and the try after it comes up logs in.
void TestControlLogin::serverDownForLongIsAskedWithGrowingPauses()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    FakeClock clock;
    const quint16 port = f.server.Port();
    QTimer* again = f.control->Session()->LoginAgainTimer();
    f.server.Close();
    QList<int> pauses;
    for (int failure = 1; failure <= 3; ++failure)
    {
        QTRY_VERIFY(again->isActive());
        pauses << again->interval();
        clock.Advance(again->interval());
        if (failure == 3)
            QVERIFY(f.server.Listen(port));
        f.control->Session()->Time_LoginAgain(); // the timer's tick, by hand
    }
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
    QVERIFY2(pauses[0] >= 3000 && pauses[0] <= 3750, qPrintable(QString::number(pauses[0])));
    QVERIFY2(pauses[1] >= 6000 && pauses[1] <= 7500, qPrintable(QString::number(pauses[1])));
    QVERIFY2(pauses[2] >= 12000 && pauses[2] <= 15000, qPrintable(QString::number(pauses[2])));
    QVERIFY(!again->isActive());
    QVERIFY(f.Title().startsWith(QStringLiteral("Marovia电子传真 - demo  127.0.0.1:")));
}

void TestControlLogin::queuedSendSurvivesReconnect()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());

    // A fax in the outbox, its image made already.
    CObjFaxInfoDB* db = f.hub->GetFaxInfoDB();
    const std::string attachment = f.folder.AppDir() + "letter.pdf";
    QVERIFY(f.folder.WriteFile(QStringLiteral("letter.pdf"), "%PDF-1.4 letter"));
    FAX_INFO_CREATE fax;
    fax.fax_seq_id = db->NextCreateSeq();
    fax.fax_pages = 1;
    fax.fax_subject = "quote";
    fax.attachments = {attachment};
    fax.AccessoryMd5 = f.hub->GetAttachmentsStamp(fax.attachments);
    fax.Flags = LOCAL_BOX_WAIT_SEND;
    fax.called_nums = {"075588000001"};
    fax.total_num = 1;
    QVERIFY(db->InsertCreatePool(fax));
    const QByteArray image = FakeFaxImage::Make(1, 1);
    fax.fax_size = uint32_t(image.size());
    QVERIFY(db->UpdateCreatePool(fax.fax_seq_id, fax));
    QFile file(GbkCodec::PathFromGbk(db->GetFaxFilePath(fax.fax_seq_id, POOL_CREATE)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    // An upgrade query the server leaves unanswered holds the head of the
    // queue, so the send waits behind it when the link drops.
    f.server.Forget(2, 4);
    f.control->Upgrade()->Ctl_UpdateClient();
    auto* send = new CobjtSendFax();
    send->SetFaxSource(fax.fax_seq_id, 4, 0, false, 0);
    QVERIFY(f.hub->AddTask(send));

    f.server.DropConnection();
    QTRY_VERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    f.control->Session()->Time_LoginAgain();
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());

    // The upgrade query went with the old link; the user's fax goes out on
    // the new one and leaves the outbox.
    FAX_INFO_CREATE left;
    QTRY_VERIFY_WITH_TIMEOUT(!db->SelectCreatePool(fax.fax_seq_id, &left), 10000);
    QCOMPARE(f.hub->GetKeptTaskCount(), 0);
    QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_APP_UPGRADE), 0);
}

// The link drops while a sync waits for answers and holds more than half
// the call references: the reconnect frees them, logs in at once and the
// interrupted sync goes on, with no tick of the reference ageing.
void TestControlLogin::dropMidSyncResumesAtOnce()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    const uint8_t seqAsk = LINE_MSG_Fax_Server_Seq::kMsgType;
    const int asked = f.server.RequestCount(LINE_PRO_FAX, seqAsk);
    f.server.IgnoreNext(LINE_PRO_FAX, seqAsk);
    f.control->Receiving()->Ctl_RecvFax();
    // The other boxes sync beside the list left unanswered, which waits.
    QTRY_VERIFY(f.server.RequestCount(LINE_PRO_FAX, seqAsk) > asked &&
                f.hub->GetTaskPool()->GetTaskCount() == 1);
    const int askedBeforeTheDrop = f.server.RequestCount(LINE_PRO_FAX, seqAsk);
    for (int i = 0; i < 20; ++i) // answers owed on the old link
        f.hub->GetCallRef()->GetCallRef(TASK_GET_FAX_LIST, 999);

    f.server.DropConnection();
    QTRY_VERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    f.control->Session()->Time_LoginAgain();
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
    QTRY_VERIFY(f.server.RequestCount(LINE_PRO_FAX, seqAsk) > askedBeforeTheDrop);
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0);
    QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), 32);
}

// The first login goes out and the answer never comes: at its time limit
// the dialog says so, and the reconnect timer's tick logs in again.
void TestControlLogin::unansweredLoginIsRetried()
{
    ClientFixture f;
    f.server.IgnoreNext(LINE_PRO_AUTH, LINE_MSG_Auth_Login::kMsgType);
    QString title;
    bool retryArmed = false;
    const int result =
        f.Login(QStringLiteral("demo"), QStringLiteral("demo1234"),
                [&](CdlgLogin* dialog)
                {
                    if (!QTest::qWaitFor([&] { return f.server.RequestCount(2, 1) == 1; }, 5000))
                    {
                        dialog->reject();
                        return;
                    }
                    XTimerLoopEvent tick;
                    for (int i = 0; i < 35; ++i)
                        f.hub->Notify(&tick);
                    title = dialog->windowTitle();
                    retryArmed = f.control->Session()->LoginAgainTimer()->isActive();
                    f.control->Session()->Time_LoginAgain(); // the timer's tick, by hand
                    if (!QTest::qWaitFor([&] { return f.hub->GetCurrentUser()->IsOnline(); }, 5000))
                        dialog->reject();
                });
    QCOMPARE(title, QStringLiteral("登录 -- 服务器无应答,正在重试"));
    QVERIFY(retryArmed);
    QCOMPARE(result, 2);
    QCOMPARE(f.server.RequestCount(2, 1), 2);
}

// A frame whose length cannot be: the stream is dropped, and after the
// reconnect's pause the client connects and logs in again and the sync that
// waited goes on.
void TestControlLogin::unreadableFrameReconnectsAfterThePause()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    const uint8_t seqAsk = LINE_MSG_Fax_Server_Seq::kMsgType;
    const int asked = f.server.RequestCount(LINE_PRO_FAX, seqAsk);
    const int logins = f.server.RequestCount(2, 1);
    f.server.IgnoreNext(LINE_PRO_FAX, seqAsk);
    f.control->Receiving()->Ctl_RecvFax();
    // The other boxes sync beside the list left unanswered, which waits.
    QTRY_VERIFY(f.server.RequestCount(LINE_PRO_FAX, seqAsk) > asked &&
                f.hub->GetTaskPool()->GetTaskCount() == 1);
    const int askedBeforeTheBreak = f.server.RequestCount(LINE_PRO_FAX, seqAsk);

    f.server.SendWithFrameLength(QByteArray(20, '\x01'), 60000);
    QTRY_VERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    QCOMPARE(f.server.RequestCount(2, 1), logins);
    f.control->Session()->Time_LoginAgain(); // the timer's tick, by hand
    QTRY_COMPARE(f.server.RequestCount(2, 1), logins + 1);
    QTRY_VERIFY(f.server.RequestCount(LINE_PRO_FAX, seqAsk) > askedBeforeTheBreak);
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0);
}

// A server that breaks the stream right after every login: over a minute
// (on a clock moved by each pause) the client logs in a handful of times,
// the status bar says the server misbehaves and when the next try is, and a
// session that then works starts the pauses over.
void TestControlLogin::brokenServerIsAskedAFewTimesAMinute()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    FakeClock clock;
    bool broken = true;
    f.server.Intercept(LINE_PRO_AUTH, LINE_MSG_Auth_Login::kMsgType, -1,
                       [&](const FakeFaxRequest&)
                       {
                           if (broken)
                               f.server.SendWithFrameLength(QByteArray(20, '\x01'), 60000);
                           return broken;
                       });
    const int logins = f.server.RequestCount(2, 1);
    f.server.SendWithFrameLength(QByteArray(20, '\x01'), 60000);
    QTimer* again = f.control->Session()->LoginAgainTimer();
    int64_t elapsed = 0;
    for (;;)
    {
        QTRY_VERIFY(again->isActive());
        if (elapsed + again->interval() > 60000)
            break;
        elapsed += again->interval();
        clock.Advance(again->interval());
        const int before = f.server.RequestCount(2, 1);
        f.control->Session()->Time_LoginAgain();
        QTRY_COMPARE(f.server.RequestCount(2, 1), before + 1);
        QTRY_VERIFY(!f.hub->GetSocket()->IsConnected());
    }
    const int tries = f.server.RequestCount(2, 1) - logins;
    QVERIFY2(tries >= 3 && tries <= 5, qPrintable(QString::number(tries)));
    QVERIFY(again->interval() >= 48000);
    const QString status = f.window->StatusLabel()->text();
    QVERIFY2(status.startsWith(
                 QStringLiteral("服务器工作不正常:连接已连续失败 %1 次,下次重试 ").arg(tries + 1)),
             qPrintable(status));

    // The server mends; a session kept for a minute and then lost is
    // followed by the first, short pause again.
    broken = false;
    clock.Advance(again->interval());
    f.control->Session()->Time_LoginAgain();
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
    QVERIFY(f.window->StatusLabel()->text().isEmpty());
    clock.AdvanceSeconds(61);
    f.server.DropConnection();
    QTRY_VERIFY(again->isActive());
    QVERIFY(again->interval() <= 3750);
}

// The server answers the inbox's list with "more follows" for ever: the
// list is cut after its bound and the status bar says so; the other boxes'
// lists are done meanwhile, and once the connection is made again the inbox
// alone is asked again at once, not at the next timed check.
void TestControlLogin::endlessListIsCutToldAndAskedAgain()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    bool flood = true;
    QList<int> asked; // the boxes whose lists were asked, in order
    f.server.Intercept(LINE_PRO_FAX, LINE_MSG_Fax_Pool_List::kMsgType, -1,
                       [&](const FakeFaxRequest& request)
                       {
                           LINE_MSG_Fax_Pool_List ask;
                           if (!request.Unpack(ask))
                               return false;
                           asked << ask.fax_ind.pool_type;
                           if (!flood || ask.fax_ind.pool_type != POOL_RECV)
                               return false;
                           flood = false;
                           LINE_MSG_Fax_Info_Ack more;
                           Vexo_Line_Set_Result(201, 0, &more.result);
                           f.server.Flood(request.from, FakeFaxServer::PackAnswer(request, more),
                                          CobjtGetFaxList::kMaxListAnswers + 1000);
                           return true;
                       });
    f.control->Receiving()->Ctl_RecvFax(true); // every box whole: each is listed
    QTRY_VERIFY_WITH_TIMEOUT(f.hub->GetTaskPool()->GetTaskCount() == 0, 30000);
    // Told still once the other boxes' lists are done.
    QTRY_COMPARE(f.window->StatusLabel()->text(),
                 QStringLiteral("任务[获取传真列表]  进度:完成; "
                                "收件箱的列表没有获取完整,下次连接服务器时将重新获取"));
    QVERIFY(asked.contains(POOL_SEND));
    asked.clear();

    QVERIFY(DropAndReconnect(f));
    QTRY_COMPARE(asked, QList<int>{POOL_RECV});
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0);
    QVERIFY(CobjtGetFaxList::OwedPools().empty());
}

// The server answers the inbox's list with "more follows" and never ends
// it: the sent and marketing boxes' lists are asked and completed beside it
// (no tick passes, so nothing times out or is cut meanwhile), and once the
// connection is made again only the inbox is asked again.
void TestControlLogin::listWithoutEndHoldsUpNoOtherBox()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    StopSessionTimers(f.control->Session());
    bool flood = true;
    QList<int> asked; // the boxes whose lists were asked, in order
    WatchBoxRequests<LINE_MSG_Fax_Pool_List>(
        f.server, asked,
        [&](const FakeFaxRequest& request, const LINE_MSG_Fax_Pool_List& ask)
        {
            if (!flood || ask.fax_ind.pool_type != POOL_RECV)
                return false;
            LINE_MSG_Fax_Pool_List_Ack more;
            Vexo_Line_Set_Result(206, 0, &more.result);
            more.fax_ind = ask.fax_ind;
            f.server.Flood(request.from, FakeFaxServer::PackAnswer(request, more), 500);
            return true;
        });
    f.control->Receiving()->Ctl_RecvFax(true); // every box whole: each is listed
    QTRY_VERIFY_WITH_TIMEOUT(asked.contains(POOL_SEND) && asked.contains(POOL_MARKET) &&
                                 f.hub->GetTaskPool()->GetTaskCount() == 1,
                             30000);
    QCOMPARE(CobjtGetFaxList::OwedPools(), std::vector<int>{POOL_RECV});
    QVERIFY(f.hub->GetFaxInfoDB()->QueryInt("SELECT COUNT(*) FROM tb_SendPool") > 0);
    // The inbox's list still runs, neither cut nor timed out.
    QVERIFY(f.hub->GetTaskPool()->AnyTask(
        [](const CInterfaceTask& task)
        {
            return task.IsRunning() && task.GetType() == TASK_GET_FAX_LIST &&
                   static_cast<const CobjtGetFaxList&>(task).m_nPoolType == POOL_RECV;
        }));

    flood = false;
    asked.clear();
    QVERIFY(DropAndReconnect(f));
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0);
    QCOMPARE(asked, QList<int>{POOL_RECV});
    QVERIFY(CobjtGetFaxList::OwedPools().empty());
}

void TestControlLogin::owedListsAreAskedAgain_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("its sequence unanswered: timed out before its list was asked") << 0;
    QTest::newRow("its sequence refused") << 1;
    QTest::newRow("its list refused") << 2;
}

// The sent box's list ends without completing while the other boxes' lists
// complete: once the connection is made again the sent box alone is asked
// again, whatever ended its list.
void TestControlLogin::owedListsAreAskedAgain()
{
    QFETCH(int, fault);
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    StopSessionTimers(f.control->Session());
    bool faulty = true;
    QList<int> asked; // the boxes whose sequence was asked, in order
    WatchBoxRequests<LINE_MSG_Fax_Server_Seq>(
        f.server, asked,
        [&](const FakeFaxRequest& request, const LINE_MSG_Fax_Server_Seq& ask)
        {
            if (!faulty || fault == 2 || ask.fax_ind.pool_type != POOL_SEND)
                return false;
            if (fault == 1)
                AnswerBoxRequest<LINE_MSG_Fax_Server_Seq_Ack>(f.server, request, ask, 500);
            return true; // left unanswered for fault 0
        });
    QList<int> listed;
    WatchBoxRequests<LINE_MSG_Fax_Pool_List>(
        f.server, listed,
        [&](const FakeFaxRequest& request, const LINE_MSG_Fax_Pool_List& ask)
        {
            if (!faulty || fault != 2 || ask.fax_ind.pool_type != POOL_SEND)
                return false;
            AnswerBoxRequest<LINE_MSG_Fax_Pool_List_Ack>(f.server, request, ask, 500);
            return true;
        });
    f.control->Receiving()->Ctl_RecvFax(true);
    if (fault == 0)
    {
        // The other boxes sync beside it; once only the sent box's list is
        // left, it waits out its time limit (the ticks would end the others
        // too while they still ran).
        QTRY_VERIFY(asked.contains(POOL_SEND) && asked.contains(POOL_MARKET) &&
                    f.hub->GetTaskPool()->GetTaskCount() == 1);
        Ticks(f.hub, 35);
    }
    QTRY_VERIFY(asked.contains(POOL_MARKET) && f.hub->GetTaskPool()->GetTaskCount() == 0);
    QCOMPARE(CobjtGetFaxList::OwedPools(), std::vector<int>{POOL_SEND});

    faulty = false;
    asked.clear();
    QVERIFY(DropAndReconnect(f));
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0);
    QCOMPARE(asked, QList<int>{POOL_SEND});
    QVERIFY(CobjtGetFaxList::OwedPools().empty());
    QVERIFY(f.hub->GetFaxInfoDB()->QueryInt("SELECT COUNT(*) FROM tb_SendPool") > 0);
}

// A sent fax's image failed to download from a server that misbehaved:
// once the session is back, it is fetched at once, not at the next check of
// the send states.
void TestControlLogin::failedDownloadIsRetriedOnceTheServerIsBack()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    f.control->Session()->SendStateTimer()->stop();
    FAX_INFO_SEND sending;
    sending.fax_seq_id = 4242;
    sending.cov_status = 3; // no conversion needed: the image is on the server
    sending.is_send_end = false;
    QVERIFY(f.hub->GetFaxInfoDB()->InsertSendPool(sending));
    const uint8_t content = LINE_MSG_Fax_Req_Cont::kMsgType;
    const int asked = f.server.RequestCount(LINE_PRO_FAX, content);

    f.server.DropConnection();
    QTRY_VERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    f.control->Session()->Time_LoginAgain();
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
    QTRY_COMPARE(f.server.RequestCount(LINE_PRO_FAX, content), asked + 1);
}

// Heartbeats go unanswered and nothing else comes: after three of them
// the connection is taken for dead, dropped, and the reconnect follows.
void TestControlLogin::silentConnectionIsDropped()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    // Nothing but the heartbeats goes out, and they are not answered.
    for (QTimer* timer :
         {f.control->Session()->MessagePoolTimer(), f.control->Session()->UpdateTimer(),
          f.control->Session()->SendStateTimer(), f.control->Session()->CovStateTimer(),
          f.control->Session()->RecvPoolTimer(), f.control->Session()->FaxListTimer()})
        timer->stop();
    f.server.IgnoreNext(LINE_PRO_AUTH, LINE_MSG_Auth_Heartbeat::kMsgType, 100);
    f.server.IgnoreNext(LINE_PRO_AUTH, LINE_MSG_Auth_Cli_Trans::kMsgType, 100); // reports
    const int beats = f.server.RequestCount(LINE_PRO_AUTH, LINE_MSG_Auth_Heartbeat::kMsgType);
    for (int beat = 1; beat <= 3; ++beat)
    {
        f.control->Session()->Time_Heartbeat();
        QTRY_COMPARE(f.server.RequestCount(LINE_PRO_AUTH, LINE_MSG_Auth_Heartbeat::kMsgType),
                     beats + beat);
        QTRY_VERIFY(f.hub->IsSocketIdle());
        QVERIFY(f.hub->GetCurrentUser()->IsOnline());
    }
    f.control->Session()->Time_Heartbeat();
    QVERIFY(!f.hub->GetCurrentUser()->IsOnline());
    QCOMPARE(f.Title(), QStringLiteral("Marovia电子传真--与服务器连接已断开"));
    QVERIFY(f.control->Session()->LoginAgainTimer()->isActive());
    f.control->Session()->Time_LoginAgain();
    QTRY_VERIFY(f.hub->GetCurrentUser()->IsOnline());
}

// A "Config.xml" that does not load is set aside; the user hears of it
// once, with both names, when the login dialog comes.
void TestControlLogin::damagedSettingsAreToldOnce()
{
    ClientFixture f;
    CObjConfig::Release();
    QVERIFY(f.folder.WriteFile(QStringLiteral("Config.xml"), "<Root><Sys"));
    CObjConfig::Instance(); // loaded as at start-up
    QVERIFY(f.LoginDemo());
    QTRY_COMPARE(f.messages.Texts().size(), 1);
    const QString text = f.messages.Texts().front();
    QVERIFY2(text.contains(QStringLiteral("Config.xml 已损坏")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Config.xml.broken")), qPrintable(text));
    QVERIFY(QFile::exists(f.folder.FilePath(QStringLiteral("Config.xml.broken"))));
    QVERIFY(GetConfig()->TakeSetAsideNotice().empty());
}

void TestControlLogin::heartbeatEveryTenthTick()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    // The running timer has counted ticks since the login: stop it and count
    // on to its next heartbeat, so the count below starts at zero.
    f.control->Session()->MessagePoolTimer()->stop();
    f.server.ClearRequests();
    for (int call = 0; call < 20 && HeartbeatCount(f.server) == 0; ++call)
    {
        f.control->Session()->Time_MessagePool();
        QTest::qWait(100);
    }
    QTRY_COMPARE(HeartbeatCount(f.server), 1);
    f.server.ClearRequests();

    // Two message-pool calls make one tick; ten ticks one heartbeat.
    for (int call = 0; call < 19; ++call)
        f.control->Session()->Time_MessagePool();
    QTest::qWait(100);
    QCOMPARE(HeartbeatCount(f.server), 0);
    f.control->Session()->Time_MessagePool();
    QTRY_COMPARE(HeartbeatCount(f.server), 1);

    for (const FakeFaxRequest& request : f.server.Requests())
        if (request.head.pro_ind == 2 && request.head.msg_type == 5)
            QCOMPARE(request.message.toHex(), kHeartbeat.toHex());
    QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_HEARTBEAT), 0); // a bare frame, no task
}

void TestControlLogin::feedbackOnlyWhenIdle()
{
    ClientFixture f;
    QVERIFY(f.LoginDemo());
    QTRY_VERIFY(f.hub->GetTaskPool()->GetTaskCount() == 0 && f.hub->IsSocketIdle());
    f.hub->AddFeedback("a report");
    f.server.ClearRequests();

    f.control->Session()->Time_Heartbeat();
    QTRY_COMPARE(ReportCount(f.server), 1); // the report went out as a task

    // With a task queued, a heartbeat leaves the queue alone. It decides
    // before it returns; a report queued then would be counted at once,
    // before its answer could end it.
    f.hub->AddFeedback("a second report");
    f.control->Upgrade()->Ctl_UpdateClient();
    f.control->Session()->Time_Heartbeat();
    QCOMPARE(f.hub->GetTaskPool()->GetTypeCount(TASK_CLIENT_INFO), 0);
}

void TestControlLogin::faxListInterval_data()
{
    QTest::addColumn<int>("checkTime");
    QTest::addColumn<int>("minutes");
    QTest::newRow("not set") << -1 << 10;
    QTest::newRow("0") << 0 << 10;
    QTest::newRow("1") << 1 << 10;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("119") << 119 << 119;
    QTest::newRow("120") << 120 << 10;
}

void TestControlLogin::faxListInterval()
{
    QFETCH(int, checkTime);
    QFETCH(int, minutes);
    ClientFixture f(false);
    if (checkTime >= 0)
        GetConfig()->SetInt(CONFIG_CHECK_TIME, checkTime);
    QCOMPARE(SessionControl::FaxListIntervalMinutes(), minutes);
}

void TestControlLogin::firstRun_data()
{
    QTest::addColumn<QByteArray>("firstRunXml");
    QTest::addColumn<bool>("isFirstRun");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><App>";
    QTest::newRow("no file") << QByteArray() << true;
    QTest::newRow("other account") << head + "<User N=\"bob\" V=\"9.2\"/></App></Root>" << true;
    QTest::newRow("older version") << head + "<User N=\"demo\" V=\"9.1\"/></App></Root>" << true;
    QTest::newRow("this version") << head + "<User N=\"demo\" V=\"9.2\"/></App></Root>" << false;
    QTest::newRow("newer version") << head + "<User N=\"demo\" V=\"10.0\"/></App></Root>" << false;
}

void TestControlLogin::firstRun()
{
    QFETCH(QByteArray, firstRunXml);
    QFETCH(bool, isFirstRun);
    ClientFixture f(false);
    if (!firstRunXml.isEmpty())
        f.folder.WriteFile(QStringLiteral("FirstRun.xml"), firstRunXml);
    CObjCurrentUser* user = f.hub->GetCurrentUser();
    user->SetAccount("demo");
    QVERIFY(user->CreateUserDirs());
    user->OnLogin(true);
    GetConfig()->SetSyncAnchor(0, 77);

    f.control->Session()->CheckFirstRun();

    QCOMPARE(GetConfig()->GetSyncAnchor(0) == 0, isFirstRun);
    CXmlDoc doc;
    QVERIFY(doc.XmlLoadFile(f.folder.AppDir() + "FirstRun.xml"));
    QVERIFY(doc.XmlFindPath("Root.App"));
    int demoEntries = 0;
    while (doc.FindChildElem("User"))
        if (doc.GetChildAttrib("N") == "demo")
        {
            ++demoEntries;
            QVERIFY(doc.GetChildAttrib("V") == "9.2" || doc.GetChildAttrib("V") == "10.0");
        }
    QCOMPARE(demoEntries, 1);
}

void TestControlLogin::serverAddressFile_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("address") << "10.1.2.3"
                             << "10.1.2.3" << 843;
    QTest::newRow("address and port") << "127.0.0.1:8430"
                                      << "127.0.0.1" << 8430;
    QTest::newRow("blanks and line end") << " 127.0.0.1 : 8430 \r\n"
                                         << "127.0.0.1" << 8430;
    QTest::newRow("IPv6") << "::1"
                          << "::1" << 843;
    QTest::newRow("host name") << "fax.example.com"
                               << "" << 843;
    QTest::newRow("bad port") << "127.0.0.1:99999"
                              << "" << 843;
    QTest::newRow("port not a number") << "127.0.0.1:x"
                                       << "" << 843;
    QTest::newRow("empty") << ""
                           << "" << 843;
}

void TestControlLogin::serverAddressFile()
{
    QFETCH(QString, line);
    QFETCH(QString, host);
    QFETCH(int, port);
    const ServerAddress address = ServerAddress::Parse(line);
    QCOMPARE(address.Host(), host);
    QCOMPARE(address.IsValid(), !host.isEmpty());
    if (address.IsValid())
        QCOMPARE(address.Port(), port);
}

QTEST_MAIN(TestControlLogin)
#include "TestControlLogin.moc"
