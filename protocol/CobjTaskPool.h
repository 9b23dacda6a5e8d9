#pragma once

#include "CInterfaceObserver.h"

#include "CInterfaceTask.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class CInterfaceSubject;
class ITaskHost;

// The kinds of server task.
enum TASK_TYPE
{
    TASK_LOGIN = 1,
    TASK_HEARTBEAT = 2,
    TASK_APP_UPGRADE = 3,
    TASK_GET_FAX_LIST = 4,
    TASK_CHECK_FAX_STATE = 5,
    TASK_SEND_FAX = 6,
    TASK_DOWNLOAD_FAX = 7,
    TASK_QUIT_LOGIN = 8,
    TASK_MODIFY_PASS = 9,
    TASK_OPERATE_FAX = 10,
    TASK_DEPARTMENT_INFO = 11,
    TASK_CLIENT_INFO = 12,
    TASK_GET_BALANCE = 13,
    TASK_SERVER_INFO = 14,
    TASK_FAX_VOICE = 15,
    TASK_GET_MARKETING_TREE = 16,
    TASK_ADDRESS_BOOK = 17,
};

// The queue of server tasks, oldest first. It owns every task from AddTask
// until the task ends, gives it the lowest free 16-bit id and the pool's
// host, and announces every end with XTaskEndEvent. Tasks run one after another in the order
// they were added: the hub starts the head, and a task further back only
// while every task ahead of it runs and lets the queue pass (a list the
// server keeps answering with "more follows" holds up no other task).
//
// On the connection's "sent" event it gives the running task its turn, and
// on the one-second tick it runs the time-outs. Either walk survives any
// task ending during it, the one being called or any other: the walk keeps
// the serial numbers of the tasks it is to visit and looks each up again.
//
// A task ended while one of its own calls is on the stack (it ended itself,
// or an observer of an event it posted ended it) is deleted only when that
// call returns: until then it is out of reach (neither started, routed to
// nor visited), and a single end is announced only then, after its
// destructor, as any other. A task cleared or ended by type meanwhile leaves
// the queue at once and is deleted, silently, when its call returns.
//
// A new task never gets an id for which answers may still arrive (a call
// reference of an ended task still holds it), so a late answer cannot reach
// a newer task.
// GUI thread only.
class CobjTaskPool : public CInterfaceObserver, private ITaskOwner
{
public:
    static constexpr int kMaxTasks = 1000;

    // Attaches itself to the subject; host is what every task added gets of
    // the hub (ITaskHost); socketIdle tells whether the connection can take
    // a frame now; idAwaitsAnswer whether answers may still arrive for a
    // task id (none when not given).
    CobjTaskPool(CInterfaceSubject* subject, ITaskHost* host, std::function<bool()> socketIdle,
                 std::function<bool(uint16_t)> idAwaitsAnswer = {});
    // Detaches and deletes the tasks left, without events.
    ~CobjTaskPool() override;
    CobjTaskPool(const CobjTaskPool&) = delete;
    CobjTaskPool& operator=(const CobjTaskPool&) = delete;

    void UpdateObserver(CXEvent* event) override;

    // Takes the task in either case: a refused one (null, or the queue
    // full) is deleted.
    bool AddTask(CInterfaceTask* task);
    // The first task not running yet when every task ahead of it runs and
    // lets the queue pass (the head, mostly); else null.
    CInterfaceTask* GetNextTask() const;
    // The running task with that id, or null.
    CInterfaceTask* GetRunningTask(uint16_t uid) const;
    CInterfaceTask* GetFirstTask() const;
    CInterfaceTask* GetTaskByUid(uint16_t uid) const;
    // Deletes the task, then posts XTaskEndEvent with its type. False when
    // the task is not queued.
    bool EndTask(CInterfaceTask* task);
    // Deletes every queued task of the type; one XTaskEndEvent of type 0 when
    // any was deleted.
    bool EndTasksByType(int type);
    // Deletes every task without any event.
    void ClearTasks();
    // Fresh copies, in queue order, of the queued tasks that are redone after
    // a reconnect (CInterfaceTask::CloneForRetry), with the pool's host; the
    // queue is unchanged.
    std::vector<std::unique_ptr<CInterfaceTask>> CloneTasksForRetry() const;
    int GetTaskCount() const;
    int GetTypeCount(int type) const;
    // True when a queued task that has not ended passes the test.
    bool AnyTask(const std::function<bool(const CInterfaceTask&)>& test) const;
    // The first such task, or null.
    CInterfaceTask* FindTask(const std::function<bool(const CInterfaceTask&)>& test) const;

private:
    enum class State
    {
        Queued,
        EndDeferred, // ended inside its own call: ends when the call returns
        Destroying,  // its destructor is running
    };
    struct Entry
    {
        CInterfaceTask* task;
        uint64_t serial;
        State state;
        bool IsLive() const { return state == State::Queued; }
    };

    void FinishDeferredEnd(CInterfaceTask* task) override;
    // Deletes the task and takes it out, without a word.
    void DestroyEntry(std::list<Entry>::iterator it);
    // Out of the queue: deleted now, or when its own call returns.
    void Discard(std::list<Entry>::iterator it);
    // Deletes the task, takes it out and announces its end.
    void EndNow(std::list<Entry>::iterator it);
    uint16_t NewUid() const;
    std::list<Entry>::iterator Find(const CInterfaceTask* task);
    std::list<Entry>::iterator FindSerial(uint64_t serial);
    std::list<uint64_t> RunningSerials() const;
    void GiveSocketTurns();
    void RunTimeouts();
    void Post(class CXEvent& event);

    CInterfaceSubject* m_pSubject;
    ITaskHost* m_pHost;
    std::function<bool()> m_socketIdle;
    std::function<bool(uint16_t)> m_idAwaitsAnswer;
    std::list<Entry> m_lstTask;
    // Tasks out of the queue whose call is still on the stack.
    std::list<CInterfaceTask*> m_lstDiscarded;
    uint64_t m_nNextSerial = 1;
};
