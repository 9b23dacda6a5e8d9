#include "PrivateFileMode.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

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
