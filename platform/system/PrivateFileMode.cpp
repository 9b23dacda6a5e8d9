#include "PrivateFileMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr mode_t kOwnerOnly = 0600;
} // namespace

bool PrivateFileMode::ApplyTo(int fd, const std::string& nativeTarget)
{
    struct stat replaced;
    const bool replaces = stat(nativeTarget.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    return fchmod(fd, replaces ? replaced.st_mode & 0777 : kOwnerOnly) == 0;
}

bool PrivateFileMode::Open(QSaveFile& file)
{
    // QSaveFile gives a replacing file the rights of the one it replaces
    // already; a new one would get those of the umask.
    const bool replaces = QFile::exists(file.fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return replaces || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool PrivateFileMode::PrepareSettings(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) &&
        (!QDir().mkpath(folder) ||
         !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        return false;
    // QSettings replaces the file keeping its rights: made private now, it
    // stays private.
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
    if (fd < 0)
        return false;
    struct stat info;
    const bool narrowed = fstat(fd, &info) == 0 &&
                          ((info.st_mode & 077) == 0 || fchmod(fd, info.st_mode & 0700) == 0);
    ::close(fd);
    return narrowed;
}
