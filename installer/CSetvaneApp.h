#pragma once

class CInterfaceInstallPlatform;

// The printer installer program: checks the user's rights and runs the
// install dialog as its only window.
class CSetvaneApp
{
public:
    explicit CSetvaneApp(CInterfaceInstallPlatform& platform) : m_platform(platform) {}

    // The program's exit code: 0 after the dialog ran, 1 when the user lacks
    // the rights to install a printer (then nothing is changed).
    int InitInstance();

private:
    CInterfaceInstallPlatform& m_platform;
};
