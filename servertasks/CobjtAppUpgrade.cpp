#include "CobjtAppUpgrade.h"

#include "AppDir.h"
#include "CObjConfig.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "Constants.h"
#include "FileUtil.h"
#include "IUpgradeDescription.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "VersionCompare.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <memory>

namespace
{
// A description kept in the program folder under this name is used in
// place of the server's, to try upgrades locally.
const char* const kLocalDescription = "update.ini";
// The installed-module list the upgrade programs keep in the program folder.
const char* const kModuleList = "ModuleVer.cfg";
constexpr size_t kMaxVersionBytes = 999;

enum UpdateResult
{
    UPDATE_NOTHING = 1,
    UPDATE_NEW_CLIENT = 2,
    UPDATE_MODULES = 3,
};

// The event for a description, or 0 for a compare mode without meaning.
int UpdateResultOf(const IUpgradeDescription& description)
{
    if (!description.HasModulesToInstall())
        return UPDATE_NOTHING;
    const bool newer = CompareVersions(description.GetGlobalVer(), VER_CLIENT) > 0;
    switch (description.GetCompareMode())
    {
    case 1:
        return newer ? UPDATE_NEW_CLIENT : UPDATE_NOTHING;
    case 2:
        return UPDATE_MODULES;
    case 3:
        return newer ? UPDATE_NEW_CLIENT : UPDATE_MODULES;
    default:
        return 0;
    }
}
} // namespace

CobjtAppUpgrade::CobjtAppUpgrade() : CInterfaceTask(TASK_APP_UPGRADE) {}

void CobjtAppUpgrade::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
        Start();
    else if (kind == TASK_CALL_MESSAGE)
        OnUpgradeInfo(static_cast<const uint8_t*>(data), length);
}

void CobjtAppUpgrade::Start()
{
    m_strCfgFile = GetDataDir() + FILE_UPDATE_CONFIG;
    m_strReceived.clear();
    LINE_MSG_Auth_Upgrade_Info request;
    SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), request);
    SetText(Vexo_Line_Set_Version, CutGbkText(m_strVersion, kMaxVersionBytes), &request.version);
    SendRequest(Host(), request);
}

void CobjtAppUpgrade::OnUpgradeInfo(const uint8_t* message, int length)
{
    LINE_MSG_Auth_Upgrade_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("获取升级信息解包错误"));
        EndTask();
        return;
    }
    const int result = ack.result.result_code;
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        WriteLog(1, LocalText("获取升级信息异常:%d"), result);
        EndTask();
        return;
    }
    m_strReceived += ack.upgrade_info.data;
    // Results 201 to 206 carry a part of the description; more follows.
    if (result != LINE_RESULT_OK)
        return;
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    SaveDescription();
    CheckUpgrade();
    EndTask();
}

void CobjtAppUpgrade::SaveDescription()
{
    const std::string local = GetDataDir() + kLocalDescription;
    std::string text = m_strReceived;
    if (FileExists(local))
    {
        DebugTrace("%s", LocalText("使用本地配置文件测试升级模块"));
        ReadWholeFile(text, local);
    }
    if (!WriteWholeFile(m_strCfgFile, text, int(text.size())))
        WriteLog(1, "%s", LocalText("升级信息写入失败"));
}

void CobjtAppUpgrade::CheckUpgrade()
{
    // The description lives with the user's data; the modules it names are
    // files of the program folder.
    const std::string dataDir = GetDataDir();
    std::unique_ptr<IUpgradeDescription> description =
        ReadUpgradeDescription(dataDir + FILE_UPDATE_CONFIG, dataDir + kModuleList, GetAppDir());
    if (!description)
        return;
    if (description->HasMaxFSend())
        Host().GetConfig()->SetInt(CONFIG_MAX_FAX_NUMBERS, description->GetMaxFSend());
    const int result = UpdateResultOf(*description);
    if (result == 0)
        return;
    XUpdateEvent event(result);
    Host().Notify(&event);
}
