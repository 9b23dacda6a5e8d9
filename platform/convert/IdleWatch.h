#pragma once

#include "LoopThread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The thread that ends kept programs once unused for a while, for the
// servers that keep them (GhostscriptServer, OfficeServer). It calls the
// server's sweep, which ends what has been idle for the limit and returns
// when to look again (time_point::max(): not before the next Poke); the
// sweep runs without the watch's lock, so it may take the server's own.
// The thread starts with the first Poke.
class IdleWatch
{
public:
    using Clock = std::chrono::steady_clock;
    using Sweep =
        std::function<Clock::time_point(Clock::time_point now, std::chrono::milliseconds limit)>;

    IdleWatch(Sweep sweep, std::chrono::milliseconds limit);
    ~IdleWatch(); // ends the thread
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // Something was used or handed back: look again now.
    void Poke();

    void SetLimit(std::chrono::milliseconds limit);

    // Ends the thread, waiting for a sweep under way; no sweep runs after.
    void End();

private:
    void Run();
    void Wake();

    Sweep m_sweep;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::milliseconds m_limit;
    bool m_poked = false;
    LoopThread m_thread{"idle watch"};
};
