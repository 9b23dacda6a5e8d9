#pragma once

#include "CInterfaceTask.h"

// The heartbeat as a queued task. The controller sends the real heartbeat
// itself as a bare frame; this task carries no call reference either, so its
// answers are dropped by the hub and a started one ends by its time limit.
class CobjtHeartbeat : public CInterfaceTask
{
public:
    CobjtHeartbeat();

protected:
    void Process(int kind, void* data, int length) override;
};
