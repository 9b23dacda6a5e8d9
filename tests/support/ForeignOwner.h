#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <pwd.h>
#include <unistd.h>

// For tests of what a program run by root does in a folder that belongs to an
// ordinary user: such a user ("nobody"), and handing a folder over to it.
struct ForeignOwner
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString home;

    // False where the test cannot run: not root, or no such user.
    bool Find()
    {
        const struct passwd* account = ::getpwnam("nobody");
        if (::geteuid() != 0 || !account || account->pw_uid == 0)
            return false;
        uid = account->pw_uid;
        gid = account->pw_gid;
        home = QFile::decodeName(account->pw_dir);
        return true;
    }

    // Gives the folder and everything below it to the user; links themselves
    // are handed over, not what they point at.
    bool TakeOver(const QString& folder) const
    {
        bool ok = ::lchown(QFile::encodeName(folder).constData(), uid, gid) == 0;
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
        return ok;
    }
};
