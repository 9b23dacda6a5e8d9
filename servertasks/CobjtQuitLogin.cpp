/*
 * Sends Auth_Quit with a pooled call reference and asks the host to quit through XAppQuitEvent.
 * The destructor posts that event on every ending, so a tolerated answer, which posts it from
 * OnAnswer too, makes it go out twice.
 */
#include "CobjtQuitLogin.h"

#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

namespace
{
void PostQuit(ITaskHost& host)
{
    XAppQuitEvent quit;
    host.Notify(&quit);
}
} // namespace

CobjtQuitLogin::CobjtQuitLogin() : CInterfaceTask(TASK_QUIT_LOGIN)
{
    // Overrides the default time limit with kMaxTicks, so an unanswered quit ends after 5 ticks.
    m_nMaxOvertime = kMaxTicks;
}

CobjtQuitLogin::~CobjtQuitLogin()
{
    PostQuit(Host());
}

void CobjtQuitLogin::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
    {
        LINE_MSG_Auth_Quit request;
        SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
        SendRequest(Host(), request);
    }
    else if (kind == TASK_CALL_MESSAGE)
    {
        OnAnswer(static_cast<const uint8_t*>(data), length);
    }
}

void CobjtQuitLogin::OnAnswer(const uint8_t* message, int length)
{
    LINE_MSG_Auth_Quit_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) == 1)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        const int result = ack.result.result_code;
        // Results above the tolerated range are only logged; the quit still comes from the
        // destructor.
        if (result > LINE_RESULT_TOLERATED_LAST)
        {
            WriteLog(2, LocalText("退出请求错误:%d"), result);
        }
        else
        {
            if (result == LINE_RESULT_OK)
                DebugTrace("%s", LocalText("退出成功"));
            else
                WriteLog(0, "%s", LocalText("退出失败"));
            PostQuit(Host());
        }
    }
    // Ends the task whether or not the answer unpacked.
    EndTask();
}
