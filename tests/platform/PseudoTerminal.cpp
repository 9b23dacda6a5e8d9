/*
 * Opens a pseudo-terminal and moves bytes through its master side without ever blocking. Open
 * makes the master non-blocking, so Read waits for input with poll up to a deadline, and WriteAll
 * uses poll to wait for room whenever a write cannot go through. Callers loop on Read with short
 * waits, which keeps their own stop flags checked.
 */
#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace PseudoTerminal
{
int Open(std::string* slavePath)
{
    // O_NOCTTY keeps the master from becoming the test process's controlling terminal, and
    // O_CLOEXEC keeps it out of any program the tests start.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0)
    {
        if (master >= 0)
            ::close(master);
        return -1;
    }
    // Without O_NONBLOCK, a read or write with nothing to do would stall the modem thread instead
    // of returning EAGAIN.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    *slavePath = name;
    return master;
}

bool Read(int master, int ms, std::string* in)
{
    pollfd poller = {master, POLLIN, 0};
    // A time-out (0) and an error (negative) both count as nothing having come.
    if (::poll(&poller, 1, ms) <= 0)
        return false;
    if (!(poller.revents & POLLIN))
    {
        // A master whose slave side nobody holds reports that at once; a
        // short nap, so that a caller's own deadline and stop still count.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
        return false;
    }
    char buffer[512];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    in->append(buffer, size_t(got));
    return true;
}

void WriteAll(int master, const uint8_t* bytes, size_t length, int waitMs)
{
    size_t done = 0;
    while (master >= 0 && done < length)
    {
        const ssize_t written = ::write(master, bytes + done, length - done);
        if (written > 0)
            done += size_t(written);
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            break;
        else
        {
            pollfd out{master, POLLOUT, 0};
            if (::poll(&out, 1, waitMs) == 0)
                break;
        }
    }
}
} // namespace PseudoTerminal
