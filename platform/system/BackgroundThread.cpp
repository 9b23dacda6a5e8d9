#include "BackgroundThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace
{
constexpr int kBackgroundNice = 10;

id_t ThisThread()
{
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
    errno = 0;
    return getpriority(PRIO_PROCESS, ThisThread());
}
