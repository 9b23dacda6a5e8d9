#pragma once

#include "ReconnectBackoff.h"

#include <QHostInfo>
#include <QObject>
#include <QString>

#include <string>

class CObjMain;
class CXEvent;
class ClientDialogs;
class LoginView;
class QTimer;
class ServerAddress;

// The session with the fax server: the login dialog's login, the server's
// address, the reconnect after a lost connection and the login again, the
// message pool's timer with the one-second tick and the heartbeat, the
// account's window, and the timers that run once the session has started.
// It draws no window of its own beyond the login dialog: the main window's
// title and its appearance after the login are the owner's, by signal.
class SessionControl : public QObject
{
    Q_OBJECT

public:
    // The session is the hub's: its connection, current user, message pool
    // and tasks. title: the stem of every main-window title.
    SessionControl(CObjMain& hub, const QString& title, QObject* parent = nullptr);
    ~SessionControl() override;

    int ShowLoginDialog();
    void CloseLoginDialog();
    LoginView* LoginDialog() const { return m_pdlgLogin; }
    // The windows' opener the login and account windows come from (none:
    // no login dialog, as if it was closed).
    void SetDialogs(ClientDialogs* dialogs) { m_pDialogs = dialogs; }
    // The account's first run of this client (recorded in "FirstRun.xml"):
    // its older data is imported and its fax lists fetched from the start.
    bool CheckFirstRun();
    // The timers of a started session, in their order; the owner connects
    // them to their work.
    void StartSessionTimers();
    bool IsSessionStarted() const { return m_bSessionStarted; }
    // The server's events of the connection and the login.
    void LoginEvent(CXEvent* event);
    void CloseSocketEvent(CXEvent* event);
    void ConnectSocketEvent(CXEvent* event);
    // One more one-second tick: every tenth sends the heartbeat.
    void CountSecondTick();
    // "title - account  server".
    QString SessionTitle() const;

    // Minutes between two fetches of the fax lists: the CheckTime setting
    // when it lies between 2 and 119, otherwise 10.
    static int FaxListIntervalMinutes();

    // The timers, for the tests that drive them by hand; the session's
    // own are null before it has started.
    QTimer* MessagePoolTimer() const { return m_pTimerMsgPool; }
    QTimer* LoginAgainTimer() const { return m_pTimerLoginAgain; }
    QTimer* FaxListTimer() const { return m_pTimerFaxList; }
    QTimer* SendStateTimer() const { return m_pTimerSendState; }
    QTimer* UpdateTimer() const { return m_pTimerUpdate; }
    QTimer* RecvPoolTimer() const { return m_pTimerRecvPool; }
    QTimer* CovStateTimer() const { return m_pTimerCovState; }

signals:
    // What comes next needs the main window (made once, by the owner).
    void mainWindowNeeded();
    void titleChanged(const QString& title);
    // The dialog's login was accepted and the user is online: the session
    // is to be started.
    void loggedIn();
    // The login dialog has closed on an accepted login.
    void loginDialogDone();
    // The session's own login was accepted again after a reconnect.
    void loggedInAgain();
    // A line for the main window's status bar: how the connection fares.
    void statusText(const QString& text);

public slots:
    void Ctl_Login();
    void Ctl_UserInfo();
    void Time_MessagePool();
    void Time_Heartbeat();
    void Time_LoginAgain();

private slots:
    void LookServerIp(QHostInfo host);

private:
    void ShowMessageLater(const QString& text);
    void SetMainTitle(const QString& text);
    void SetLoginTitle(const QString& text);
    void SetLoginFieldsEnabled(bool enabled);
    void ConnectToServer(const QString& address);
    void UseServerAddress(const ServerAddress& address);
    void OnDialogLoginAnswer(bool accepted);
    void OnLoginUnanswered();
    void OnLoginRefusedAgain();
    // The dialog's login as last asked: queued, and the connection made
    // for it.
    void SendDialogLogin();
    // Without a connection no login is under way: a login still queued
    // (not sent, or sent on a connection since lost) is ended.
    void EndLoginsNotUnderWay();
    // The dialog's login could not reach the server: it is tried again
    // after the pause, and the title says why and when.
    void RetryDialogLogin(const QString& why);
    // Arms the reconnect timer with the pause after one more failure; a
    // failure already waiting for its try is not counted twice.
    void PauseBeforeNextTry();
    // When the armed reconnect timer fires, as "HH:mm:ss".
    QString NextTryText() const;
    QTimer* StartTimer(int interval);

    CObjMain& m_hub;
    QString m_strTitle;
    LoginView* m_pdlgLogin = nullptr;
    ClientDialogs* m_pDialogs = nullptr;
    QTimer* m_pTimerMsgPool = nullptr;
    QTimer* m_pTimerLoginAgain = nullptr;
    QTimer* m_pTimerFaxList = nullptr;
    QTimer* m_pTimerSendState = nullptr;
    QTimer* m_pTimerUpdate = nullptr;
    QTimer* m_pTimerRecvPool = nullptr;
    QTimer* m_pTimerCovState = nullptr;
    unsigned int m_nTimerLoops = 0;
    // The message-pool ticks since the last one-second tick.
    unsigned char m_nPoolTicks = 0;
    bool m_bSessionStarted = false;
    // What the dialog's login asked for last (the account in lower case).
    struct DialogLogin
    {
        std::string account;
        std::string password;
        bool isDigest = false;
    };
    DialogLogin m_dialogLogin;
    // The dialog's login was asked and not answered yet.
    bool m_bDialogLoginPending = false;
    // The dialog's login did not get through: the reconnect timer redoes it.
    bool m_bRetryDialogLogin = false;
    // The one pause before every try after a failure.
    ReconnectBackoff m_backoff;
    // The fax server's port: 843, unless "ip.txt" names another.
    int m_nServerPort = 843;
};
