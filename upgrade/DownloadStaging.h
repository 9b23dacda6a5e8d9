#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The private folder inside "Update/" where the downloader's downloads, and
// the files it unpacks from them, wait until they are proven. The update
// helper never looks into it: a file reaches "Update/", where it installs
// from, only once proven, by a rename on the same file system, so a download
// cut short (the server stalls, the window is closed, the downloader is
// killed) never lies where the helper takes files from. A run that was cut
// short leaves at most this folder behind; the next run empties it first.
// Paths are GBK, as the upgrade description's names.
class DownloadStaging
{
public:
    // Empties the folder of an earlier run and makes it anew, readable by
    // the user alone. Only one downloader works in a program folder at a
    // time (Renovar's lock).
    explicit DownloadStaging(const std::string& appDir);
    // Removes the folder with whatever still waits in it.
    ~DownloadStaging();

    DownloadStaging(const DownloadStaging&) = delete;
    DownloadStaging& operator=(const DownloadStaging&) = delete;

    // Where the download of the module of that name is written.
    std::string DownloadPath(const std::string& moduleName) const;
    // The folder the archive of the module at that place in the list is
    // unpacked into, each archive into one of its own.
    std::string UnpackFolder(size_t module) const;

    // Moves the proven file at staged to "Update/" under name, replacing
    // what waits there. Its SHA-256 (hex), or empty when it was not moved.
    QByteArray Publish(const std::string& staged, const std::string& name) const;

private:
    std::string m_strUpdateDir;
    std::string m_strFolder;
};
