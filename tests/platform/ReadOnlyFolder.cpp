/*
 * Sets the file system's immutable flag on a folder for the lifetime of the object. It reads the
 * current flags and writes them back with only that bit changed.
 */
#include "ReadOnlyFolder.h"

#include <QFile>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : m_path(path)
{
    m_active = SetImmutable(true);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // A set that failed leaves nothing to undo, so the destructor does not touch the flags then.
    if (m_active)
        SetImmutable(false);
}

bool ReadOnlyFolder::SetImmutable(bool on)
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok)
    {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
