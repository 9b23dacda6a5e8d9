#pragma once

#include <functional>

class QObject;
class QThread;

// Work the user does not wait for (send reports, document conversion) runs
// on threads that give way to the window's thread: on a busy machine a
// worker that takes its full share of the processor keeps the window's
// thread waiting to run for a quarter of a second at a time.
class BackgroundThread
{
public:
    BackgroundThread() = delete;

    // Lowers the calling thread's scheduling priority (nice 10; Linux
    // schedules threads one by one). Tools it starts afterwards inherit it.
    // False when the system refused.
    static bool YieldToWindows();
    // The calling thread's nice value.
    static int Niceness();
    // Runs work on a new thread that first yields to the windows; finished
    // runs on context's thread once that thread has ended. The thread is the
    // caller's: it waits for it before anything work touches goes, and
    // deletes it.
    static QThread* Start(std::function<void()> work, QObject* context,
                          std::function<void()> finished);
};
