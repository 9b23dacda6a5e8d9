#pragma once

#include "CredentialStore.h"

#include <QTimer>
#include <map>
#include <string>

// A keyring in memory that answers from the event loop, as a real one does;
// one that is not running takes nothing. Installed while it lives.
class FakeCredentialStore : public CredentialStore
{
public:
    explicit FakeCredentialStore(bool running = true) : m_running(running) { Install(this); }
    ~FakeCredentialStore() override { Install(nullptr); }

    void WriteSecret(const std::string& account, const std::string& secret, Written done) override
    {
        if (m_running)
            secrets[account] = secret;
        QTimer::singleShot(0, [done, running = m_running] { done(running); });
    }
    void ReadSecret(const std::string& account, Found done) override
    {
        const auto found = secrets.find(account);
        const bool has = m_running && found != secrets.end();
        const std::string secret = has ? found->second : std::string();
        QTimer::singleShot(0, [done, has, secret] { done(has, secret); });
    }
    void RemoveSecret(const std::string& account) override { secrets.erase(account); }

    std::map<std::string, std::string> secrets;

private:
    bool m_running;
};
