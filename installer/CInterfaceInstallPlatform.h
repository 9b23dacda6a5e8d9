#pragma once

#include <QString>

// What the printer installer asks of the machine. The real one works on the
// print system and the file system; tests put a fake in its place.
class CInterfaceInstallPlatform
{
public:
    virtual ~CInterfaceInstallPlatform() = default;

    // Installing a printer queue needs the rights of the machine's administrator.
    virtual bool IsAdministrator() const = 0;

    virtual bool IsPrinterInstalled(const QString& name) = 0;
    // The device a queue of that name prints to; empty when there is none.
    virtual QString PrinterDevice(const QString& name) = 0;

    // The system's product name; empty when it cannot be read.
    virtual QString ReadProductName() = 0;

    // Where the system keeps the restore client library; empty where the
    // system has no such folder.
    virtual QString SystemLibraryFolder() = 0;

    // Started, not waited for. Empty, or why it could not be started.
    [[nodiscard]] virtual QString StartSpooler() = 0;
    // Adds the printer queue and its backend, waiting for a spooler that is
    // still starting. Done by the installer itself: as root it runs no
    // program out of the program folder, which its user may change; the
    // backend is copied to the print system's own folder. Empty, or what
    // failed: the command or file and its error.
    [[nodiscard]] virtual QString InstallPrinter(const QString& name) = 0;
};
