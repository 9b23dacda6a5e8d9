#pragma once

#include "CInterfaceTask.h"

#include <cstdint>

// Confirms a transaction the server starts (Auth_Srv_Trans) with result 200
// on the server's own call reference.
class CobjtServerInfo : public CInterfaceTask
{
public:
    CobjtServerInfo();

protected:
    void Process(int kind, void* data, int length) override;

private:
    void OnServerTransaction(const uint8_t* message, int length);
};
