/*
 * Starts runs 1 to count-1 on new threads, does run 0 on the caller's thread, then joins each;
 * count 0 returns at once.
 */
#include "ParallelRuns.h"

#include <thread>
#include <vector>

void ParallelRuns::Run(size_t count, const std::function<void(size_t index)>& run)
{
    if (count == 0)
        return;
    std::vector<std::thread> others;
    others.reserve(count - 1);
    for (size_t index = 1; index < count; ++index)
        others.emplace_back([&run, index] { run(index); });
    run(0);
    for (std::thread& other : others)
        other.join();
}
