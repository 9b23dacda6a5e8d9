/*
 * Each platform call records its name and argument in a mutex-guarded list and then answers from
 * the public fields the test set. A call whose name equals m_strHoldIn blocks its thread on the
 * semaphore until Release() adds a permit, while Calls() returns a copy of the record so far.
 */
#include "FakeInstallPlatform.h"

#include <QMutexLocker>

void FakeInstallPlatform::Record(const QString& name, const QString& detail)
{
    {
        QMutexLocker lock(&m_mutex);
        m_calls << (detail.isEmpty() ? name : name + ' ' + detail);
    }
    // The lock is already dropped, so Calls() on another thread can read the list while this one
    // waits. Each held call takes one Release(), and a Release() given earlier lets the call pass
    // at once.
    if (name == m_strHoldIn)
        m_gate.acquire();
}

QStringList FakeInstallPlatform::Calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

bool FakeInstallPlatform::IsPrinterInstalled(const QString& name)
{
    Record(QStringLiteral("IsPrinterInstalled"), name);
    return m_bPrinterInstalled;
}

QString FakeInstallPlatform::PrinterDevice(const QString& name)
{
    Record(QStringLiteral("PrinterDevice"), name);
    return m_bPrinterInstalled ? QStringLiteral("tessaryfax:/") : m_strOtherDevice;
}

QString FakeInstallPlatform::ReadProductName()
{
    Record(QStringLiteral("ReadProductName"));
    return m_strProductName;
}

QString FakeInstallPlatform::SystemLibraryFolder()
{
    Record(QStringLiteral("SystemLibraryFolder"));
    return m_strSystemFolder;
}

QString FakeInstallPlatform::StartSpooler()
{
    Record(QStringLiteral("StartSpooler"));
    return QString();
}

QString FakeInstallPlatform::InstallPrinter(const QString& name)
{
    Record(QStringLiteral("InstallPrinter"), name);
    return m_strInstallError;
}
