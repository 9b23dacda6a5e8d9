#pragma once

#include "CObjCurrentUser.h"
#include "UserHost.h"

#include <string>
#include <utility>
#include <vector>

// Stands in for the hub: owns a current user and records the logins asked
// for. Installed for the object's lifetime.
class FakeUserHost : public IUserHost
{
public:
    FakeUserHost() { SetUserHost(this); }
    ~FakeUserHost() override { SetUserHost(nullptr); }

    void Login(const std::string& account, const std::string& password) override
    {
        logins.emplace_back(account, password);
    }
    void LoginWithDigest(const std::string& account, const std::string& digest) override
    {
        logins.emplace_back(account, digest);
    }
    CObjCurrentUser* GetCurrentUser() override { return &user; }

    // Logs the account in as the controller does on the successful-login event.
    void LogIn(const std::string& account)
    {
        user.SetAccount(account);
        user.CreateUserDirs();
        user.OnLogin(true);
    }

    CObjCurrentUser user;
    std::vector<std::pair<std::string, std::string>> logins;
};
