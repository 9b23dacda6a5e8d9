#pragma once

#include <QString>
#include <sys/types.h>

// A program run by root that works in a folder another user owns (the program
// folder, which the fax client needs writable) does that work with the
// owner's rights. With root's rights a link the user leaves there (a library
// pointing at /etc/passwd) would make root write where the user may not, and
// a program started from there would run as root.
class FolderOwnerRights
{
public:
    enum class Outcome
    {
        NotRoot,     // nothing to do: the process has no root rights
        BecameOwner, // the process now runs as the folder's owner, for good
        OwnerIsRoot, // the folder is root's alone: the process stays root
        Refused,     // no safe way on: see the error text
    };

    // When the process runs as root and the folder belongs to another user,
    // the whole process becomes that user for good: the account's groups,
    // group and user, and HOME, USER and LOGNAME from the account. A folder
    // of root that others may write to is refused, as is an owner without an
    // account. Call it before other threads start.
    static Outcome BecomeOwnerOf(const QString& folder, QString* error);

    // While it lives, the calling thread alone touches files with the rights
    // of the folder's owner (Linux file-system ids); other threads keep root's.
    class ForThisThread
    {
    public:
        explicit ForThisThread(const QString& folder);
        ~ForThisThread();
        ForThisThread(const ForThisThread&) = delete;
        ForThisThread& operator=(const ForThisThread&) = delete;

        // False when the rights could not be taken (or the folder is root's
        // and others may write to it): do nothing in the folder then.
        bool IsValid() const { return m_bValid; }

    private:
        bool m_bValid = false;
        bool m_bChanged = false;
    };
};
