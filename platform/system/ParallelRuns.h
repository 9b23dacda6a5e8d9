#pragma once

#include <cstddef>
#include <functional>

// Work split into runs side by side (the page ranges of one long PDF, the
// documents of one fax): each run on a thread of its own, the caller's
// thread taking the first, and the caller goes on once every run has ended.
// Runs stop early only through what they share with the caller (a cancel
// flag, a failure seen by one of them).
class ParallelRuns
{
public:
    // Calls run(0) ... run(count - 1) at once and returns when all have
    // returned. The new threads start at the caller's priority.
    static void Run(size_t count, const std::function<void(size_t index)>& run);
};
