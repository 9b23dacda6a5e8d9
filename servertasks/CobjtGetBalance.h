#pragma once

#include "CInterfaceTask.h"

#include <cstdint>

// Asks the server for the account balance (in fen), keeps it as the
// balance setting and announces it with XBalanceUpdateEvent.
class CobjtGetBalance : public CInterfaceTask
{
public:
    CobjtGetBalance();

protected:
    void Process(int kind, void* data, int length) override;

private:
    void OnAnswer(const uint8_t* message, int length);
};
