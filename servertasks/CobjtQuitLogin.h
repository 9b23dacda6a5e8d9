#pragma once

#include "CInterfaceTask.h"

#include <cstdint>

// Tells the server the user logs out. However it ends (answer, refusal,
// unreadable answer or its short time limit) it asks the application to
// quit, so closing the program never waits on the server.
class CobjtQuitLogin : public CInterfaceTask
{
public:
    static constexpr uint16_t kMaxTicks = 5;

    CobjtQuitLogin();
    ~CobjtQuitLogin() override;

protected:
    void Process(int kind, void* data, int length) override;

private:
    void OnAnswer(const uint8_t* message, int length);
};
