#include "CobjTaskPool.h"

#include "CInterfaceSubject.h"
#include "CInterfaceTask.h"
#include "LocalText.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <algorithm>
#include <vector>

CobjTaskPool::CobjTaskPool(CInterfaceSubject* subject, std::function<bool()> socketIdle)
    : m_pSubject(subject), m_socketIdle(std::move(socketIdle))
{
    if (m_pSubject)
        m_pSubject->Attach(this);
}

CobjTaskPool::~CobjTaskPool()
{
    if (m_pSubject)
        m_pSubject->Detach(this);
    ClearTasks();
}

void CobjTaskPool::UpdateObserver(CXEvent* event)
{
    if (event == nullptr)
        return;
    if (event->GetType() == XEVENT_SEND_SOCKET)
        GiveSocketTurns();
    else if (event->GetType() == XEVENT_TIMER_LOOP)
        RunTimeouts();
}

bool CobjTaskPool::AddTask(CInterfaceTask* task)
{
    if (task == nullptr)
        return false;
    if (int(m_lstTask.size()) >= kMaxTasks)
    {
        WriteLog(2, "%s", LocalText("任务池已满"));
        delete task;
        return false;
    }
    task->SetUID(NewUid());
    m_lstTask.push_back(Entry{task, m_nNextSerial++, false});
    return true;
}

uint16_t CobjTaskPool::NewUid() const
{
    // The lowest id no queued task holds; with at most 1000 tasks queued it
    // never exceeds 1000.
    std::vector<bool> used(kMaxTasks + 2, false);
    for (const Entry& entry : m_lstTask)
        if (entry.task->GetUID() < used.size())
            used[entry.task->GetUID()] = true;
    for (uint16_t uid = 1; uid < used.size(); ++uid)
        if (!used[uid])
            return uid;
    return 0;
}

CInterfaceTask* CobjTaskPool::GetNextTask() const
{
    if (m_lstTask.empty())
        return nullptr;
    const Entry& head = m_lstTask.front();
    return head.ending || head.task->IsRunning() ? nullptr : head.task;
}

CInterfaceTask* CobjTaskPool::GetRunningTask(uint16_t uid) const
{
    for (const Entry& entry : m_lstTask)
        if (!entry.ending && entry.task->IsRunning() && entry.task->GetUID() == uid)
            return entry.task;
    return nullptr;
}

CInterfaceTask* CobjTaskPool::GetFirstTask() const
{
    return m_lstTask.empty() || m_lstTask.front().ending ? nullptr : m_lstTask.front().task;
}

CInterfaceTask* CobjTaskPool::GetTaskByUid(uint16_t uid) const
{
    for (const Entry& entry : m_lstTask)
        if (!entry.ending && entry.task->GetUID() == uid)
            return entry.task;
    return nullptr;
}

bool CobjTaskPool::EndTask(CInterfaceTask* task)
{
    auto it = Find(task);
    if (it == m_lstTask.end() || it->ending)
        return false;
    XTaskEndEvent ended(task->GetType());
    // The destructor may post events of its own while the task is still
    // queued; marked as ending, it is neither started nor routed to nor
    // visited by a walk meanwhile.
    it->ending = true;
    const uint64_t serial = it->serial;
    delete task;
    auto gone = FindSerial(serial);
    if (gone != m_lstTask.end())
        m_lstTask.erase(gone);
    Post(ended);
    return true;
}

bool CobjTaskPool::EndTasksByType(int type)
{
    std::vector<uint64_t> serials;
    for (const Entry& entry : m_lstTask)
        if (!entry.ending && entry.task->GetType() == type)
            serials.push_back(entry.serial);
    bool ended = false;
    for (uint64_t serial : serials)
    {
        auto it = FindSerial(serial);
        if (it == m_lstTask.end() || it->ending)
            continue;
        it->ending = true;
        delete it->task;
        auto gone = FindSerial(serial);
        if (gone != m_lstTask.end())
            m_lstTask.erase(gone);
        ended = true;
    }
    if (ended)
    {
        XTaskEndEvent all(0);
        Post(all);
    }
    return ended;
}

void CobjTaskPool::ClearTasks()
{
    while (!m_lstTask.empty())
    {
        auto it = std::find_if(m_lstTask.begin(), m_lstTask.end(),
                               [](const Entry& entry) { return !entry.ending; });
        if (it == m_lstTask.end())
            return; // only tasks whose destructors are on the stack are left
        const uint64_t serial = it->serial;
        it->ending = true;
        delete it->task;
        auto gone = FindSerial(serial);
        if (gone != m_lstTask.end())
            m_lstTask.erase(gone);
    }
}

int CobjTaskPool::GetTaskCount() const
{
    return int(m_lstTask.size());
}

int CobjTaskPool::GetTypeCount(int type) const
{
    return int(std::count_if(m_lstTask.begin(), m_lstTask.end(),
                             [type](const Entry& entry) { return entry.task->GetType() == type; }));
}

std::list<CobjTaskPool::Entry>::iterator CobjTaskPool::Find(const CInterfaceTask* task)
{
    return std::find_if(m_lstTask.begin(), m_lstTask.end(),
                        [task](const Entry& entry) { return entry.task == task; });
}

std::list<CobjTaskPool::Entry>::iterator CobjTaskPool::FindSerial(uint64_t serial)
{
    return std::find_if(m_lstTask.begin(), m_lstTask.end(),
                        [serial](const Entry& entry) { return entry.serial == serial; });
}

std::list<uint64_t> CobjTaskPool::RunningSerials() const
{
    std::list<uint64_t> serials;
    for (const Entry& entry : m_lstTask)
        if (!entry.ending && entry.task->IsRunning())
            serials.push_back(entry.serial);
    return serials;
}

void CobjTaskPool::GiveSocketTurns()
{
    for (uint64_t serial : RunningSerials())
    {
        auto it = FindSerial(serial);
        if (it == m_lstTask.end() || it->ending)
            continue; // ended while an earlier task had its turn
        if (m_socketIdle && m_socketIdle())
            it->task->Run(TASK_CALL_IDLE, nullptr, 0);
        else
            DebugTrace("%s", LocalText("**************网络不处于空闲状态"));
    }
}

void CobjTaskPool::RunTimeouts()
{
    for (uint64_t serial : RunningSerials())
    {
        auto it = FindSerial(serial);
        if (it == m_lstTask.end() || it->ending || !it->task->IsTimeoutOn())
            continue;
        it->task->OnTimer();
    }
}

void CobjTaskPool::Post(CXEvent& event)
{
    if (m_pSubject)
        m_pSubject->Notify(&event);
}
