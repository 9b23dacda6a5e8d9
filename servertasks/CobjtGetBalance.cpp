/*
 * Asks the server for the account balance. On an OK answer, the balance is stored in the
 * configuration under CONFIG_BALANCE and announced with an XBalanceUpdateEvent. Process sends the
 * request on start; OnAnswer handles the one answer and ends the task whatever it says.
 */
#include "CobjtGetBalance.h"

#include "CObjConfig.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

CobjtGetBalance::CobjtGetBalance() : CInterfaceTask(TASK_GET_BALANCE) {}

void CobjtGetBalance::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
    {
        LINE_MSG_Auth_Balance_Info request;
        SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
        SendRequest(Host(), request);
    }
    else if (kind == TASK_CALL_MESSAGE)
    {
        OnAnswer(static_cast<const uint8_t*>(data), length);
    }
}

void CobjtGetBalance::OnAnswer(const uint8_t* message, int length)
{
    LINE_MSG_Auth_Balance_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "Vexo_Line_Unpack_Msg_Auth_Balance_Info_Ack unpack error");
        EndTask();
        return;
    }
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    if (ack.result.result_code == LINE_RESULT_OK)
    {
        // The balance is stored before the event goes out, so a listener that reads CONFIG_BALANCE
        // already finds the new value. A non-OK answer leaves the stored value unchanged and sends
        // no event.
        const int balance = int(ack.balance.value);
        Host().GetConfig()->SetInt(CONFIG_BALANCE, balance);
        XBalanceUpdateEvent event(balance);
        Host().Notify(&event);
    }
    EndTask();
}
