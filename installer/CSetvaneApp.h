#pragma once

#include <QString>

class CInterfaceInstallPlatform;

// The printer installer program: checks the user's rights and runs the
// install dialog as its only window.
class CSetvaneApp
{
public:
    explicit CSetvaneApp(CInterfaceInstallPlatform& platform) : m_platform(platform) {}

    // The program's exit code: 0 when the printer is installed, 1 when the
    // user lacks the rights to install a printer (then nothing is changed)
    // or a step failed (its message shown and written to standard error).
    int InitInstance();

    // Why the install is refused to a user who is not root, with the
    // command to run instead (the installer as it was started).
    static QString RightsLackingText(const QString& command);
    // The same in English, for the terminal, where the other programs say
    // what stops them in both languages.
    static QString RightsLackingEnglish(const QString& command);

private:
    CInterfaceInstallPlatform& m_platform;
};
