#pragma once

#include <cstdint>

class CobjCallRef;

// The kinds of call a task's handler gets.
enum TASK_CALL_TYPE
{
    TASK_CALL_START = 1,   // build and send the first request; no data
    TASK_CALL_MESSAGE = 2, // a message for this task: its header first, frame length - 4
    TASK_CALL_IDLE = 3,    // the connection has sent everything: send the next piece
};

// The base of every exchange with the fax server. The task pool owns a task
// from the moment it is added, gives it its id and starts it at the head of
// the queue; the hub routes answers to it by call reference; the pool's
// one-second ticks end it when it hears nothing for m_nMaxOvertime ticks.
// All on the GUI thread.
class CInterfaceTask
{
public:
    explicit CInterfaceTask(int32_t taskType) : m_nTaskType(taskType) {}
    virtual ~CInterfaceTask() = default;
    CInterfaceTask(const CInterfaceTask&) = delete;
    CInterfaceTask& operator=(const CInterfaceTask&) = delete;

    // Every call goes through here; a start marks the task running.
    void Run(int kind, void* data, int length);

    bool IsRunning() const { return m_bRunning; }
    void SetRunning(bool running) { m_bRunning = running; }
    int32_t GetType() const { return m_nTaskType; }
    void SetUID(uint16_t uid) { m_nUID = uid; }
    uint16_t GetUID() const { return m_nUID; }
    bool IsTimeoutOn() const { return m_bTimeoutOn; }
    int32_t GetTick() const { return m_nTick; }

    void ResetTimer() { m_nTick = 0; }
    // One tick of the time-out; may end (and delete) the task.
    void OnTimer();
    // Ends and deletes this task through the pool: the caller must not touch
    // the task afterwards.
    void EndTask();

    static CobjCallRef* GetCallRefPool();

protected:
    virtual void Process(int kind, void* data, int length) = 0;

    int32_t m_nTaskType;
    int32_t m_nTick = 0;
    uint16_t m_nMaxOvertime = 35;
    uint16_t m_nUID = 0;
    bool m_bRunning = false;
    bool m_bTimeoutOn = true;
};
