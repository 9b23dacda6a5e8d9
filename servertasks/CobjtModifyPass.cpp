#include "CobjtModifyPass.h"

#include "CObjConfig.h"
#include "CObjCurrentUser.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "CredentialStore.h"
#include "LocalText.h"
#include "PasswordDigest.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

CobjtModifyPass::CobjtModifyPass() : CInterfaceTask(TASK_MODIFY_PASS) {}

void CobjtModifyPass::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
        Start();
    else if (kind == TASK_CALL_MESSAGE)
        OnAnswer(static_cast<const uint8_t*>(data), length);
}

void CobjtModifyPass::Start()
{
    LINE_MSG_Auth_Modify_Pass request;
    SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
    SetText(Vexo_Line_Set_Password, HashPassword(m_strOldPass.c_str()), &request.password);
    SetText(Vexo_Line_Set_New_Password, HashPassword(m_strNewPass.c_str()), &request.new_password);
    SendRequest(Host(), request);
}

void CobjtModifyPass::OnAnswer(const uint8_t* message, int length)
{
    LINE_MSG_Auth_Modify_Pass_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) == 1)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        const int result = ack.result.result_code;
        if (result == LINE_RESULT_OK)
            KeepNewPassword();
        XModifyPassEvent event(result == LINE_RESULT_OK ? 1 : 0);
        Host().Notify(&event);
        if (result != LINE_RESULT_OK)
            WriteLog(0, "modify password error:%d", result);
    }
    EndTask();
}

// The server takes the new password from now on: the next reconnect logs in
// with it, and a saved account keeps its digest instead of the old one, where
// the saved login lives (the keyring when there is one, never beside it).
void CobjtModifyPass::KeepNewPassword()
{
    const std::string digest = HashPassword(m_strNewPass.c_str());
    CObjCurrentUser* user = Host().GetCurrentUser();
    user->SetPassword(digest);
    CredentialStore::UpdateSavedLogin(user->GetAccount(), digest);
}
