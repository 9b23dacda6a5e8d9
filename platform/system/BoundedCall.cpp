/*
 * Runs a call on a detached thread and waits on a condition variable until the call signals it has
 * finished or the wait runs out. The state the two threads share is held by a shared pointer, so a
 * thread that outlives Run still writes to live memory.
 */
#include "BoundedCall.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

bool BoundedCall::Run(std::function<void()> call, std::chrono::milliseconds wait)
{
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread(
        [outcome, call = std::move(call)]
        {
            call();
            const std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->finished = true;
            outcome->done.notify_all();
        })
        .detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    // The predicate guards against spurious wake-ups; the last check of finished is returned.
    return outcome->done.wait_for(lock, wait, [&] { return outcome->finished; });
}
