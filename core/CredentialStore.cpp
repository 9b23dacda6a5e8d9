#include "CredentialStore.h"

#include "AppDir.h"
#include "CObjConfig.h"
#include "SecretServiceStore.h"

#include <QFileInfo>

namespace
{
CredentialStore* g_installed = nullptr;
bool g_isInstalled = false;

// A session bus is where a desktop's Secret Service answers: named by the
// session, or the user's bus in the runtime folder.
bool HasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}
} // namespace

CredentialStore* CredentialStore::Current()
{
    if (g_isInstalled)
        return g_installed;
    // The demo's digest stays in its own folder; the keyring's entry of
    // that name may be the user's real account's.
    if (UsesOwnUserFolder())
        return nullptr;
    static SecretServiceStore desktop;
    return HasSessionBus() ? &desktop : nullptr;
}

void CredentialStore::Install(CredentialStore* store)
{
    g_installed = store;
    g_isInstalled = true;
}

void CredentialStore::UseDesktop()
{
    g_installed = nullptr;
    g_isInstalled = false;
}

void CredentialStore::SaveLogin(const std::string& account, const std::string& digest)
{
    CredentialStore* keyring = Current();
    if (keyring == nullptr)
    {
        GetConfig()->SaveLoginUser(account, digest);
        return;
    }
    GetConfig()->SaveLoginUser(account, std::string());
    keyring->WriteSecret(account, digest,
                         [account, digest](bool stored)
                         {
                             if (stored)
                                 return;
                             GetConfig()->SaveLoginUser(account, digest);
                             GetConfig()->Save();
                         });
}

void CredentialStore::UpdateSavedLogin(const std::string& account, const std::string& digest)
{
    for (const StuLoginUser& saved : GetConfig()->GetSavedUsers())
        if (saved.Name == account)
        {
            SaveLogin(account, digest);
            return;
        }
}
