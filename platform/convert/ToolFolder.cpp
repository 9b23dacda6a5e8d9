#include "ToolFolder.h"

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

ToolFolder::ToolFolder(const QString& kind)
    : m_dir(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kPrefix) + kind +
            QStringLiteral("-%1-XXXXXX").arg(getpid()))
{
}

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
    static const QRegularExpression name(QLatin1String(kPrefix) +
                                         QStringLiteral("[a-z]+-(\\d+)-[A-Za-z0-9]{6}$"));
    const QDir temp(QDir::tempPath());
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
