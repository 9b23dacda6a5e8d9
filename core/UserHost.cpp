/*
 * Keeps the user host in an atomic, so any thread reads what SetUserHost last stored.
 */
#include "UserHost.h"

#include <atomic>

namespace
{
std::atomic<IUserHost*> g_userHost{nullptr};
}

void SetUserHost(IUserHost* host)
{
    g_userHost.store(host);
}

IUserHost* GetUserHost()
{
    return g_userHost.load();
}
