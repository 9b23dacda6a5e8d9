#include "LocalPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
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
    const QString folder = QDir::cleanPath(parent) + QStringLiteral("/tessary");
    // Nothing is made where another user could have put it; looked at again
    // once it is all there.
    if (!CheckParents(folder, error))
        return {};
    if (runtime.isEmpty())
        QDir().mkpath(parent);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    {
        Fail(error, folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    return CheckParents(folder, error) && MakePrivate(folder, error) ? folder : QString();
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

bool LocalPeer::CheckParents(const QString& folder, QString* error)
{
    const QString parent = ParentOf(QDir::cleanPath(folder));
    QString why = UnsafeOnTheWayUp(parent);
    // A link on the way counts with the folders it leads to.
    const QString real =
        why.isEmpty() ? QFileInfo(ExistingAncestor(parent)).canonicalFilePath() : QString();
    if (!real.isEmpty())
        why = UnsafeOnTheWayUp(real);
    return why.isEmpty() || Fail(error, why);
}

QString LocalPeer::UnsafeOnTheWayUp(const QString& start)
{
    for (QString dir = start;; dir = ParentOf(dir))
    {
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(dir).constData(), &info) != 0)
        {
            // Made later, as the user's.
            if (errno == ENOENT && dir != QDir::rootPath())
                continue;
            return dir + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        const bool ours = info.st_uid == ::geteuid();
        if (!ours && info.st_uid != 0)
            return dir + (S_ISLNK(info.st_mode) ? QStringLiteral(" is a link of another user's")
                                                : QStringLiteral(" belongs to another user"));
        if (S_ISLNK(info.st_mode))
            continue;
        if (!S_ISDIR(info.st_mode))
            return dir + QStringLiteral(" is not a folder");
        // In a sticky folder (such as /tmp) others may add their own entries
        // but never move or remove one of the user's or root's, which the
        // folder below was checked to be.
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        if (!sticky && ((info.st_mode & S_IWOTH) != 0 ||
                        ((info.st_mode & S_IWGRP) != 0 && !IsOwnGroup(info.st_gid))))
            return dir + QStringLiteral(" is open to other users");
        // A folder of the user's own inside one others may write to can be
        // moved away whole: every folder up to the top counts.
        if (dir == QDir::rootPath())
            return {};
    }
}

QString LocalPeer::ParentOf(const QString& path)
{
    return QFileInfo(path).path();
}

QString LocalPeer::ExistingAncestor(const QString& path)
{
    QString dir = path;
    struct stat info
    {
    };
    while (::lstat(QFile::encodeName(dir).constData(), &info) != 0 && dir != QDir::rootPath())
        dir = ParentOf(dir);
    return dir;
}

bool LocalPeer::IsOwnGroup(gid_t group)
{
    // A group made for the user alone (Debian's default), which a folder may
    // be open to: it bears the user's name and has no further members.
    if (group != ::getegid())
        return false;
    char buffer[4096];
    struct passwd user
    {
    };
    struct group entry
    {
    };
    struct passwd* userFound = nullptr;
    struct group* groupFound = nullptr;
    return ::getpwuid_r(::geteuid(), &user, buffer, sizeof buffer / 2, &userFound) == 0 &&
           userFound != nullptr &&
           ::getgrgid_r(group, &entry, buffer + sizeof buffer / 2, sizeof buffer / 2,
                        &groupFound) == 0 &&
           groupFound != nullptr && std::strcmp(user.pw_name, entry.gr_name) == 0 &&
           (entry.gr_mem == nullptr || entry.gr_mem[0] == nullptr);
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
