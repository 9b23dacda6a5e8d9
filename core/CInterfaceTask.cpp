/*
 * Sends every call through Process while counting how deeply calls are nested, so an end that was
 * deferred during a call finishes, and deletes the task, only once the outermost call returns;
 * each one-second tick counts toward the time-out and ends the task through its host.
 */
#include "CInterfaceTask.h"

#include "LocalText.h"
#include "TaskHost.h"
#include "WriteLog.h"

namespace
{
// A longer limit still applies, but is taken for a slip and reported.
constexpr uint16_t kLimitWarnAbove = 60;
} // namespace

void CInterfaceTask::Run(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
        m_bRunning = true;
    ++m_nCallDepth;
    Process(kind, data, length);
    if (--m_nCallDepth == 0 && m_pEndOwner != nullptr)
        m_pEndOwner->FinishDeferredEnd(this); // deletes this task
}

void CInterfaceTask::OnTimer()
{
    if (m_nMaxOvertime > kLimitWarnAbove)
        WriteLog(2, "%s", LocalText("m_nMaxOvertime最大值应该小于60"));
    ++m_nTick;
    // With the default limit of 35, the 35th tick after the last reset ends the task, because 35
    // is not below 35.
    if (uint32_t(m_nTick) < m_nMaxOvertime)
        return;
    WriteLog(1, LocalText("一个任务超时被结束(task type:%d UID:%d)"), m_nTaskType, int(m_nUID));
    OnTimedOut();
    EndTask();
}

void CInterfaceTask::EndTask()
{
    if (ITaskHost* host = GetTaskHost())
        host->EndTask(this);
}

CobjCallRef* CInterfaceTask::GetCallRefPool()
{
    ITaskHost* host = GetTaskHost();
    return host ? host->GetCallRefPool() : nullptr;
}
