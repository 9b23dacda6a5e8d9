/*
 * Reads time from the installed source when one is set, otherwise from the system clock in
 * milliseconds.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>

namespace
{
std::atomic<const IClockSource*> g_source{nullptr};
}

int64_t Clock::NowMs()
{
    if (const IClockSource* source = g_source.load())
        return source->NowMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

time_t Clock::Now()
{
    // Division truncates, so 1999 ms gives second 1.
    return time_t(NowMs() / 1000);
}

void Clock::SetSource(const IClockSource* source)
{
    g_source.store(source);
}
