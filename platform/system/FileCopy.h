#pragma once

#include <QString>

// Copies a file over another without ever leaving a half-written target: the
// copy is written beside the target and renamed over it once complete, so a
// failure leaves the old file whole, and a program still running from the old
// file keeps it.
class FileCopy
{
public:
    enum class Result
    {
        Ok,
        SourceMissing,
        Failed,
    };

    // The permissions the copy gets.
    enum class Permissions
    {
        Usual,         // those of the file it replaces; a new file the usual ones
        SourceWhenNew, // those of the file it replaces; a new file the source's
        Source,        // the source's, whether the file is new or replaced
        Private,       // those of the file it replaces; a new file the owner's alone
    };

    static Result Replace(const QString& from, const QString& to,
                          Permissions permissions = Permissions::Usual);
};
