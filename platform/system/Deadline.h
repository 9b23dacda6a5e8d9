#pragma once

#include <algorithm>
#include <chrono>
#include <climits>

// The time a bounded wait has left. Rounded up to whole milliseconds (what
// poll and the sleeps take), so a wait of the time left never ends before
// its deadline; rounded down, it would end up to a millisecond early.
class Deadline
{
public:
    using Clock = std::chrono::steady_clock;

    // 0 once the deadline has come; at most INT_MAX.
    static int MillisecondsUntil(Clock::time_point deadline, Clock::time_point now = Clock::now())
    {
        const long long left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        return int(std::clamp<long long>(left, 0, INT_MAX));
    }
};
