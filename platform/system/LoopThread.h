#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// A thread that runs its owner's loop until asked to stop (the modem lines,
// the watches of kept programs and written pages, the signal watcher). The
// stop is a flag the loop sees between its steps; SleepFor waits that the
// stop cuts short, and a wake given to Start reaches waits of the loop's
// own (a condition of its owner's, a blocking read).
//
// A loop uses its owner's memory, so the owner's end waits for it in full:
// what bounds that wait is the loop itself, whose every wait sees the stop.
// A loop slow to end is logged, naming it, once the end has waited
// kSlowEndMs. Release lets a loop run on for the rest of the process
// instead; such a loop holds what it uses.
class LoopThread
{
public:
    // How long an end waits before it logs the loop as slow to see its stop.
    static constexpr int kSlowEndMs = 2000;

    // name: for the system's thread list and the log (the system keeps 15
    // bytes of it).
    explicit LoopThread(std::string name);
    // Ends the loop (see End), unless it was released.
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Runs loop on a thread of its own. wake, where given, is called after
    // the stop is up, on the thread that asks for it, to wake the loop's own
    // waits: it takes the lock they wait under before it notifies, so no
    // wait misses it. False, loop not run, once started or stopped before.
    bool Start(std::function<void()> loop, std::function<void()> wake = nullptr);
    bool Started() const;

    // Any thread: asks the loop to stop. It stays asked. Nothing once the
    // loop was released.
    void RequestStop();
    bool StopRequested() const;
    // For the loop: waits up to wait, less when the stop comes; true when
    // the stop is up.
    bool SleepFor(std::chrono::milliseconds wait) const;

    // Asks the stop and waits up to bound for the loop to end; true when it
    // has ended, never ran or was released. A loop still running then is waited for
    // again by the next End or the destructor.
    bool End(std::chrono::milliseconds bound);
    // Asks the stop and waits for the loop to end, logging it once the wait
    // passes kSlowEndMs.
    void End();

    // The loop runs on, until it returns or the process ends, without this
    // object: nothing stops or waits for it any more.
    void Release();

private:
    struct Core;
    std::shared_ptr<Core> m_core; // shared with the thread
    std::thread m_thread;
};
