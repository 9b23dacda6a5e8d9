#pragma once

#include "CInterfaceInstallPlatform.h"

#include <QMutex>
#include <QSemaphore>
#include <QStringList>

// The installer's machine for tests: answers as set up, records every call
// in order, and can hold the worker inside one call until released.
class FakeInstallPlatform : public CInterfaceInstallPlatform
{
public:
    bool m_bAdministrator = true;
    bool m_bPrinterInstalled = false;
    QString m_strProductName;
    QString m_strSystemFolder;
    // The call ("StartSpooler", "InstallPrinter", ...) that waits for Release().
    QString m_strHoldIn;

    bool IsAdministrator() const override { return m_bAdministrator; }
    bool IsPrinterInstalled(const QString& name) override;
    // A queue of the printer's name on another device; empty: none.
    QString m_strOtherDevice;
    QString PrinterDevice(const QString& name) override;
    QString ReadProductName() override;
    QString SystemLibraryFolder() override;
    // What the install step answers: empty for success.
    QString m_strInstallError;

    QString StartSpooler() override;
    QString InstallPrinter(const QString& name) override;

    QStringList Calls() const;
    void Release() { m_gate.release(); }

private:
    void Record(const QString& name, const QString& detail = QString());

    mutable QMutex m_mutex;
    QStringList m_calls;
    QSemaphore m_gate;
};
