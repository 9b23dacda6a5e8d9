/*
 * Sends the department-info request with its header set field by field instead of through
 * SetRequestHead. The task ends on the first answer it is handed, and logs only when that answer's
 * result code is not OK.
 */
#include "CobjtDepartmentInfo.h"

#include "CobjTaskPool.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"

CobjtDepartmentInfo::CobjtDepartmentInfo() : CInterfaceTask(TASK_DEPARTMENT_INFO) {}

void CobjtDepartmentInfo::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
    {
        // The one request whose header has always gone out with version 0
        // and the high option 0.
        LINE_MSG_Auth_Department_Info request;
        request.head.pro_ind = LINE_PRO_AUTH;
        request.head.head_ver = 0;
        request.head.head_opt_lo = 1;
        request.head.head_opt_hi = 0;
        request.head.callref = 0;
        request.head.rsp_flag = 0;
        request.head.msg_type = LINE_MSG_Auth_Department_Info::kMsgType;
        // Marked as the last segment: the whole request goes out as one frame.
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &request.segment_ind);
        SendRequest(Host(), request);
    }
    else if (kind == TASK_CALL_MESSAGE)
    {
        LINE_MSG_Auth_Department_Info_Ack ack;
        Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack);
        if (ack.result.result_code != LINE_RESULT_OK)
            WriteLog(0, "%s", LocalText("等待后续的部门信息"));
        EndTask();
    }
}
