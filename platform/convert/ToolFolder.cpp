#include "ToolFolder.h"

#include "LocalPeer.h"
#include "NativePath.h"

#include <QDir>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kPrefix[] = "tessary-";

// Where the folders are made: the user's private folder, which no one else
// may list or enter, so that neither their names nor the names LibreOffice
// derives from them (its pipes) can be known by another user.
QString Parent()
{
    QString error;
    const QString folder = LocalPeer::PrivateFolder(&error);
    if (folder.isEmpty())
        qWarning("No private folder for tools: %s", qPrintable(error));
    return folder;
}

QString Template(const QString& kind)
{
    const QString parent = Parent();
    // Without a private folder the template names a folder that cannot be
    // made: the tool is not run.
    return (parent.isEmpty() ? QStringLiteral("/nonexistent") : parent) + QLatin1Char('/') +
           QLatin1String(kPrefix) + kind + QStringLiteral("-%1-XXXXXX").arg(getpid());
}

bool ProcessGone(qint64 pid)
{
    return pid > 0 && pid != getpid() && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A real folder (no link) of this user.
bool OwnFolder(const QString& path)
{
    struct stat info;
    return lstat(NativeFsPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid();
}
} // namespace

ToolFolder::ToolFolder(const QString& kind) : m_dir(Template(kind)) {}

std::vector<std::string> ToolFolder::TempEnvironment(const QString& folder)
{
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    const std::string path = NativeFsPath(folder);
    return {"TMPDIR=" + path, "TEMP=" + path, "TMP=" + path};
}

int ToolFolder::RemoveStale()
{
    // Earlier versions made them in the shared temporary folder.
    int removed = RemoveStaleIn(QDir::tempPath());
    const QString parent = Parent();
    if (!parent.isEmpty())
        removed += RemoveStaleIn(parent);
    return removed;
}

int ToolFolder::RemoveStaleIn(const QString& parent)
{
    static const QRegularExpression name(QLatin1String(kPrefix) +
                                         QStringLiteral("[a-z]+-(\\d+)-[A-Za-z0-9]{6}$"));
    const QDir temp(parent);
    int removed = 0;
    for (const QString& entry :
         temp.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
    {
        const QRegularExpressionMatch match = name.match(entry);
        const QString path = temp.filePath(entry);
        if (match.hasMatch() && match.capturedStart() == 0 &&
            ProcessGone(match.captured(1).toLongLong()) && OwnFolder(path) &&
            QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}
