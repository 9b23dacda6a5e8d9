#pragma once

// A task pool on its own subject, with the hub's part played by the fixture:
// it is the pool's host, ends tasks through the pool, holds the call
// references, and can start the head task on every end, as the hub does.
// The tasks here send nothing and have no user or stores.

#include "CInterfaceObserver.h"
#include "CInterfaceTask.h"
#include "CObjSubject.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "TaskHost.h"
#include "XEvents.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A task that records its calls and runs a test's action on each.
class ScriptedTask : public CInterfaceTask
{
public:
    explicit ScriptedTask(int type, std::vector<int>* destroyed = nullptr)
        : CInterfaceTask(type), m_destroyed(destroyed)
    {
    }
    ~ScriptedTask() override
    {
        if (onDestroy)
            onDestroy();
        if (m_destroyed)
            m_destroyed->push_back(GetUID());
    }
    void SetLimit(uint16_t ticks) { m_nMaxOvertime = ticks; }
    bool LetsQueuePass() const override { return letsPass; }
    std::unique_ptr<CInterfaceTask> CloneForRetry() const override
    {
        return retried ? std::make_unique<ScriptedTask>(GetType()) : nullptr;
    }
    // The host the pool gave it.
    ITaskHost* GivenHost() const { return &Host(); }

    bool letsPass = false;
    bool retried = false;

    std::function<void(ScriptedTask*, int kind)> onCall;
    std::function<void()> onDestroy;
    std::vector<int> calls;

protected:
    void Process(int kind, void*, int) override
    {
        calls.push_back(kind);
        if (onCall)
            onCall(this, kind);
    }

private:
    std::vector<int>* m_destroyed;
};

// An observer that runs a test's action on every event.
class ScriptedObserver : public CInterfaceObserver
{
public:
    explicit ScriptedObserver(std::function<void(CXEvent*)> action) : m_action(std::move(action)) {}
    void UpdateObserver(CXEvent* event) override { m_action(event); }

private:
    std::function<void(CXEvent*)> m_action;
};

class TaskPoolFixture : public ITaskHost, public CInterfaceObserver
{
public:
    TaskPoolFixture() : pool(&subject, this, [this] { return socketIdle; }), refs(&subject)
    {
        subject.Attach(this);
    }
    ~TaskPoolFixture() override { subject.Detach(this); }

    bool EndTask(CInterfaceTask* task) override { return pool.EndTask(task); }
    bool EndTasksByType(int type) override { return pool.EndTasksByType(type); }
    CobjCallRef* GetCallRefPool() override { return &refs; }
    bool SendData(const uint8_t*, int) override { return false; }
    bool IsSocketIdle() const override { return socketIdle; }
    int64_t SocketRoom() const override { return 0; }
    void Notify(CXEvent* event) override { subject.Notify(event); }
    void ShowTip(const std::string& text, char level) override
    {
        XShowTipEvent tip(level, text);
        subject.Notify(&tip);
    }
    CObjCurrentUser* GetCurrentUser() override { return nullptr; }
    std::string GetUserDir() override { return std::string(); }
    CObjConfig* GetConfig() override { return nullptr; }
    CObjFaxInfoDB* GetFaxInfoDB() const override { return nullptr; }
    CObjAddressBookDB* GetAddressBookDB() const override { return nullptr; }
    bool IsAttachmentsChanged(int) override { return true; }
    bool KeepConvertedImage(int, int) override { return false; }
    void DeleteFeedback(int) override {}

    void UpdateObserver(CXEvent* event) override
    {
        if (event->GetType() == XEVENT_TASK_END)
        {
            endEvents.push_back(static_cast<XTaskEndEvent*>(event)->m_nTaskType);
            countAtEnd.push_back(pool.GetTaskCount());
            if (startNextOnEnd)
                StartHead();
        }
    }

    bool StartHead()
    {
        CInterfaceTask* next = pool.GetNextTask();
        if (next == nullptr)
            return false;
        next->Run(TASK_CALL_START, nullptr, 0);
        return true;
    }

    void Tick(int count = 1)
    {
        XTimerLoopEvent tick;
        for (int i = 0; i < count; ++i)
            subject.Notify(&tick);
    }

    void SocketSent()
    {
        XSendSocketEvent sent;
        subject.Notify(&sent);
    }

    ScriptedTask* Add(int type, std::vector<int>* destroyed = nullptr)
    {
        auto* task = new ScriptedTask(type, destroyed);
        return pool.AddTask(task) ? task : nullptr;
    }

    CObjSubject subject;
    bool socketIdle = true;
    CobjTaskPool pool;
    CobjCallRef refs;
    bool startNextOnEnd = false;
    std::vector<int> endEvents;
    std::vector<int> countAtEnd;
};
