#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <string>

// Changes the account's password on the server. The request carries only
// the digests of the two passwords; the outcome goes to the password dialog
// as XModifyPassEvent (1 changed, 0 refused). An unreadable answer or none
// tells the dialog nothing.
class CobjtModifyPass : public CInterfaceTask
{
public:
    CobjtModifyPass();

    std::string m_strOldPass; // plain text, as typed
    std::string m_strNewPass; // plain text, as typed

protected:
    void Process(int kind, void* data, int length) override;

private:
    void Start();
    void OnAnswer(const uint8_t* message, int length);
    void KeepNewPassword();
};
