/*
 * Keeps a Core shared between the object and its thread, so the name and the end mark outlive the
 * object after Release. One mutex guards the flags and one condition variable carries both the
 * stop and the end. A second mutex, handle, makes Start, End and Release take turns on m_thread.
 * The thread marks ended after loop returns, and End waits for that mark before it joins.
 */
#include "LoopThread.h"

#include <QtGlobal>

#include <pthread.h>

#include <condition_variable>
#include <mutex>

namespace
{
// The most of a name the system keeps for a thread, its end byte aside.
constexpr size_t kSystemNameBytes = 15;
} // namespace

struct LoopThread::Core
{
    explicit Core(std::string threadName) : name(std::move(threadName)) {}

    const std::string name;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Set once by RequestStop and never cleared, so both a later Start and every SleepFor see it.
    bool stop = false;
    bool ended = false;
    std::function<void()> wake;
    bool started = false;
    // After Release, RequestStop does nothing.
    bool released = false;
    // Start, End and Release, from any thread, hand the thread over one at
    // a time.
    std::mutex handle;
};

LoopThread::LoopThread(std::string name) : m_core(std::make_shared<Core>(std::move(name))) {}

LoopThread::~LoopThread()
{
    End();
}

bool LoopThread::Start(std::function<void()> loop, std::function<void()> wake)
{
    const std::lock_guard<std::mutex> handle(m_core->handle);
    {
        const std::lock_guard<std::mutex> lock(m_core->mutex);
        // A stop asked before the start refuses it, so an End before Start leaves no loop to run.
        if (m_core->started || m_core->stop)
            return false;
        m_core->started = true;
        m_core->wake = std::move(wake);
    }
    m_thread = std::thread(
        [core = m_core, loop = std::move(loop)]
        {
            // pthread_setname_np fails on Linux for longer names, so a 20-byte name keeps its
            // first 15 bytes.
            pthread_setname_np(pthread_self(), core->name.substr(0, kSystemNameBytes).c_str());
            loop();
            // ended is set under the mutex, so End's wait sees it and is woken.
            const std::lock_guard<std::mutex> lock(core->mutex);
            core->ended = true;
            core->changed.notify_all();
        });
    return true;
}

bool LoopThread::Started() const
{
    const std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->started;
}

void LoopThread::RequestStop()
{
    std::function<void()> wake;
    {
        const std::lock_guard<std::mutex> lock(m_core->mutex);
        if (m_core->released)
            return;
        m_core->stop = true;
        // The wake is copied out and called after the mutex is released, because it takes its
        // owner's lock.
        wake = m_core->wake;
    }
    m_core->changed.notify_all();
    if (wake)
        wake();
}

bool LoopThread::StopRequested() const
{
    const std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->stop;
}

bool LoopThread::SleepFor(std::chrono::milliseconds wait) const
{
    std::unique_lock<std::mutex> lock(m_core->mutex);
    // The predicate's final value is returned: false only when the wait ran out with no stop.
    return m_core->changed.wait_for(lock, wait, [this] { return m_core->stop; });
}

bool LoopThread::End(std::chrono::milliseconds bound)
{
    // Before the handle: the wake takes its owner's lock, under which the
    // owner may be starting the loop.
    RequestStop();
    const std::lock_guard<std::mutex> handle(m_core->handle);
    if (!m_thread.joinable()) // never ran, ended or released
        return true;
    {
        std::unique_lock<std::mutex> lock(m_core->mutex);
        // On timeout the thread stays joinable, so a later End or the destructor waits for it
        // again.
        if (!m_core->changed.wait_for(lock, bound, [this] { return m_core->ended; }))
            return false;
    }
    m_thread.join(); // it is past its loop, only leaving
    return true;
}

void LoopThread::End()
{
    if (End(std::chrono::milliseconds(kSlowEndMs)))
        return;
    qWarning("Thread \"%s\" still runs %d ms after it was asked to stop; its end is awaited",
             m_core->name.c_str(), kSlowEndMs);
    // The second wait has no bound, under the handle so no Release detaches the thread meanwhile.
    const std::lock_guard<std::mutex> handle(m_core->handle);
    if (m_thread.joinable())
        m_thread.join();
}

void LoopThread::Release()
{
    const std::lock_guard<std::mutex> handle(m_core->handle);
    {
        const std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->released = true;
    }
    // The detached thread keeps Core alive through its own shared_ptr copy.
    if (m_thread.joinable())
        m_thread.detach();
}
