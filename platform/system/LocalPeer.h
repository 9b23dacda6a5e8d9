#pragma once

#include <QString>
#include <QtGlobal>
#include <sys/types.h>

// What keeps a local socket to the user who made it: a folder of the user's
// alone (mode 0700) to hold it, and the other end's user id read from the
// kernel (SO_PEERCRED), so another local user can neither reach the socket
// nor pose as its server.
class LocalPeer
{
public:
    // The user's private folder for sockets, made (mode 0700) when missing:
    // "tessary" in $XDG_RUNTIME_DIR, or, without one, in the user's own XDG
    // cache folder ($XDG_CACHE_HOME, else ~/.cache): never a name another
    // user could take first in a shared folder such as /tmp. Empty, with
    // the reason in error (naming the folder), when the folder is not a real
    // folder of this user (a link, another user's, ...) or a folder above it
    // lets another user put it elsewhere (CheckParents).
    static QString PrivateFolder(QString* error = nullptr);

    // Whether the folders above folder, every one up to the root, leave no
    // other user a way to put it elsewhere: each is the user's or root's, no
    // link of another user's, and closed to others (a group made for the
    // user alone aside) unless sticky, like /tmp, where others cannot move
    // what is not theirs; a link on the way counts with the folders it
    // leads to. Folders not made yet are skipped. False with the reason,
    // naming the folder, in error.
    static bool CheckParents(const QString& folder, QString* error = nullptr);

    // True when path is a folder (not a link) owned by this user that no one
    // else may enter; a folder of the user's that others may enter is
    // narrowed to 0700 first.
    static bool MakePrivate(const QString& path, QString* error = nullptr);
    // The same check, leaving the folder as it is.
    static bool IsPrivate(const QString& path, QString* error = nullptr);

    // True when nothing is at path, or a socket of this user is; a socket
    // or file of another user's is refused with the reason, never removed
    // or connected to.
    static bool IsOwnSocketOrFree(const QString& path, QString* error = nullptr);

    // True when the process at the other end of the connected local socket
    // runs as this user.
    static bool IsSameUser(qintptr socketDescriptor);

private:
    // The user's XDG cache folder; empty for a user without a home.
    static QString CacheFolder();
    // Why the folders from start up make it unsafe; empty when none does.
    static QString UnsafeOnTheWayUp(const QString& start);
    static QString ParentOf(const QString& path);
    // path, or the nearest folder above it that is there.
    static QString ExistingAncestor(const QString& path);
    static bool IsOwnGroup(gid_t group);
    static bool CheckFolder(const QString& path, bool narrow, QString* error);
};
