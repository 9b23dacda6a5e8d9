#pragma once

#include "CredentialStore.h"

// The desktop's keyring through QtKeychain (the Secret Service of GNOME's
// keyring, KWallet and the like), under the service "Tessary", one entry per
// account.
class SecretServiceStore : public CredentialStore
{
public:
    void WriteSecret(const std::string& account, const std::string& secret, Written done) override;
    void ReadSecret(const std::string& account, Found done) override;
    void RemoveSecret(const std::string& account) override;
};
