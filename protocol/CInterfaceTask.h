#pragma once

#include <cstdint>
#include <memory>

class CInterfaceTask;
class CobjCallRef;
class ITaskHost;

// The owner of a task whose end came while one of the task's own calls was
// on the stack: it finishes that end once the outermost call has returned.
class ITaskOwner
{
public:
    virtual void FinishDeferredEnd(CInterfaceTask* task) = 0;

protected:
    ~ITaskOwner() = default;
};

// The kinds of call a task's handler gets.
enum TASK_CALL_TYPE
{
    TASK_CALL_START = 1,   // build and send the first request; no data
    TASK_CALL_MESSAGE = 2, // a message for this task: its header first, frame length - 4
    TASK_CALL_IDLE = 3,    // the connection has sent everything: send the next piece
    TASK_CALL_RESUME = 4,  // work the task left to a worker thread has come back
};

// What one request of a task may get in interim answers: answers after
// which the request is still open ("more follows", a piece of a file).
// Past any bound the task fails (seconds count from the request; 0: none).
struct InterimAnswerBudget
{
    int answers;
    int64_t bytes;
    int64_t seconds;
};

// The base of every exchange with the fax server. The task pool owns a task
// from the moment it is added, gives it its id and the host it asks for what
// it needs (ITaskHost), and starts it at the head of the queue; the hub
// routes answers to it by call reference; the pool's one-second ticks end it
// when it hears nothing for m_nMaxOvertime ticks. All on the GUI thread.
//
// A task may be ended inside its own call (by itself, or by an observer of
// an event it posts); it is deleted only after that call has returned, so
// the rest of the call may still use the task's members.
class CInterfaceTask
{
public:
    explicit CInterfaceTask(int32_t taskType) : m_nTaskType(taskType) {}
    virtual ~CInterfaceTask() = default;
    CInterfaceTask(const CInterfaceTask&) = delete;
    CInterfaceTask& operator=(const CInterfaceTask&) = delete;

    // Every call goes through here; a start marks the task running. A task
    // ended during the call is deleted on the way out.
    void Run(int kind, void* data, int length);
    // One of the task's calls is on the stack.
    bool IsInCall() const { return m_nCallDepth > 0; }
    // The owner finishes the task's end when its outermost call returns.
    void DeferEnd(ITaskOwner* owner) { m_pEndOwner = owner; }
    // A new task that does the same work from the start, for a queue emptied
    // after the connection was lost; null for tasks that are not redone.
    virtual std::unique_ptr<CInterfaceTask> CloneForRetry() const { return nullptr; }
    bool IsRunning() const { return m_bRunning; }
    void SetRunning(bool running) { m_bRunning = running; }
    int32_t GetType() const { return m_nTaskType; }
    // Given by the pool that takes the task, before its first call.
    void SetHost(ITaskHost* host) { m_pHost = host; }
    void SetUID(uint16_t uid) { m_nUID = uid; }
    uint16_t GetUID() const { return m_nUID; }
    bool IsTimeoutOn() const { return m_bTimeoutOn; }
    int32_t GetTick() const { return m_nTick; }

    void ResetTimer() { m_nTick = 0; }
    // One tick of the time-out; may end (and delete) the task.
    void OnTimer();
    // Ends this task through the pool. Called from outside the task's own
    // calls it deletes the task at once, and the caller must not touch it
    // afterwards; inside one, the task lives until that call returns.
    void EndTask();

    // The bound of interim answers to each request of this task; the hub
    // holds every task to it.
    virtual InterimAnswerBudget GetInterimBudget() const;
    // One request got more interim answers than its budget: the task fails
    // as its own failure says (OnAnswerLimit) and ends. Not within one of
    // the task's calls; the caller must not touch the task afterwards.
    void FailOnAnswerLimit();
    // The task only waits for the rest of an answer the server sends in
    // parts ("more follows"): the tasks queued behind it may start
    // meanwhile, so a server that never ends one answer holds up no other.
    virtual bool LetsQueuePass() const { return false; }

protected:
    // The host the pool gave; a task is called only once it has one.
    ITaskHost& Host() const;
    CobjCallRef* GetCallRefPool() const;

    virtual void Process(int kind, void* data, int length) = 0;
    // Nothing came within m_nMaxOvertime ticks; the task ends right after.
    // A task whose user waits for it tells here why nothing happened.
    virtual void OnTimeout() {}
    // Past the interim-answer budget; the task ends right after (an end
    // asked for here is carried out then). A failure like no answer at all,
    // unless the task says otherwise.
    virtual void OnAnswerLimit() { OnTimeout(); }

    int32_t m_nTaskType;
    int32_t m_nTick = 0;
    uint16_t m_nMaxOvertime = 35;
    uint16_t m_nUID = 0;
    bool m_bRunning = false;
    bool m_bTimeoutOn = true;

private:
    ITaskHost* m_pHost = nullptr;
    int m_nCallDepth = 0;
    ITaskOwner* m_pEndOwner = nullptr;
};
