#pragma once

#include <string>

enum class InstallResult
{
    Ok,
    SourceMissing,
    Failed,
};

// Puts a copy of source at target, replacing what is there. The copy is
// written beside the target and renamed over it, so a program that still runs
// from the old file keeps it, and a failure leaves the old file whole. The
// new file takes the permissions of the one it replaces (a program stays
// executable), or the source's when there was none. Paths are GBK.
InstallResult InstallFile(const std::string& source, const std::string& target);
