/*
 * Tells by stat whether a program and its folder can be changed only by this user or root.
 */
#include "TrustedProgram.h"

#include "NativePath.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool TrustedProgram::OnlyOursToChange(const QString& path)
{
    struct stat info;
    // A path that stat cannot read counts as not ours.
    return stat(NativeFsPath(path).c_str(), &info) == 0 &&
           (info.st_uid == getuid() || info.st_uid == 0) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool TrustedProgram::IsTrusted(const QString& path)
{
    return OnlyOursToChange(path) && OnlyOursToChange(QFileInfo(path).path());
}
