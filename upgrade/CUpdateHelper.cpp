#include "CUpdateHelper.h"

#include "CUpdateConfig.h"
#include "Constants.h"
#include "FileInstall.h"
#include "GbkCodec.h"
#include "ProgramRunner.h"
#include "SuitePrograms.h"

#include <algorithm>

CUpdateHelper::CUpdateHelper(const std::string& appDir) : m_strAppDir(appDir) {}

void CUpdateHelper::Run(bool restartClient)
{
    const std::string client = m_strAppDir + FILE_CLIENT_PROGRAM;
    CUpdateConfig::UnlockFile(client, FILE_CLIENT_PROGRAM);
    InstallPendingFiles();
    if (restartClient)
        StartClient();
}

void CUpdateHelper::InstallPendingFiles()
{
    CUpdateConfig config(m_strAppDir + FILE_UPDATE_CONFIG, m_strAppDir + FILE_MODULE_VER,
                         m_strAppDir);
    UpgradeModuleList pending = config.GetPendingModules();
    if (pending.empty())
        return;
    // The list saved after each file; a file whose source is missing leaves
    // it, so that later saves do not record it as downloaded again.
    std::vector<StuUpgradeFile>& record = pending.front().files;
    const std::vector<StuUpgradeFile> files = record;
    for (const StuUpgradeFile& file : files)
    {
        // The helper never replaces itself: the downloader installs it.
        if (file.name == FILE_UPDATE_HELPER)
            continue;
        const std::string target = m_strAppDir + file.dir + file.name;
        if (!CUpdateConfig::UnlockFile(target, file.name))
            continue;
        const auto recorded =
            std::find_if(record.begin(), record.end(),
                         [&](const StuUpgradeFile& f) { return f.name == file.name; });
        switch (InstallWaitingFile(m_strAppDir, file))
        {
        case InstallResult::Ok:
            recorded->installed = true;
            config.SaveModuleVer(pending);
            break;
        case InstallResult::SourceMissing:
        case InstallResult::Unproven:
        {
            // Only this file goes back to the downloader, to be fetched and
            // proven again; the others keep their record, installed ones as
            // installed.
            StuUpgradeModule missing = pending.front();
            missing.downloaded = false;
            missing.files = {file};
            missing.files.front().sha256.clear();
            record.erase(recorded);
            config.SaveModuleVer({missing});
            break;
        }
        case InstallResult::Failed:
            break;
        }
    }
}

void CUpdateHelper::StartClient()
{
    const std::string client = m_strAppDir + FILE_CLIENT_PROGRAM;
    if (!CUpdateConfig::UnlockFile(client, FILE_CLIENT_PROGRAM))
        return;
    ProgramRunner::StartDetached(GbkCodec::PathFromGbk(client), QStringList(),
                                 GbkCodec::PathFromGbk(m_strAppDir));
}
