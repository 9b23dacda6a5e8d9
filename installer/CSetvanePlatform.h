#pragma once

#include "CInterfaceInstallPlatform.h"
#include "PrintSpooler.h"

#include <QByteArray>

// The installer's steps on a Linux machine with CUPS.
class CSetvanePlatform : public CInterfaceInstallPlatform
{
public:
    bool IsAdministrator() const override;
    bool IsPrinterInstalled(const QString& name) override;
    QString ReadProductName() override;
    QString SystemLibraryFolder() override;
    void StartSpooler() override;
    void InstallPrinter(const QString& name) override;

    // The system's name as /etc/os-release gives it: PRETTY_NAME, else NAME.
    static QString ProductNameFromOsRelease(const QByteArray& content);

private:
    PrintSpooler m_spooler;
};
