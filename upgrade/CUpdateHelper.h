#pragma once

#include <string>

// The work of Swapwell: stops the fax client, puts the files that the
// downloader left waiting in "Update/" into place, records each one in
// "ModuleVer.cfg" as soon as it is in place, and starts the client again.
class CUpdateHelper
{
public:
    // appDir: the program folder, GBK, ending with '/'.
    explicit CUpdateHelper(const std::string& appDir);

    // restartClient false: the files are installed, the client is left stopped.
    void Run(bool restartClient = true);

private:
    void InstallPendingFiles();
    void StartClient();

    std::string m_strAppDir;
};
