#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <string>

// Logs the account in to the fax server: one Auth_Login with the client's
// version text, the account and the password digest. The answer sets the
// user online or offline and the account's company name, balance and
// marketing permission; XLoginEvent tells the controller each step (0 sent,
// 1 refused, 2 accepted, 3 the task is gone, 5 no answer in time).
class CobjtLogin : public CInterfaceTask
{
public:
    // The longest text the request carries for the version, the account or
    // the digest; a longer account is refused rather than cut, since a cut
    // account would be someone else's.
    static constexpr size_t kMaxTextBytes = 999;

    CobjtLogin();
    ~CobjtLogin() override;

    std::string m_strVersion;
    std::string m_strAccount;
    std::string m_strPassword; // the 32-character digest

protected:
    void Process(int kind, void* data, int length) override;
    void OnTimeout() override;

private:
    void Start();
    void OnAnswer(const uint8_t* message, int length);
    void Refuse();
};
