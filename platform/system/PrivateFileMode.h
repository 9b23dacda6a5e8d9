#pragma once

#include <string>

class QSaveFile;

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
};
