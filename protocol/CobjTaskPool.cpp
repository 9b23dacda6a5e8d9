/*
 * Owns the queue of tasks in the order added and drives them from the subject's events: a
 * send-socket event gives each running task an idle turn, a timer event ticks its time-out. Each
 * entry has a serial from a rising counter, and walks collect serials first and look each one up
 * again, since any task's call or destructor may end or remove others. A task ended inside its own
 * call is marked and finished later by FinishDeferredEnd. A task discarded inside its call waits
 * in m_lstDiscarded until the call returns.
 */
#include "CobjTaskPool.h"

#include "CInterfaceSubject.h"
#include "CInterfaceTask.h"
#include "LocalText.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

CobjTaskPool::CobjTaskPool(CInterfaceSubject* subject, ITaskHost* host,
                           std::function<bool()> socketIdle,
                           std::function<bool(uint16_t)> idAwaitsAnswer)
    : m_pSubject(subject), m_pHost(host), m_socketIdle(std::move(socketIdle)),
      m_idAwaitsAnswer(std::move(idAwaitsAnswer))
{
    // From here until the destructor detaches, the subject's events reach UpdateObserver.
    if (m_pSubject)
        m_pSubject->Attach(this);
}

CobjTaskPool::~CobjTaskPool()
{
    if (m_pSubject)
        m_pSubject->Detach(this);
    ClearTasks();
    // Left only when the pool goes while a task's call is still running.
    for (CInterfaceTask* task : m_lstDiscarded)
        delete task;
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
    // Also a refused task: its destructor may post events.
    task->SetHost(m_pHost);
    // The limit counts every entry in the list, including ones whose end is deferred or under way.
    if (int(m_lstTask.size()) >= kMaxTasks)
    {
        WriteLog(2, "%s", LocalText("任务池已满"));
        delete task;
        return false;
    }
    task->SetUID(NewUid());
    m_lstTask.push_back(Entry{task, m_nNextSerial++, State::Queued});
    return true;
}

uint16_t CobjTaskPool::NewUid() const
{
    // The lowest id that no task in the pool holds and that no answer may
    // still be addressed to. With at most 1000 tasks queued and a few ids
    // held by call references it stays near 1000.
    std::unordered_set<uint16_t> taken;
    for (const Entry& entry : m_lstTask)
        taken.insert(entry.task->GetUID());
    // Ids of discarded tasks whose calls are still running stay taken too.
    for (const CInterfaceTask* task : m_lstDiscarded)
        taken.insert(task->GetUID());
    // Counting in uint32_t lets the loop reach 65535 without wrapping. Id 0 is never handed out
    // here, so 0 means every id is taken.
    for (uint32_t uid = 1; uid <= UINT16_MAX; ++uid)
    {
        if (taken.count(uint16_t(uid)) == 0 &&
            !(m_idAwaitsAnswer && m_idAwaitsAnswer(uint16_t(uid))))
            return uint16_t(uid);
    }
    return 0;
}

CInterfaceTask* CobjTaskPool::GetNextTask() const
{
    // The first task that is not running is next, but a running task stops the walk unless it lets
    // the queue pass. E.g. A running and passing, B running and not passing, C queued: A lets the
    // walk on, B ends it, and C waits.
    for (const Entry& entry : m_lstTask)
    {
        if (!entry.IsLive())
            return nullptr; // its end is under way: the queue goes on after it
        if (!entry.task->IsRunning())
            return entry.task;
        if (!entry.task->LetsQueuePass())
            return nullptr;
    }
    return nullptr;
}

CInterfaceTask* CobjTaskPool::GetRunningTask(uint16_t uid) const
{
    for (const Entry& entry : m_lstTask)
        if (entry.IsLive() && entry.task->IsRunning() && entry.task->GetUID() == uid)
            return entry.task;
    return nullptr;
}

CInterfaceTask* CobjTaskPool::GetFirstTask() const
{
    // Only the head counts: a head being ended gives null, not the entry behind it.
    return m_lstTask.empty() || !m_lstTask.front().IsLive() ? nullptr : m_lstTask.front().task;
}

CInterfaceTask* CobjTaskPool::GetTaskByUid(uint16_t uid) const
{
    for (const Entry& entry : m_lstTask)
        if (entry.IsLive() && entry.task->GetUID() == uid)
            return entry.task;
    return nullptr;
}

bool CobjTaskPool::EndTask(CInterfaceTask* task)
{
    // A task that is not in the pool, or is already being ended, gives false, so a second EndTask
    // does nothing.
    auto it = Find(task);
    if (it == m_lstTask.end() || !it->IsLive())
        return false;
    if (task->IsInCall())
    {
        // The call still uses the task: the end follows when it returns.
        it->state = State::EndDeferred;
        task->DeferEnd(this);
        return true;
    }
    EndNow(it);
    return true;
}

void CobjTaskPool::EndNow(std::list<Entry>::iterator it)
{
    // The type is read before the task is deleted, and the event is posted only after the entry is
    // gone from the list.
    XTaskEndEvent ended(it->task->GetType());
    DestroyEntry(it);
    Post(ended);
}

void CobjTaskPool::DestroyEntry(std::list<Entry>::iterator it)
{
    // The destructor may post events of its own while the task is still
    // queued; marked, it is neither started nor routed to nor visited by a
    // walk meanwhile.
    it->state = State::Destroying;
    const uint64_t serial = it->serial;
    // After the destructor has run, the entry is looked up again by serial. If it is gone, nothing
    // is erased.
    delete it->task;
    auto gone = FindSerial(serial);
    if (gone != m_lstTask.end())
        m_lstTask.erase(gone);
}

void CobjTaskPool::FinishDeferredEnd(CInterfaceTask* task)
{
    // There are two cases. An entry marked EndDeferred by EndTask ends now, with its event. A task
    // that Discard moved to m_lstDiscarded is only deleted, with no event.
    auto it = Find(task);
    if (it != m_lstTask.end() && it->state == State::EndDeferred)
    {
        EndNow(it);
        return;
    }
    auto discarded = std::find(m_lstDiscarded.begin(), m_lstDiscarded.end(), task);
    if (discarded == m_lstDiscarded.end())
        return;
    m_lstDiscarded.erase(discarded);
    delete task;
}

void CobjTaskPool::Discard(std::list<Entry>::iterator it)
{
    CInterfaceTask* task = it->task;
    // A task in a call leaves the queue at once but stays alive in m_lstDiscarded until its call
    // returns.
    if (task->IsInCall())
    {
        m_lstTask.erase(it);
        m_lstDiscarded.push_back(task);
        task->DeferEnd(this);
        return;
    }
    // Discard posts no end event for the task.
    DestroyEntry(it);
}

bool CobjTaskPool::EndTasksByType(int type)
{
    // Serials are gathered first because each Discard may run destructors that change the list.
    std::vector<uint64_t> serials;
    for (const Entry& entry : m_lstTask)
        if (entry.state != State::Destroying && entry.task->GetType() == type)
            serials.push_back(entry.serial);
    bool ended = false;
    for (uint64_t serial : serials)
    {
        auto it = FindSerial(serial);
        if (it == m_lstTask.end() || it->state == State::Destroying)
            continue;
        Discard(it);
        ended = true;
    }
    // One event of type 0 follows all the ends, rather than one event per task.
    if (ended)
    {
        XTaskEndEvent all(0);
        Post(all);
    }
    return ended;
}

void CobjTaskPool::ClearTasks()
{
    for (;;)
    {
        // The search restarts each round, since a discard's destructor may change the list.
        // Destroying entries are passed over, so the loop ends.
        auto it = std::find_if(m_lstTask.begin(), m_lstTask.end(),
                               [](const Entry& entry) { return entry.state != State::Destroying; });
        if (it == m_lstTask.end())
            return; // only tasks whose destructors are on the stack are left
        Discard(it);
    }
}

std::vector<std::unique_ptr<CInterfaceTask>> CobjTaskPool::CloneTasksForRetry() const
{
    std::vector<std::unique_ptr<CInterfaceTask>> copies;
    for (const Entry& entry : m_lstTask)
    {
        // Entries being ended are not redone.
        if (!entry.IsLive())
            continue;
        if (std::unique_ptr<CInterfaceTask> copy = entry.task->CloneForRetry())
        {
            copy->SetHost(m_pHost); // kept until queued again, or deleted
            copies.push_back(std::move(copy));
        }
    }
    return copies;
}

int CobjTaskPool::GetTaskCount() const
{
    return int(m_lstTask.size());
}

int CobjTaskPool::GetTypeCount(int type) const
{
    // Counts every entry, ended or not, unlike FindTask.
    return int(std::count_if(m_lstTask.begin(), m_lstTask.end(),
                             [type](const Entry& entry) { return entry.task->GetType() == type; }));
}

bool CobjTaskPool::AnyTask(const std::function<bool(const CInterfaceTask&)>& test) const
{
    return FindTask(test) != nullptr;
}

CInterfaceTask* CobjTaskPool::FindTask(const std::function<bool(const CInterfaceTask&)>& test) const
{
    const auto found =
        std::find_if(m_lstTask.begin(), m_lstTask.end(),
                     [&test](const Entry& entry) { return entry.IsLive() && test(*entry.task); });
    return found == m_lstTask.end() ? nullptr : found->task;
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
        if (entry.IsLive() && entry.task->IsRunning())
            serials.push_back(entry.serial);
    return serials;
}

void CobjTaskPool::GiveSocketTurns()
{
    // The socket's idle state is asked again before each task, since one task's turn may leave it
    // busy.
    for (uint64_t serial : RunningSerials())
    {
        auto it = FindSerial(serial);
        if (it == m_lstTask.end() || !it->IsLive())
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
        if (it == m_lstTask.end() || !it->IsLive() || !it->task->IsTimeoutOn())
            continue;
        // OnTimer may end and delete the task; the loop reaches the list again only through
        // serials.
        it->task->OnTimer();
    }
}

void CobjTaskPool::Post(CXEvent& event)
{
    if (m_pSubject)
        m_pSubject->Notify(&event);
}
