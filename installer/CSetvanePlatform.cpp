/*
 * Implements the installer's platform on Linux with CUPS. Rights come from the effective user id,
 * printer state from the queue's device, and the product name from os-release. Installing finds
 * the printer description and the backend, copies the backend into the print system unless it
 * already is that file, then adds the queue. Errors come back as text, with empty meaning success,
 * so the install thread can pass them on unchanged. Each shipped file is looked for in the build
 * folder before the package layout.
 */
#include "CSetvanePlatform.h"

#include "AppDir.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace
{
// A value of os-release: shell-style, optionally in single or double quotes.
QString OsReleaseValue(const QByteArray& content, const QByteArray& key)
{
    // The equals sign in the prefix keeps a key from matching a longer key that starts with it.
    // The first matching line wins.
    const QByteArray prefix = key + '=';
    for (const QByteArray& rawLine : content.split('\n'))
    {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size());
        // Quotes are stripped only when both ends carry the same mark: "My OS 1" becomes My OS 1,
        // while a lone leading quote stays. Backslash escapes are undone only inside double
        // quotes.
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

CSetvanePlatform::CSetvanePlatform()
    : CSetvanePlatform(GbkCodec::PathFromGbk(GetAppDir()), PrintSpooler::Tools())
{
}

CSetvanePlatform::CSetvanePlatform(const QString& programFolder, const PrintSpooler::Tools& tools)
    : m_strProgramFolder(programFolder), m_spooler(tools)
{
}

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

QString CSetvanePlatform::PrinterDevice(const QString& name)
{
    return m_spooler.QueueDevice(name);
}

QString CSetvanePlatform::ProductNameFromOsRelease(const QByteArray& content)
{
    const QString pretty = OsReleaseValue(content, "PRETTY_NAME");
    // An empty PRETTY_NAME, whether missing or set to nothing, falls back to NAME.
    return pretty.isEmpty() ? OsReleaseValue(content, "NAME") : pretty;
}

QString CSetvanePlatform::ReadProductName()
{
    // The /etc copy takes precedence. The first file that opens is used even if it holds neither
    // key, and then the result is empty.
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

QString CSetvanePlatform::StartSpooler()
{
    if (m_spooler.Start())
        return QString();
    return QStringLiteral("无法启动打印服务 CUPS (cannot start the print system)");
}

QString CSetvanePlatform::FindShipped(const QStringList& candidates) const
{
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    return QString();
}

QString CSetvanePlatform::BackendSource() const
{
    return FindShipped(
        {m_strProgramFolder + PrintSpooler::kFaxBackend,
         m_strProgramFolder + QStringLiteral("../cups/backend/") + PrintSpooler::kFaxBackend});
}

QString CSetvanePlatform::PrinterDescription() const
{
    return FindShipped({m_strProgramFolder + QStringLiteral("eFax.ppd"),
                        m_strProgramFolder + QStringLiteral("../../share/ppd/tessary/eFax.ppd")});
}

// The administrator who runs the installer puts the backend where the print
// system runs it as root; the package has put it there already.
QString CSetvanePlatform::InstallPrinter(const QString& name)
{
    const QString description = PrinterDescription();
    if (description.isEmpty())
        return QStringLiteral("找不到打印机描述文件 eFax.ppd (no printer description) in %1 or "
                              "%2../../share/ppd/tessary/")
            .arg(m_strProgramFolder, m_strProgramFolder);
    const QString backend = BackendSource();
    if (backend.isEmpty())
        return QStringLiteral("找不到打印机后端 %1 (no backend) in %2 or %2../cups/backend/")
            .arg(PrintSpooler::kFaxBackend, m_strProgramFolder);
    // The canonical paths are equal when the backend found is already the print system's own file,
    // as in a packaged install. In that case copying it onto itself is skipped.
    if (QFileInfo(backend).canonicalFilePath() !=
        QFileInfo(m_spooler.FaxBackendPath()).canonicalFilePath())
    {
        const PrintSpooler::Outcome copied = m_spooler.InstallFaxBackend(backend);
        if (!copied.Ok())
            return copied.error;
    }
    return m_spooler.InstallFaxQueue(name, description).error;
}
