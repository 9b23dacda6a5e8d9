/*
 * Keeps the single task-host pointer: SetTaskHost replaces it and GetTaskHost reads it.
 */
#include "TaskHost.h"

namespace
{
ITaskHost* g_taskHost = nullptr;
}

void SetTaskHost(ITaskHost* host)
{
    g_taskHost = host;
}

ITaskHost* GetTaskHost()
{
    return g_taskHost;
}
