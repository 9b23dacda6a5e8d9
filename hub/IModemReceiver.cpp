/*
 * Stores one process-wide receiver access record, set by the program and read by the hub.
 */
#include "IModemReceiver.h"

namespace
{
ModemReceiverAccess g_access;
}

void SetModemReceiverAccess(const ModemReceiverAccess& access)
{
    g_access = access;
}

const ModemReceiverAccess& GetModemReceiverAccess()
{
    return g_access;
}
