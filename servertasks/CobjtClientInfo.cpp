/*
 * Sends one queued feedback report to the server in an Auth_Cli_Trans request and handles its
 * single answer. On TASK_CALL_START, Process packs the cut text. OnAnswer frees the call
 * reference, deletes the entry m_nFeedbackId names only on an OK result, and ends the task
 * whatever the answer.
 */
#include "CobjtClientInfo.h"

#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"

// Fails the build unless the longest text, the 15 bytes of elements around it and the frame head
// add up to exactly LINE_FRAME_MAX_RECV, so kMaxTextBytes cannot drift from the frame limit.
static_assert(CobjtClientInfo::kMaxTextBytes + 15 + LINE_FRAME_HEAD_SIZE == LINE_FRAME_MAX_RECV,
              "the report and its message fill one frame a receiver accepts");

CobjtClientInfo::CobjtClientInfo() : CInterfaceTask(TASK_CLIENT_INFO) {}

void CobjtClientInfo::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
    {
        LINE_MSG_Auth_Cli_Trans request;
        SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
        const std::string text = CutGbkText(m_strText, kMaxTextBytes);
        Vexo_Line_Set_Cli_Trans_Text(1, 1, int32_t(text.size()), text.data(),
                                     &request.cli_trans_text);
        SendRequest(Host(), request);
    }
    else if (kind == TASK_CALL_MESSAGE)
    {
        OnAnswer(static_cast<const uint8_t*>(data), length);
    }
}

void CobjtClientInfo::OnAnswer(const uint8_t* message, int length)
{
    LINE_MSG_Auth_Cli_Trans_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("Vexo_Line_Unpack_Msg_Auth_Cli_Trans_Ack 解包错误"));
    }
    else
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        // Only an OK result removes the report; any other code is just logged, so the same
        // m_nFeedbackId can be sent again later.
        if (ack.result.result_code == LINE_RESULT_OK)
            Host().DeleteFeedback(m_nFeedbackId);
        else
            WriteLog(2, "Vexo_Line_Unpack_Msg_Auth_Cli_Trans_Ack Error_rsp:%d",
                     int(ack.result.result_code));
    }
    EndTask();
}
