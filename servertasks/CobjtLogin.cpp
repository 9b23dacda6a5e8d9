/*
 * Logs the account in with one Auth_Login and reports each step to the host as XLoginEvent. Start
 * checks the inputs, sends the request with a pooled call reference and posts state 0. OnAnswer
 * frees that reference, then either sets the user online, stores the company name, balance and
 * marketing right in the config and posts 2, or goes through Refuse, which sets the user offline
 * and posts 1. OnTimeout posts 5 without ending the task, and the destructor posts 3.
 */
#include "CobjtLogin.h"

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

namespace
{
// The two user-kind bounds passed unchanged to Vexo_Line_Set_User_Ind.
constexpr uint8_t kUserKindLo = 0;
constexpr uint8_t kUserKindHi = 3;

void PostLoginState(ITaskHost& host, int state)
{
    XLoginEvent event(state);
    host.Notify(&event);
}
} // namespace

CobjtLogin::CobjtLogin() : CInterfaceTask(TASK_LOGIN) {}

CobjtLogin::~CobjtLogin()
{
    // The login dialog waits for this to take input again.
    PostLoginState(Host(), 3);
}

void CobjtLogin::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
        Start();
    else if (kind == TASK_CALL_MESSAGE)
        OnAnswer(static_cast<const uint8_t*>(data), length);
}

void CobjtLogin::Start()
{
    // An online user or any empty field ends the task without sending, so the only state posted is
    // 3 from the destructor.
    if (Host().GetCurrentUser()->IsOnline() || m_strAccount.empty() || m_strPassword.empty() ||
        m_strVersion.empty())
    {
        EndTask();
        return;
    }
    // Any of the three texts longer than kMaxTextBytes is refused before anything is packed.
    if (m_strAccount.size() > kMaxTextBytes || m_strPassword.size() > kMaxTextBytes ||
        m_strVersion.size() > kMaxTextBytes)
    {
        WriteLog(0, "%s", LocalText("登录帐号过长,未发送"));
        Refuse();
        return;
    }
    LINE_MSG_Auth_Login request;
    SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
    SetText(Vexo_Line_Set_Version, m_strVersion, &request.version);
    Vexo_Line_Set_User_Ind(kUserKindLo, kUserKindHi, 0, &request.user_ind);
    SetText(Vexo_Line_Set_User_Name, m_strAccount, &request.user_name);
    SetText(Vexo_Line_Set_Password, m_strPassword, &request.password);
    SendRequest(Host(), request);
    PostLoginState(Host(), 0);
}

void CobjtLogin::OnAnswer(const uint8_t* message, int length)
{
    LINE_MSG_Auth_Login_Ack ack;
    // An answer that does not unpack counts as a refusal: state 1 and offline.
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("解包出错"));
        Refuse();
        return;
    }
    // The reference goes back to the pool before the result is read, so refused and accepted
    // answers both release it.
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    if (ack.result.result_code != LINE_RESULT_OK)
    {
        Refuse();
        return;
    }
    WriteLog(0, LocalText("认证成功,余额:%u分"), ack.balance.value);
    Host().GetCurrentUser()->SetOnline(true);
    CObjConfig* config = Host().GetConfig();
    config->SetString(CONFIG_COMPANY_NAME, ack.corp_name.data);
    config->SetInt(CONFIG_BALANCE, int(ack.balance.value));
    config->SetInt(CONFIG_MARKETING_RIGHT, ack.user_ind.market_ind);
    PostLoginState(Host(), 2);
    EndTask();
}

void CobjtLogin::OnTimeout()
{
    // The connection may be dead without TCP knowing: the controller drops
    // it and tries again.
    WriteLog(1, "Login: no answer from the server in time");
    Host().GetCurrentUser()->SetOnline(false);
    PostLoginState(Host(), 5);
}

void CobjtLogin::Refuse()
{
    Host().GetCurrentUser()->SetOnline(false);
    PostLoginState(Host(), 1);
    EndTask();
}
