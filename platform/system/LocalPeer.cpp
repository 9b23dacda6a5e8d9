#include "LocalPeer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool Fail(QString* error, const QString& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}
} // namespace

QString LocalPeer::PrivateFolder(QString* error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString parent = runtime.isEmpty() ? CacheFolder() : runtime;
    if (parent.isEmpty())
    {
        Fail(error, QStringLiteral("no runtime folder and no home folder for sockets"));
        return {};
    }
    if (runtime.isEmpty())
        QDir().mkpath(parent);
    const QString folder = parent + QStringLiteral("/tessary");
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    {
        Fail(error, folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    return MakePrivate(folder, error) ? folder : QString();
}

QString LocalPeer::CacheFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(cache))
        return QDir::cleanPath(cache);
    const QString home = QDir::homePath();
    // Qt's fallback for a user without a home is the root folder: not ours.
    if (home.isEmpty() || home == QDir::rootPath())
        return {};
    return home + QStringLiteral("/.cache");
}

bool LocalPeer::IsOwnSocketOrFree(const QString& path, QString* error)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || Fail(error, path + QStringLiteral(": ") +
                                                  QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISSOCK(info.st_mode))
        return Fail(error, path + QStringLiteral(" is not a socket"));
    if (info.st_uid != ::geteuid())
        return Fail(error, path + QStringLiteral(" belongs to another user"));
    return true;
}

bool LocalPeer::MakePrivate(const QString& path, QString* error)
{
    return CheckFolder(path, true, error);
}

bool LocalPeer::IsPrivate(const QString& path, QString* error)
{
    return CheckFolder(path, false, error);
}

bool LocalPeer::CheckFolder(const QString& path, bool narrow, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(name.constData(), &info) != 0)
        return Fail(error,
                    path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return Fail(error, path + QStringLiteral(" is not a folder"));
    if (info.st_uid != ::geteuid())
        return Fail(error, path + QStringLiteral(" belongs to another user"));
    if ((info.st_mode & 077) != 0 && (!narrow || ::chmod(name.constData(), 0700) != 0))
        return Fail(error, path + QStringLiteral(" is open to other users"));
    return true;
}

bool LocalPeer::IsSameUser(qintptr socketDescriptor)
{
    struct ucred peer
    {
    };
    socklen_t size = sizeof peer;
    if (socketDescriptor < 0 ||
        ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return size == sizeof peer && peer.uid == ::geteuid();
}
