#pragma once

#include <string>

struct StuUpgradeFile;

// What became of a file waiting in "Update/".
enum class InstallResult
{
    Ok,
    SourceMissing, // nothing waits under its name
    Unproven,      // what waits is not the file proven at download: removed
    Failed,
};

// Puts the file that waits in the program folder's "Update/" into its folder
// below the program folder (appDir, GBK, ending with '/'), making that folder
// when it is missing, and removes it from "Update/". Only the bytes proven
// when the release was downloaded are installed: a waiting file whose
// SHA-256 is not the one recorded for it (file.sha256: a download cut short
// there by an older downloader, a file put there by hand) is removed
// instead, never installed.
//
// The copy is written beside the target and renamed over it, so a program
// that still runs from the old file keeps it, and a failure leaves the old
// file whole. The new file takes the permissions of the one it replaces (a
// program stays executable), or the source's when there was none.
InstallResult InstallWaitingFile(const std::string& appDir, const StuUpgradeFile& file);
