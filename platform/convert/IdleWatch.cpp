/*
 * Runs the sweep on one thread, started by the first Poke. Each round clears the poke flag and
 * calls the sweep without the lock. It then sleeps until the time the sweep returned, a Poke or
 * SetLimit, or a stop request.
 */
#include "IdleWatch.h"

IdleWatch::IdleWatch(Sweep sweep, std::chrono::milliseconds limit)
    : m_sweep(std::move(sweep)), m_limit(limit)
{
}

IdleWatch::~IdleWatch()
{
    End();
}

void IdleWatch::Poke()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once a stop is requested, a Poke neither sets the flag nor starts the thread.
        if (m_thread.StopRequested())
            return;
        m_poked = true;
        if (!m_thread.Started())
            m_thread.Start([this] { Run(); }, [this] { Wake(); });
    }
    m_changed.notify_all();
}

void IdleWatch::SetLimit(std::chrono::milliseconds limit)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_limit = limit;
        m_poked = true;
    }
    m_changed.notify_all();
}

void IdleWatch::End()
{
    m_thread.End();
}

void IdleWatch::Wake()
{
    // Taken once: the loop is then either before its look at the stop or
    // inside its wait.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_changed.notify_all();
}

void IdleWatch::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_thread.StopRequested())
    {
        // Cleared before the sweep, so a Poke that comes during the sweep still ends the wait that
        // follows it.
        m_poked = false;
        const std::chrono::milliseconds limit = m_limit;
        lock.unlock();
        const Clock::time_point next = m_sweep(Clock::now(), limit);
        lock.lock();
        const auto woken = [this] { return m_thread.StopRequested() || m_poked; };
        if (next == Clock::time_point::max())
            m_changed.wait(lock, woken);
        else
            m_changed.wait_until(lock, next, woken);
    }
}
