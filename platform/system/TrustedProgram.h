#pragma once

#include <QString>

// Whether a helper program (or script) we are about to run is ours to run:
// only this user or root can change it or the folder it lies in, so running
// it runs nobody else's code.
class TrustedProgram
{
public:
    // The file or folder at path is owned by this user or root, and neither
    // its group nor others may write to it.
    static bool OnlyOursToChange(const QString& path);
    // The program at path and its folder are only ours to change.
    static bool IsTrusted(const QString& path);
};
