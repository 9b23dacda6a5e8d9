#pragma once

#include <string>

class QSaveFile;
class QString;

// The rights of a file the suite writes with the user's faxes in it (fax
// images, stamps): a new file is the owner's alone (0600) from the moment it
// exists; a file written over another keeps the rights of the one it
// replaces, which the user may have chosen.
class PrivateFileMode
{
public:
    // For a temporary file (fd) renamed over nativeTarget once complete.
    // False when the rights could not be set.
    static bool ApplyTo(int fd, const std::string& nativeTarget);
    // Opens the save file for writing with those rights; false when either
    // fails (the save file is then not to be committed).
    static bool Open(QSaveFile& file);
    // Readies a settings file of ours at path (a file-system path) before
    // QSettings writes it, which would make a new one with the umask's
    // rights: its folder, when made, and the file are the owner's alone;
    // one that others may read already is narrowed. False when the file
    // cannot be made or narrowed.
    static bool PrepareSettings(const QString& path);
};
