/*
 * Lets root work in a folder with its owner's rights. BecomeOwnerOf drops the whole process to the
 * owner's account for good, while ForThisThread switches only the calling thread's file-system ids
 * and restores root's when it is destroyed. Both accept a root-owned folder only when group and
 * others cannot write to it, and a process that is not root is left as it is.
 */
#include "FolderOwnerRights.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const uid_t kRoot = 0;

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool StatFolder(const QString& folder, struct stat* info, QString* error)
{
    if (::stat(QFile::encodeName(folder).constData(), info) == 0)
        return true;
    *error = QStringLiteral("%1: %2").arg(folder, SystemError());
    return false;
}

// Root's own folder is safe only while nobody else may change what is in it.
bool OthersMayWrite(const struct stat& info)
{
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

QString OthersMayWriteText(const QString& folder)
{
    return QStringLiteral("%1 belongs to root, but others may write to it").arg(folder);
}
} // namespace

FolderOwnerRights::Outcome FolderOwnerRights::BecomeOwnerOf(const QString& folder, QString* error)
{
    if (::geteuid() != kRoot)
        return Outcome::NotRoot;
    struct stat info;
    if (!StatFolder(folder, &info, error))
        return Outcome::Refused;
    if (info.st_uid == kRoot)
    {
        if (!OthersMayWrite(info))
            return Outcome::OwnerIsRoot;
        *error = OthersMayWriteText(folder);
        return Outcome::Refused;
    }
    const struct passwd* account = ::getpwuid(info.st_uid);
    if (!account)
    {
        *error = QStringLiteral("%1 belongs to user id %2, which has no account")
                     .arg(folder)
                     .arg(info.st_uid);
        return Outcome::Refused;
    }
    const QByteArray name = account->pw_name;
    const QByteArray home = account->pw_dir;
    const gid_t group = account->pw_gid;
    const uid_t user = account->pw_uid;
    // Groups come first, then the group id, then the user id: once the user id is no longer root,
    // initgroups and setresgid would be refused.
    if (::initgroups(name.constData(), group) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(user, user, user) != 0)
    {
        *error =
            QStringLiteral("cannot become %1: %2").arg(QString::fromLocal8Bit(name), SystemError());
        return Outcome::Refused;
    }
    // Checks that the drop held. With all three user ids set to the owner, going back to root must
    // fail, and success means root's rights remained.
    if (::setuid(kRoot) == 0)
    {
        *error = QStringLiteral("root's rights could not be given up");
        return Outcome::Refused;
    }
    ::setenv("HOME", home.constData(), 1);
    ::setenv("USER", name.constData(), 1);
    ::setenv("LOGNAME", name.constData(), 1);
    return Outcome::BecameOwner;
}

FolderOwnerRights::ForThisThread::ForThisThread(const QString& folder)
{
    if (::geteuid() != kRoot)
    {
        // Without root there are no rights to lower, so the folder is worked in with the rights
        // the process already has.
        m_bValid = true;
        return;
    }
    struct stat info;
    QString error;
    if (!StatFolder(folder, &info, &error))
        return;
    if (info.st_uid == kRoot)
    {
        m_bValid = !OthersMayWrite(info);
        return;
    }
    // setfsuid and setfsgid answer with the previous id; asking with an
    // invalid one changes nothing and tells the current.
    m_bChanged = true;
    ::setfsgid(info.st_gid);
    ::setfsuid(info.st_uid);
    // Valid only when both ids read back as the folder's owner and group, because the set calls
    // report no failure directly.
    m_bValid =
        uid_t(::setfsuid(uid_t(-1))) == info.st_uid && gid_t(::setfsgid(gid_t(-1))) == info.st_gid;
}

FolderOwnerRights::ForThisThread::~ForThisThread()
{
    if (!m_bChanged)
        return;
    ::setfsuid(kRoot);
    ::setfsgid(kRoot);
}
