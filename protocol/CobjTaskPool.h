#pragma once

#include "CInterfaceObserver.h"

#include <cstdint>
#include <functional>
#include <list>

class CInterfaceSubject;
class CInterfaceTask;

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
// until the task ends, gives it the lowest free 16-bit id, and announces
// every end with XTaskEndEvent. Only the head is ever started (by the hub),
// so tasks run one after another in the order they were added.
//
// On the connection's "sent" event it gives the running task its turn, and
// on the one-second tick it runs the time-outs. Either walk survives any
// task ending during it, the one being called or any other: the walk keeps
// the serial numbers of the tasks it is to visit and looks each up again.
// GUI thread only.
class CobjTaskPool : public CInterfaceObserver
{
public:
    static constexpr int kMaxTasks = 1000;

    // Attaches itself to the subject; socketIdle tells whether the
    // connection can take a frame now.
    CobjTaskPool(CInterfaceSubject* subject, std::function<bool()> socketIdle);
    // Detaches and deletes the tasks left, without events.
    ~CobjTaskPool() override;
    CobjTaskPool(const CobjTaskPool&) = delete;
    CobjTaskPool& operator=(const CobjTaskPool&) = delete;

    void UpdateObserver(CXEvent* event) override;

    // Takes the task in either case: a refused one (null, or the queue
    // full) is deleted.
    bool AddTask(CInterfaceTask* task);
    // The head when it is not running yet; else null.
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
    int GetTaskCount() const;
    int GetTypeCount(int type) const;

private:
    struct Entry
    {
        CInterfaceTask* task;
        uint64_t serial;
        bool ending; // its destructor is running
    };

    uint16_t NewUid() const;
    std::list<Entry>::iterator Find(const CInterfaceTask* task);
    std::list<Entry>::iterator FindSerial(uint64_t serial);
    std::list<uint64_t> RunningSerials() const;
    void GiveSocketTurns();
    void RunTimeouts();
    void Post(class CXEvent& event);

    CInterfaceSubject* m_pSubject;
    std::function<bool()> m_socketIdle;
    std::list<Entry> m_lstTask;
    uint64_t m_nNextSerial = 1;
};
