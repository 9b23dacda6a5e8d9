#pragma once

#include "CInterfaceInstallPlatform.h"
#include "PrintSpooler.h"

#include <QByteArray>

// The installer's steps on a Linux machine with CUPS. It finds the backend
// and the printer's description beside the programs (a build folder) or
// where the package puts them (<prefix>/lib/cups/backend/,
// <prefix>/share/ppd/tessary/, the programs being in <prefix>/lib/tessary/).
class CSetvanePlatform : public CInterfaceInstallPlatform
{
public:
    // The running program's folder and the real print system's tools.
    CSetvanePlatform();
    // programFolder ends with '/'.
    CSetvanePlatform(const QString& programFolder, const PrintSpooler::Tools& tools);

    bool IsAdministrator() const override;
    bool IsPrinterInstalled(const QString& name) override;
    QString PrinterDevice(const QString& name) override;
    QString ReadProductName() override;
    QString SystemLibraryFolder() override;
    QString StartSpooler() override;
    QString InstallPrinter(const QString& name) override;

    // The first of the places a shipped file may lie that holds it; empty
    // when none does.
    QString FindShipped(const QStringList& candidates) const;

    // The system's name as /etc/os-release gives it: PRETTY_NAME, else NAME.
    static QString ProductNameFromOsRelease(const QByteArray& content);

private:
    QString BackendSource() const;
    QString PrinterDescription() const;

    QString m_strProgramFolder;
    PrintSpooler m_spooler;
};
