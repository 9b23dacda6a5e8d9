/*
 * Answers a transaction the server starts: each call message is unpacked, answered with result OK
 * on the server's own call reference unless its segment value is beyond the tolerated range, and
 * then the task ends.
 */
#include "CobjtServerInfo.h"

#include "CobjTaskPool.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"

CobjtServerInfo::CobjtServerInfo() : CInterfaceTask(TASK_SERVER_INFO) {}

void CobjtServerInfo::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_MESSAGE)
        OnServerTransaction(static_cast<const uint8_t*>(data), length);
    else
        WriteLog(2, "%s", LocalText("程序异常654213"));
}

void CobjtServerInfo::OnServerTransaction(const uint8_t* message, int length)
{
    LINE_MSG_Auth_Srv_Trans request;
    // A message that fails to unpack returns without ending the task.
    if (Vexo_Line_Unpack_Msg(message, length, &request) != 1)
        return;
    const int value = request.segment_ind.value;
    // An out-of-range value is only logged: no answer goes back, but the task still ends.
    if (value > LINE_RESULT_TOLERATED_LAST)
    {
        WriteLog(1, LocalText("Vexo_Line_Unpack_Msg_Auth_Srv_Trans 返回值异常%d"), value);
    }
    else
    {
        LINE_MSG_Auth_Srv_Trans_Ack answer;
        Vexo_Line_Set_Head(request.head.callref, LINE_PRO_AUTH, 1, 1, 1, 0,
                           LINE_MSG_Auth_Srv_Trans_Ack::kMsgType, &answer.head);
        Vexo_Line_Set_Result(LINE_RESULT_OK, 0, &answer.result);
        SendRequest(Host(), answer);
    }
    EndTask();
}
