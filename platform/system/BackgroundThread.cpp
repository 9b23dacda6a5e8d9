/*
 * Starts and tunes threads for work the window does not wait on. YieldToWindows sets the calling
 * thread's own nice value, and Start runs it on the new thread before the work.
 */
#include "BackgroundThread.h"

#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace
{
constexpr int kBackgroundNice = 10;

id_t ThisThread()
{
    // Linux gives each thread its own id, and setpriority with PRIO_PROCESS and that id changes
    // only this thread.
    return id_t(syscall(SYS_gettid));
}
} // namespace

bool BackgroundThread::YieldToWindows()
{
    // Only ever lowered: a thread already nicer stays so.
    if (Niceness() >= kBackgroundNice)
        return true;
    return setpriority(PRIO_PROCESS, ThisThread(), kBackgroundNice) == 0;
}

int BackgroundThread::Niceness()
{
    // getpriority can return -1 as a real nice value; errno cleared here lets a caller tell that
    // from a failure.
    errno = 0;
    return getpriority(PRIO_PROCESS, ThisThread());
}

QThread* BackgroundThread::Start(std::function<void()> work, QObject* context,
                                 std::function<void()> finished)
{
    QThread* thread = QThread::create(
        [work = std::move(work)]
        {
            YieldToWindows();
            work();
        });
    // Connected with context, so finished runs in context's thread after the worker ends.
    QObject::connect(thread, &QThread::finished, context, std::move(finished));
    thread->start();
    return thread;
}
