#include "CInterfaceTask.h"

#include "LocalText.h"
#include "TaskHost.h"
#include "WriteLog.h"

#include <cassert>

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
    if (uint32_t(m_nTick) < m_nMaxOvertime)
        return;
    WriteLog(1, LocalText("一个任务超时被结束(task type:%d UID:%d)"), m_nTaskType, int(m_nUID));
    OnTimeout();
    EndTask();
}

InterimAnswerBudget CInterfaceTask::GetInterimBudget() const
{
    // A few answers of "more follows" to any request: ample for a reply in
    // parts, and no server can hold a task with them for ever.
    return {256, 1024 * 1024, 600};
}

void CInterfaceTask::FailOnAnswerLimit()
{
    WriteLog(1, "A task got more interim answers than it may (task type:%d UID:%d); it ends",
             m_nTaskType, int(m_nUID));
    // As inside a call: an end the failure asks for waits for its return.
    ++m_nCallDepth;
    OnAnswerLimit();
    EndTask();
    if (--m_nCallDepth == 0 && m_pEndOwner != nullptr)
        m_pEndOwner->FinishDeferredEnd(this); // deletes this task
}

void CInterfaceTask::EndTask()
{
    // Not queued yet: there is nothing to end it from.
    if (m_pHost != nullptr)
        m_pHost->EndTask(this);
}

ITaskHost& CInterfaceTask::Host() const
{
    assert(m_pHost != nullptr);
    return *m_pHost;
}

CobjCallRef* CInterfaceTask::GetCallRefPool() const
{
    return Host().GetCallRefPool();
}
