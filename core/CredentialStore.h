#pragma once

#include <functional>
#include <string>

// Where a saved login's password digest is kept when the desktop has a
// keyring: the digest the server takes as the password never lies in a file
// then, and "Config.xml" keeps only the account's name. Answers come later,
// on the caller's thread, from its event loop: the window's thread never
// waits on the keyring.
class CredentialStore
{
public:
    using Written = std::function<void(bool stored)>;
    using Found = std::function<void(bool found, const std::string& secret)>;

    virtual ~CredentialStore() = default;

    // Keeps secret for account; done(false) when no keyring took it.
    virtual void WriteSecret(const std::string& account, const std::string& secret,
                             Written done) = 0;
    // The secret kept for account; done(false, "") when there is none or
    // no keyring answers.
    virtual void ReadSecret(const std::string& account, Found done) = 0;
    virtual void RemoveSecret(const std::string& account) = 0;

    // The store in use: one installed (tests), else the desktop's Secret
    // Service where a session bus runs, else none (null): the digest then
    // stays in "Config.xml" (0600), as without a keyring it always has.
    static CredentialStore* Current();
    // Replaces the store for the process; null stands for no keyring.
    static void Install(CredentialStore* store);
    // Goes back to the desktop's keyring where there is one.
    static void UseDesktop();

    // Saves account's login where saved logins live: with a keyring the
    // digest goes there and "Config.xml" keeps the account alone (a digest
    // saved there before moves with it); when no keyring takes it, the file
    // keeps it, as without one it always has.
    static void SaveLogin(const std::string& account, const std::string& digest);
    // After a password change: a saved login of account gets the new digest
    // where it lives; an account not saved stays unsaved.
    static void UpdateSavedLogin(const std::string& account, const std::string& digest);
};
