#include "SessionControl.h"

#include "AppDir.h"
#include "CExFun.h"
#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CObjMain.h"
#include "CObjMsgPool.h"
#include "CXmlDoc.h"
#include "ClientDialogs.h"
#include "Clock.h"
#include "CobjTaskPool.h"
#include "CobjtClientInfo.h"
#include "Constants.h"
#include "CredentialStore.h"
#include "GbkCodec.h"
#include "LoginView.h"
#include "PasswordDigest.h"
#include "ReceiveControl.h"
#include "ServerAddress.h"
#include "ServerAddressText.h"
#include "TaskRequest.h"
#include "VersionCompare.h"
#include "WriteLog.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace
{
// Ticks of one second between two heartbeats.
constexpr unsigned kTicksPerHeartbeat = 10;
// The server answers every heartbeat: a connection that brought nothing
// since this many of them went out is taken for dead.
constexpr int kUnansweredHeartbeats = 3;
// Message-pool timer calls per one-second tick.
constexpr unsigned char kPoolTicksPerSecond = 2;
constexpr int kMsgPoolInterval = 500;
constexpr int kMainWindowAfterPaintMs = 200;
// The version an account records in "FirstRun.xml" once it has run this client.
const char* const kFirstRunVersion = "9.2";

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}
} // namespace

SessionControl::SessionControl(CObjMain& hub, const QString& title, QObject* parent)
    : QObject(parent), m_hub(hub), m_strTitle(title)
{
    m_pTimerMsgPool = StartTimer(kMsgPoolInterval);
    connect(m_pTimerMsgPool, &QTimer::timeout, this, &SessionControl::Time_MessagePool);
    m_pTimerLoginAgain = new QTimer(this);
    // Armed anew after each failure, so that every failed try counts.
    m_pTimerLoginAgain->setSingleShot(true);
    connect(m_pTimerLoginAgain, &QTimer::timeout, this, &SessionControl::Time_LoginAgain);
}

SessionControl::~SessionControl()
{
    delete m_pdlgLogin;
}

QTimer* SessionControl::StartTimer(int interval)
{
    auto* timer = new QTimer(this);
    timer->start(interval);
    return timer;
}

void SessionControl::ShowMessageLater(const QString& text)
{
    QTimer::singleShot(0, this, [text]() { CExFun::ShowMessage(text); });
}

void SessionControl::SetMainTitle(const QString& text)
{
    emit titleChanged(text);
}

int SessionControl::ShowLoginDialog()
{
    const std::string setAside = GetConfig()->TakeSetAsideNotice();
    if (!setAside.empty())
        ShowMessageLater(GbkCodec::ToUnicode(CObjConfig::SetAsideNotice(setAside)));
    if (m_pDialogs == nullptr)
        return 0;
    m_pdlgLogin = m_pDialogs->MakeLoginDialog().release();
    // The main window is a few tens of milliseconds of work: it waits until
    // the dialog is on the screen, and a moment longer, so that what comes
    // first there (a keystroke, a later start's request) is answered at once.
    m_pdlgLogin->Wire(
        *this, [this] { Ctl_Login(); },
        [this] {
            QTimer::singleShot(kMainWindowAfterPaintMs, this, [this] { emit mainWindowNeeded(); });
        });
    const int result = m_pdlgLogin->Run();
    // Deleted later: the dialog may be ended from inside an event delivery
    // that still holds its widgets on the stack.
    m_pdlgLogin->DeleteLater();
    m_pdlgLogin = nullptr;
    m_bDialogLoginPending = false;
    m_bRetryDialogLogin = false;
    if (result != 2)
        m_pTimerLoginAgain->stop(); // closed: nothing is to log in any more
    return result;
}

void SessionControl::CloseLoginDialog()
{
    if (m_pdlgLogin == nullptr)
        return;
    m_pdlgLogin->End(2);
}

void SessionControl::SetLoginTitle(const QString& text)
{
    if (m_pdlgLogin != nullptr)
        m_pdlgLogin->SetTitle(text);
}

void SessionControl::SetLoginFieldsEnabled(bool enabled)
{
    if (m_pdlgLogin == nullptr)
        return;
    m_pdlgLogin->SetFieldsEnabled(enabled);
}

void SessionControl::Ctl_Login()
{
    emit mainWindowNeeded(); // what the login brings goes to the main window
    if (m_pdlgLogin == nullptr)
        return;
    const QString password = m_pdlgLogin->Password();
    const QString name = m_pdlgLogin->Account().trimmed();
    m_pdlgLogin->ShowCredentials(name, password);
    if (name.isEmpty() || password.isEmpty())
    {
        ShowMessageLater(QStringLiteral("用户名或密码不能为空"));
        return;
    }
    // The server knows accounts in lower case; the account keeps its capitals
    // as the user typed them once the login is accepted.
    m_dialogLogin = {LowerAscii(GbkCodec::FromUnicode(name)), GbkCodec::FromUnicode(password),
                     m_pdlgLogin->HoldsSavedDigest()};
    SendDialogLogin();
}

void SessionControl::SendDialogLogin()
{
    m_bDialogLoginPending = true;
    EndLoginsNotUnderWay();
    m_hub.GetCurrentUser()->Login(m_dialogLogin.account, m_dialogLogin.password,
                                  m_dialogLogin.isDigest);
    SetLoginTitle(QStringLiteral("登录 -- 正在连接"));
    if (m_hub.IsSocketIdle())
        return; // the queued login starts at once
    const ServerAddress fromFile =
        ServerAddress::FromFile(QString::fromLatin1(FILE_SERVER_ADDRESS));
    if (fromFile.IsValid())
    {
        // The file overrides whatever the name lookup would give.
        UseServerAddress(fromFile);
        return;
    }
    QHostInfo::lookupHost(QString::fromLatin1(SERVER_HOST_NAME.c_str()), this,
                          SLOT(LookServerIp(QHostInfo)));
}

// The hub queues no second login: one left from an earlier try would go out
// instead, with what the fields held then (another account, a mistyped
// password).
void SessionControl::EndLoginsNotUnderWay()
{
    if (m_hub.GetSocket()->IsConnected())
        return;
    const auto isLogin = [](const CInterfaceTask& task) { return task.GetType() == TASK_LOGIN; };
    while (CInterfaceTask* login = m_hub.GetTaskPool()->FindTask(isLogin))
        if (!m_hub.GetTaskPool()->EndTask(login))
            return;
}

void SessionControl::LookServerIp(QHostInfo host)
{
    if (host.error() != QHostInfo::NoError)
    {
        WriteLog(2, "%s %s", GbkCodec::FromUnicode(QStringLiteral("域名解析错误")).c_str(),
                 GbkCodec::FromUnicode(host.errorString()).c_str());
        GetConfig()->SetString(CONFIG_SERVER_ADDRESS, SERVER_FALLBACK_ADDRESS);
    }
    for (const QHostAddress& address : host.addresses())
    {
        const std::string text = address.toString().toStdString();
        GetConfig()->SetString(CONFIG_SERVER_ADDRESS, text);
        WriteLog(0, "%s%s", GbkCodec::FromUnicode(QStringLiteral("域名解析成功:")).c_str(),
                 text.c_str());
    }
    ServerAddress address = ServerAddress::FromFile(QString::fromLatin1(FILE_SERVER_ADDRESS));
    if (!address.IsValid())
        address = ServerAddress(QString::fromStdString(
            CObjConfig::GetString(CONFIG_SERVER_ADDRESS, SERVER_FALLBACK_ADDRESS)));
    UseServerAddress(address);
}

void SessionControl::UseServerAddress(const ServerAddress& address)
{
    GetConfig()->SetString(CONFIG_SERVER_ADDRESS, address.Host().toStdString());
    m_nServerPort = address.Port();
    SetLoginTitle(QStringLiteral("登录 -- 正在连接 %1:%2").arg(address.Host()).arg(m_nServerPort));
    ConnectToServer(address.Host());
}

void SessionControl::ConnectToServer(const QString& address)
{
    XQTcpSocket* socket = m_hub.GetSocket();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->ConnectServer(address.toStdString(), m_nServerPort);
}

void SessionControl::ConnectSocketEvent(CXEvent*)
{
    if (m_pdlgLogin != nullptr)
    {
        SetLoginTitle(QStringLiteral("登录 -- 已连接"));
        m_hub.RunNextTask();
    }
    else
    {
        // The queued sends survive the reconnect: they go out again once the
        // new login is accepted.
        m_hub.ClearTasksKeepingSends();
        SetMainTitle(m_strTitle + QStringLiteral("--已连接到服务器,未登录"));
        m_hub.GetCurrentUser()->LoginAgain();
    }
    m_pTimerLoginAgain->stop();
}

void SessionControl::CloseSocketEvent(CXEvent*)
{
    m_hub.GetCurrentUser()->SetOnline(false);
    if (m_pdlgLogin != nullptr)
    {
        const QString why = QStringLiteral("登录 -- 无法连接服务器");
        if (m_bDialogLoginPending)
            RetryDialogLogin(why);
        else
            SetLoginTitle(why); // no login asked: the dialog waits for the user
        return;
    }
    SetMainTitle(m_strTitle + QStringLiteral("--与服务器连接已断开"));
    PauseBeforeNextTry();
}

void SessionControl::RetryDialogLogin(const QString& why)
{
    m_bRetryDialogLogin = true;
    PauseBeforeNextTry();
    SetLoginTitle(QStringLiteral("%1,%2 重试").arg(why, NextTryText()));
}

QString SessionControl::NextTryText() const
{
    const int left = std::max(0, m_pTimerLoginAgain->remainingTime());
    return QDateTime::fromMSecsSinceEpoch(Clock::NowMs() + left)
        .toString(QStringLiteral("HH:mm:ss"));
}

void SessionControl::PauseBeforeNextTry()
{
    if (m_pTimerLoginAgain->isActive())
        return;
    m_pTimerLoginAgain->start(m_backoff.Failed());
    const QString when = NextTryText();
    if (m_backoff.Failures() < 2)
        emit statusText(QStringLiteral("与服务器的连接已断开,%1 重新连接").arg(when));
    else
        emit statusText(QStringLiteral("服务器工作不正常:连接已连续失败 %1 次,下次重试 %2")
                            .arg(m_backoff.Failures())
                            .arg(when));
}

void SessionControl::Time_LoginAgain()
{
    // The pause is over (also when a test calls this by hand); the next
    // failure arms the next one.
    m_pTimerLoginAgain->stop();
    if (m_pdlgLogin != nullptr)
    {
        // The dialog's login again, as the user last asked it.
        if (std::exchange(m_bRetryDialogLogin, false))
            SendDialogLogin();
        return;
    }
    const QString address = QString::fromStdString(
        CObjConfig::GetString(CONFIG_SERVER_ADDRESS, SERVER_FALLBACK_ADDRESS));
    if (m_hub.GetSocket()->state() != QAbstractSocket::UnconnectedState)
        return;
    ConnectToServer(address);
    SetMainTitle(m_strTitle + QStringLiteral("--正在连接服务器"));
}

QString SessionControl::SessionTitle() const
{
    return QStringLiteral("%1 - %2  %3")
        .arg(m_strTitle, GbkCodec::ToUnicode(m_hub.GetCurrentUser()->GetAccount()),
             GetServerAddressText(m_hub.GetSocket(),
                                  QString::fromStdString(SERVER_FALLBACK_ADDRESS)));
}

void SessionControl::LoginEvent(CXEvent* event)
{
    const int state = static_cast<XLoginEvent*>(event)->m_nState;
    if (m_pdlgLogin != nullptr && state == 0)
        SetLoginFieldsEnabled(false);
    if (m_pdlgLogin != nullptr && state == 3)
        SetLoginFieldsEnabled(true);
    if (state == 5)
    {
        OnLoginUnanswered();
        return;
    }
    if (state != 1 && state != 2)
        return;
    if (state == 2)
    {
        m_backoff.SessionStarted();
        emit statusText(QString()); // no failed try to tell of any more
    }
    if (m_pdlgLogin != nullptr)
        m_bDialogLoginPending = false; // answered: a refusal waits for the user
    if (m_pdlgLogin == nullptr)
    {
        if (state == 1)
        {
            OnLoginRefusedAgain();
            return;
        }
        SetMainTitle(SessionTitle());
        m_hub.RequeueKeptTasks();
        emit loggedInAgain();
        return;
    }
    OnDialogLoginAnswer(state == 2);
}

// The login went out but nothing came back in its time: the connection is
// taken for lost, dropped, and the login tried again after the reconnect
// interval, with the title saying so.
void SessionControl::OnLoginUnanswered()
{
    m_hub.GetSocket()->DropConnection("the login was not answered");
    if (m_pdlgLogin != nullptr)
    {
        SetLoginTitle(QStringLiteral("登录 -- 服务器无应答,正在重试"));
        m_bRetryDialogLogin = true;
        PauseBeforeNextTry();
        return;
    }
    SetMainTitle(m_strTitle + QStringLiteral("--服务器无应答,正在重新连接"));
}

// The server refused the session's own account on a reconnect: the link is
// ended and the login tried again after the pause, as after any failure; a
// server that refuses on every try is asked every few minutes at most.
void SessionControl::OnLoginRefusedAgain()
{
    m_hub.GetSocket()->DropConnection("the login was refused");
    SetMainTitle(m_strTitle + QStringLiteral("--服务器拒绝登录,稍后重试"));
}

void SessionControl::OnDialogLoginAnswer(bool accepted)
{
    LoginView* dialog = m_pdlgLogin;
    const bool savePass = dialog->SavesPassword();
    const bool autoLogin = dialog->LogsInAutomatically();
    CObjConfig* config = GetConfig();
    config->SetInt(CONFIG_AUTO_LOGIN, autoLogin ? 1 : 0);
    config->SetInt(CONFIG_SAVE_PASS, savePass ? 1 : 0);
    const std::string account = GbkCodec::FromUnicode(dialog->Account());
    // Only the saved digest is kept as it stands; a typed password is
    // digested before the session or the settings keep it, whatever its
    // length.
    const std::string typed = GbkCodec::FromUnicode(dialog->Password());
    const std::string digest = dialog->HoldsSavedDigest() ? typed : CObjMain::HashPassword(typed);

    if (!accepted)
    {
        SetMainTitle(m_strTitle + QStringLiteral("--已连接到服务器,未登录"));
        ShowMessageLater(QStringLiteral("账户名密码错误或账户被冻结"));
    }
    else
    {
        CObjCurrentUser* user = m_hub.GetCurrentUser();
        user->SetAccount(account);
        user->SetPassword(digest);
        user->SetLoginTime(QDateTime::currentSecsSinceEpoch());
        user->CreateUserDirs();
        user->OnLogin(true);
        emit loggedIn();
    }
    if (accepted)
    {
        if (savePass || autoLogin)
            CredentialStore::SaveLogin(account, digest);
        CloseLoginDialog();
        emit loginDialogDone();
    }
    config->Save();
}

int SessionControl::FaxListIntervalMinutes()
{
    const int minutes = CObjConfig::GetInt(CONFIG_CHECK_TIME, 0);
    return minutes > 1 && minutes < 120 ? minutes : 10;
}

void SessionControl::StartSessionTimers()
{
    m_pTimerUpdate = StartTimer(900000);
    m_pTimerSendState = StartTimer(5000);
    m_pTimerCovState = StartTimer(60000);
    m_pTimerRecvPool = StartTimer(60000);
    m_pTimerFaxList = StartTimer(FaxListIntervalMinutes() * 60000);
    m_bSessionStarted = true;
}

bool SessionControl::CheckFirstRun()
{
    const std::string path = GetDataDir() + "FirstRun.xml";
    const std::string account = m_hub.GetCurrentUser()->GetAccount();
    CXmlDoc doc;
    doc.XmlLoadFile(path);
    doc.XmlCreatePath("Root.App");
    bool firstRun = true;
    bool listed = false;
    doc.ResetChildPos();
    while (doc.FindChildElem("User"))
    {
        if (doc.GetChildAttrib("N") != account)
            continue;
        listed = true;
        // Versions compare number by number: "10.0" is newer than "9.2".
        if (CompareVersions(doc.GetChildAttrib("V"), kFirstRunVersion) >= 0)
            firstRun = false;
        else
            doc.SetChildAttrib("V", kFirstRunVersion);
        break;
    }
    if (firstRun)
    {
        m_hub.ImportOldContacts();
        m_hub.ImportOldLocalFaxes();
        for (int kind = 0; kind < 3; ++kind)
            GetConfig()->SetSyncAnchor(kind, 0);
        if (!listed)
        {
            doc.AddChildElem("User");
            doc.SetChildAttrib("N", account);
            doc.SetChildAttrib("V", kFirstRunVersion);
        }
    }
    // It names the accounts that ran this client.
    if (!doc.XmlSaveFile(path, CXmlDoc::FileAccess::OwnerOnly))
        WriteLog(1, "FirstRun.xml: %s", doc.GetError().c_str());
    return firstRun;
}

void SessionControl::Ctl_UserInfo()
{
    if (m_pDialogs == nullptr)
        return;
    m_pDialogs->ShowUserInfo(GbkCodec::ToUnicode(m_hub.GetCurrentUser()->GetAccount()),
                             CObjConfig::GetInt(CONFIG_BALANCE, 0),
                             GbkCodec::ToUnicode(CObjConfig::GetString(CONFIG_COMPANY_NAME, "")),
                             CObjConfig::GetInt(CONFIG_MARKETING_RIGHT, 0) != 0);
}

void SessionControl::Time_MessagePool()
{
    emit mainWindowNeeded(); // the messages may reach the main window
    m_hub.GetMsgPool()->DispatchOne();
    if (++m_nPoolTicks < kPoolTicksPerSecond)
        return;
    m_nPoolTicks = 0;
    XTimerLoopEvent tick;
    m_hub.Notify(&tick);
}

void SessionControl::CountSecondTick()
{
    if (++m_nTimerLoops >= kTicksPerHeartbeat)
    {
        Time_Heartbeat();
        m_nTimerLoops = 0;
    }
}

void SessionControl::Time_Heartbeat()
{
    XQTcpSocket* socket = m_hub.GetSocket();
    if (m_hub.GetCurrentUser()->IsOnline() && socket->DropIfUnheard(kUnansweredHeartbeats))
        return; // the close starts the reconnect
    if (!socket->IsIdle() || !m_hub.GetCurrentUser()->IsOnline())
        return;
    // No task: the heartbeat carries no call reference and awaits no answer.
    LINE_MSG_Auth_Heartbeat heartbeat;
    SetRequestHead(0, heartbeat);
    if (SendRequest(m_hub, heartbeat))
        socket->NoteHeartbeatSent();

    if (m_hub.GetTaskPool()->GetTaskCount() != 0)
        return;
    std::string text;
    const int id = m_hub.GetFirstFeedback(text);
    if (text.empty())
        return;
    auto* report = new CobjtClientInfo();
    report->m_nFeedbackId = id;
    report->m_strText = text;
    m_hub.AddTask(report);
}
