#pragma once

class CInterfaceTask;
class CobjCallRef;

// What a server task needs of the hub that owns it: its own end, and the
// call references it takes and returns. The hub installs itself with
// SetTaskHost when it starts and removes itself (null) before it goes.
class ITaskHost
{
public:
    virtual ~ITaskHost() = default;
    // Ends the task through the task pool: announces it and deletes it.
    virtual bool EndTask(CInterfaceTask* task) = 0;
    virtual CobjCallRef* GetCallRefPool() = 0;
};

// GUI thread only.
void SetTaskHost(ITaskHost* host);
ITaskHost* GetTaskHost();
