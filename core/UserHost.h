#pragma once

#include <string>

class CObjCurrentUser;

// What the current user and the settings need of the hub that owns them: the
// login it queues and the current user it holds. The hub installs itself with
// SetUserHost when it starts and removes itself (null) before it is destroyed.
class IUserHost
{
public:
    virtual ~IUserHost() = default;
    // Queues the login task for the account with a password typed now (it is
    // always digested); the outcome comes as login events.
    virtual void Login(const std::string& account, const std::string& password) = 0;
    // The same with the digest kept from an earlier login (the settings, the
    // session), sent as it stands.
    virtual void LoginWithDigest(const std::string& account, const std::string& digest) = 0;
    // The current user the hub owns; null when there is none.
    virtual CObjCurrentUser* GetCurrentUser() = 0;
};

// Any thread may ask; the modem thread reaches "user.xml" through it.
void SetUserHost(IUserHost* host);
IUserHost* GetUserHost();
