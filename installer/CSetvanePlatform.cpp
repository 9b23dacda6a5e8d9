#include "CSetvanePlatform.h"

#include "AppDir.h"
#include "GbkCodec.h"

#include <QFile>
#include <unistd.h>

namespace
{
// A value of os-release: shell-style, optionally in single or double quotes.
QString OsReleaseValue(const QByteArray& content, const QByteArray& key)
{
    const QByteArray prefix = key + '=';
    for (const QByteArray& rawLine : content.split('\n'))
    {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size());
        const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                            value.back() == value.front();
        if (quoted)
        {
            const char quote = value.front();
            value = value.mid(1, value.size() - 2);
            if (quote == '"')
                value.replace("\\\"", "\"").replace("\\\\", "\\");
        }
        return QString::fromUtf8(value);
    }
    return QString();
}
} // namespace

bool CSetvanePlatform::IsAdministrator() const
{
    return geteuid() == 0;
}

// A queue of that name on another device (the PDF printer of earlier
// versions) is not the fax printer yet.
bool CSetvanePlatform::IsPrinterInstalled(const QString& name)
{
    return m_spooler.QueueDevice(name) == PrintSpooler::kFaxDeviceUri;
}

QString CSetvanePlatform::ProductNameFromOsRelease(const QByteArray& content)
{
    const QString pretty = OsReleaseValue(content, "PRETTY_NAME");
    return pretty.isEmpty() ? OsReleaseValue(content, "NAME") : pretty;
}

QString CSetvanePlatform::ReadProductName()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
    {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return ProductNameFromOsRelease(file.readAll());
    }
    return QString();
}

QString CSetvanePlatform::SystemLibraryFolder()
{
    // Linux has no system restore client to repair.
    return QString();
}

void CSetvanePlatform::StartSpooler()
{
    m_spooler.Start();
}

// The backend and the printer's description come with the programs; the
// administrator who runs the installer puts the backend where the print
// system runs it as root.
void CSetvanePlatform::InstallPrinter(const QString& name)
{
    const QString programFolder = GbkCodec::PathFromGbk(GetAppDir());
    if (m_spooler.InstallFaxBackend(programFolder + PrintSpooler::kFaxBackend))
        m_spooler.InstallFaxQueue(name, programFolder + QStringLiteral("eFax.ppd"));
}
