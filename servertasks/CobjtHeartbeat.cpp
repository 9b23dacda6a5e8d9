/*
 * Sends one Auth_Heartbeat when started and ends on its answer, writing a log line when the
 * answer's result is not OK. The request head takes call reference 0 instead of one from the pool,
 * so no reference is ever freed here.
 */
#include "CobjtHeartbeat.h"

#include "CobjTaskPool.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"

CobjtHeartbeat::CobjtHeartbeat() : CInterfaceTask(TASK_HEARTBEAT) {}

void CobjtHeartbeat::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
    {
        LINE_MSG_Auth_Heartbeat request;
        SetRequestHead(0, request);
        SendRequest(Host(), request);
    }
    else if (kind == TASK_CALL_MESSAGE)
    {
        // A reply without a result counts as an odd one.
        LINE_MSG_Auth_Heartbeat_Ack ack;
        Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack);
        if (ack.result.result_code != LINE_RESULT_OK)
            WriteLog(0, "%s", LocalText("心跳回复异常"));
        EndTask();
    }
}
