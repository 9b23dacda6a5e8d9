#pragma once

#include <chrono>
#include <functional>

// A call that cannot be interrupted (a connection whose far end may never
// answer) waited for up to a bound: it runs on a thread of its own, and one
// still running at the bound is left to end on its own, or with the
// process. So the call holds what it touches (values, shared pointers),
// never anything of its caller's.
class BoundedCall
{
public:
    // True when call returned within wait.
    static bool Run(std::function<void()> call, std::chrono::milliseconds wait);
};
