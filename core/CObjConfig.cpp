/*
 * Holds the client's settings in one instance that registers itself in s_pInstance and loads when
 * it is constructed. The item tables below drive both Load and Save, since each entry binds an
 * item number to its attribute key and to how its text is parsed. Save reloads the file before
 * writing, which keeps the saved accounts: User elements under Config.UserLogin, newest first, at
 * most 15. Every read or write of Config.xml holds the settings-file mutex, and per-user values go
 * straight through to the current user's user.xml.
 */
#include "CObjConfig.h"

#include "AppDir.h"
#include "CObjCurrentUser.h"
#include "CXmlSettingsFile.h"
#include "Constants.h"
#include "LocalText.h"
#include "UserHost.h"

#include <cstdlib>

namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

const std::string kConfigRoot = "Config";
const std::string kUserLoginPath = "Config.UserLogin";
const std::string kSystemPath = "Config.System";
const std::string kNetWorkPath = "Config.NetWork";
const std::string kUserDataPath = "Root.UserData";
const std::string kUserElem = "User";
// CollectSavedUsers and DropSavedUser both count against this limit, so a 16th User element and
// any later ones get trimmed.
const size_t kMaxSavedUsers = 15;

enum class ItemKind
{
    Int,  // decimal
    Flag, // "1" is true, any other text false
    Text,
};

// One table entry adds an item to both reading and writing; an item left out of the tables lives
// only in memory.
struct FileItem
{
    int id;
    const char* key;
    ItemKind kind;
};

// The items of "Config.System", in the order they are written.
const FileItem kSystemItems[] = {
    {CONFIG_CHECK_TIME, "CheckTime", ItemKind::Int},
    {CONFIG_RECV_MODEM_FAX, "RecvModemFax", ItemKind::Flag},
    {CONFIG_IS_AUTO_RECV, "IsAutoRecv", ItemKind::Flag},
    {CONFIG_RING_NUMBER, "RingNumber", ItemKind::Int},
    {CONFIG_AUTO_UPDATE, "AutoUpdate", ItemKind::Text},
    {CONFIG_USB_COM, "UsbCom", ItemKind::Text},
    {CONFIG_AUTO_RUN, "AutoRun", ItemKind::Flag},
    {CONFIG_SEC_SEND, "SecSend", ItemKind::Int},
    {CONFIG_SEC_RECV, "SecRecv", ItemKind::Int},
    {CONFIG_SKINS, "skins", ItemKind::Text},
    {CONFIG_ATTA_SERVER_CONVERT, "attaServerConvert", ItemKind::Flag},
    {CONFIG_MODEM_REDIALS, "ModemRedials", ItemKind::Int},
    {CONFIG_MODEM_REDIAL_GAP, "ModemRedialGap", ItemKind::Int},
    {CONFIG_READ_PAGE_TEXT, "ReadPageText", ItemKind::Flag},
};

// The items of "Config.UserLogin".
const FileItem kUserLoginItems[] = {
    {CONFIG_AUTO_LOGIN, "AutoLogin", ItemKind::Int},
    {CONFIG_SAVE_PASS, "SavePass", ItemKind::Int},
};

// Items older files do not have: absent, they keep the default the code asks with.
bool IsNewerItem(int id)
{
    // Load erases such an item when its attribute is empty, and Save skips it while it is unset,
    // so GetInt then returns the caller's default rather than the 0 that an empty text would parse
    // to.
    return id == CONFIG_MODEM_REDIALS || id == CONFIG_MODEM_REDIAL_GAP ||
           id == CONFIG_READ_PAGE_TEXT;
}

// A modem that answered at once would never let the caller hear it ring.
const int kDefaultRingNumber = 2;

// Maps a sync-anchor kind to its attribute name under Root.UserData; any kind other than 0, 1 or 2
// gives null, and GetSyncAnchor answers that with 0.
const char* AnchorName(int kind)
{
    switch (kind)
    {
    case 0:
        return "RecvSync";
    case 1:
        return "SendSync";
    case 2:
        return "MarketSync";
    default:
        return nullptr;
    }
}
} // namespace

// Set by the constructor and cleared by the destructor, so the static getters return defaults
// before the first Instance call and after Release.
CObjConfig* CObjConfig::s_pInstance = nullptr;

CObjConfig* GetConfig()
{
    return CObjConfig::Instance();
}

CObjConfig* CObjConfig::Instance()
{
    // The constructor stores itself in s_pInstance, so the pointer that new returns needs no
    // keeping here.
    if (!s_pInstance)
        new CObjConfig(); // registers itself before it loads
    return s_pInstance;
}

void CObjConfig::Release()
{
    // The destructor saves and clears s_pInstance; when no instance exists, this deletes null and
    // does nothing.
    delete s_pInstance;
}

CObjConfig::CObjConfig()
{
    s_pInstance = this;
    Load();
}

CObjConfig::~CObjConfig()
{
    // Saved while still registered: Save reads through the static getters.
    Save();
    s_pInstance = nullptr;
}

std::string CObjConfig::ConfigPath()
{
    return GetSettingsDir() + FILE_CONFIG;
}

std::string CObjConfig::UserFilePath()
{
    IUserHost* host = GetUserHost();
    CObjCurrentUser* user = host ? host->GetCurrentUser() : nullptr;
    const std::string userDir = user ? user->GetUserDir() : std::string();
    // Empty when there is no host, no current user or no user folder; SetUserValue and
    // GetUserValue then touch no file.
    return userDir.empty() ? std::string() : userDir + FILE_USER_CONFIG;
}

bool CObjConfig::SaveConfigDoc(CXmlDoc& doc)
{
    // The file holds the saved accounts' password digests.
    return doc.XmlSaveFile(ConfigPath(), CMarkup::FileAccess::OwnerOnly);
}

void CObjConfig::Load()
{
    Lock lock(CXmlSettingsFile::Mutex());
    CXmlDoc doc;
    // Passing m_strSetAside lets the name a damaged file was moved to reach TakeSetAsideNotice;
    // the size cap makes a larger file count as one that does not load.
    const auto state =
        CXmlSettingsFile::Load(doc, ConfigPath(), kConfigRoot, &m_strSetAside, kMaxConfigBytes);
    if (state == CXmlSettingsFile::LoadResult::Loaded)
    {
        auto readItems = [&](const std::string& path, const auto& items)
        {
            if (!doc.XmlFindPath(path))
                return;
            for (const FileItem& item : items)
            {
                const std::string text = doc.GetAttrib(item.key);
                if (text.empty() && IsNewerItem(item.id))
                {
                    m_mapInts.erase(item.id); // a file from before it: its default holds
                    continue;
                }
                if (item.kind == ItemKind::Text)
                    SetString(item.id, text);
                else if (item.kind == ItemKind::Flag)
                    SetInt(item.id, text == "1" ? 1 : 0);
                else
                    SetInt(item.id, std::atoi(text.c_str()));
            }
        };
        readItems(kSystemPath, kSystemItems);
        readItems(kUserLoginPath, kUserLoginItems);
        const auto ring = m_mapInts.find(CONFIG_RING_NUMBER);
        // A RingNumber of 0 becomes 2; an empty or missing attribute also reads as 0 through atoi,
        // so it gets 2 as well.
        if (ring != m_mapInts.end() && ring->second == 0)
            ring->second = kDefaultRingNumber;
    }
    else
    {
        // A file that did not load gets its three empty sections, while the items in memory keep
        // whatever they already held.
        doc.XmlCreatePath(kUserLoginPath);
        doc.XmlCreatePath(kSystemPath);
        doc.XmlCreatePath(kNetWorkPath);
    }
    // Only a Blocked load leaves the file unwritten; every other state writes the document back,
    // owner-only.
    if (state != CXmlSettingsFile::LoadResult::Blocked)
        SaveConfigDoc(doc);
}

std::string CObjConfig::TakeSetAsideNotice()
{
    std::string name;
    // Swapping empties m_strSetAside, so a second call returns the empty text and the notice is
    // given only once.
    name.swap(m_strSetAside);
    return name;
}

std::string CObjConfig::SetAsideNotice(const std::string& setAside)
{
    return LocalText("设置文件 ") + ConfigPath() + LocalText(" 已损坏,无法读取。它已原样保存为 ") +
           setAside + LocalText(",保存的登录账户和设置已恢复为默认,请重新登录。");
}

bool CObjConfig::Save()
{
    Lock lock(CXmlSettingsFile::Mutex());
    CXmlDoc doc;
    // Read first, so the saved accounts and anything else in the file stay.
    if (CXmlSettingsFile::Load(doc, ConfigPath(), kConfigRoot, nullptr, kMaxConfigBytes) ==
        CXmlSettingsFile::LoadResult::Blocked)
        return false;
    // Ensuring all three sections means a missing file still gains UserLogin and NetWork;
    // writeItems then creates and stands on each path it fills.
    doc.XmlCreatePath(kUserLoginPath);
    doc.XmlCreatePath(kSystemPath);
    doc.XmlCreatePath(kNetWorkPath);
    auto writeItems = [&](const std::string& path, const auto& items)
    {
        doc.XmlCreatePath(path);
        for (const FileItem& item : items)
        {
            if (IsNewerItem(item.id) && m_mapInts.count(item.id) == 0)
                continue; // never set: the default stays the code's
            if (item.kind == ItemKind::Text)
                doc.SetAttrib(item.key, GetString(item.id, std::string()));
            else
                doc.SetAttrib(item.key, GetInt(item.id, 0));
        }
    };
    writeItems(kSystemPath, kSystemItems);
    writeItems(kUserLoginPath, kUserLoginItems);
    return SaveConfigDoc(doc);
}

int CObjConfig::GetInt(int id, int def)
{
    if (!s_pInstance)
        return def;
    const auto it = s_pInstance->m_mapInts.find(id);
    return it == s_pInstance->m_mapInts.end() ? def : it->second;
}

std::string CObjConfig::GetString(int id, const std::string& def)
{
    if (!s_pInstance)
        return std::string();
    const auto it = s_pInstance->m_mapStrings.find(id);
    return it == s_pInstance->m_mapStrings.end() ? def : it->second;
}

// Changes memory only and returns true; nothing reaches the file until Save.
bool CObjConfig::SetInt(int id, int value)
{
    m_mapInts[id] = value;
    return true;
}

bool CObjConfig::SetString(int id, const std::string& value)
{
    m_mapStrings[id] = value;
    return true;
}

bool CObjConfig::SetParam(const std::string& name, const std::string& value)
{
    m_mapParams[name] = value;
    return true;
}

std::string CObjConfig::GetParam(const std::string& name, const std::string& def)
{
    if (!s_pInstance)
        return std::string();
    const auto it = s_pInstance->m_mapParams.find(name);
    return it == s_pInstance->m_mapParams.end() ? def : it->second;
}

bool CObjConfig::LoadServerParams(const std::string& path)
{
    CXmlDoc doc;
    if (!doc.XmlLoadFile(path))
        return false;
    // Parameters are cleared only after the file loads, so a failed load keeps the old ones; a
    // file without Root.Parameter leaves none and still returns true.
    m_mapParams.clear();
    if (doc.XmlFindPath("Root.Parameter"))
        while (doc.FindChildElem())
            m_mapParams[doc.GetChildTagName()] = doc.GetChildData();
    return true;
}

bool CObjConfig::LoadUserLogin(CXmlDoc& doc)
{
    // A missing or set-aside file still counts as usable, since only Blocked fails; XmlCreatePath
    // then leaves the document standing on UserLogin, making it when absent.
    return CXmlSettingsFile::Load(doc, ConfigPath(), kConfigRoot, nullptr, kMaxConfigBytes) !=
               CXmlSettingsFile::LoadResult::Blocked &&
           doc.XmlCreatePath(kUserLoginPath);
}

void CObjConfig::DropSavedUser(CXmlDoc& doc, const std::string& name)
{
    // With 17 entries and no match, entries 1 to 15 stay and 16 and 17 are removed; a match at
    // position 3 removes only that entry and stops, leaving any later extras for the next
    // GetSavedUsers.
    size_t kept = 0;
    while (doc.FindChildElem(kUserElem))
    {
        if (doc.GetChildAttrib("Name") == name)
        {
            doc.RemoveChildElem();
            return;
        }
        if (kept < kMaxSavedUsers)
            ++kept;
        else
            doc.RemoveChildElem();
    }
}

std::vector<StuLoginUser> CObjConfig::CollectSavedUsers(CXmlDoc& doc, bool* trimmed)
{
    std::vector<StuLoginUser> users;
    // Without a UserLogin section there are no accounts, and the document is left unchanged.
    if (!doc.XmlFindPath(kUserLoginPath))
        return users;
    while (doc.FindChildElem(kUserElem))
    {
        if (users.size() < kMaxSavedUsers)
        {
            users.push_back({doc.GetChildAttrib("Name"), doc.GetChildAttrib("Pass")});
            continue;
        }
        // Without trimmed, the walk stops at the limit and leaves the document untouched, so
        // ReadSavedUsers only reads.
        if (trimmed == nullptr)
            break;
        doc.RemoveChildElem();
        *trimmed = true;
    }
    return users;
}

std::vector<StuLoginUser> CObjConfig::GetSavedUsers()
{
    Lock lock(CXmlSettingsFile::Mutex());
    CXmlDoc doc;
    // Only a Loaded file gives accounts; a missing, set-aside or blocked one gives none.
    if (CXmlSettingsFile::Load(doc, ConfigPath(), kConfigRoot, nullptr, kMaxConfigBytes) !=
        CXmlSettingsFile::LoadResult::Loaded)
        return {};
    bool trimmed = false;
    const std::vector<StuLoginUser> users = CollectSavedUsers(doc, &trimmed);
    // Read at every key the login dialog's name field takes: written back
    // only when users past the limit were dropped.
    if (trimmed)
        SaveConfigDoc(doc);
    return users;
}

std::vector<StuLoginUser> CObjConfig::ReadSavedUsers(std::string* setAsideAs)
{
    Lock lock(CXmlSettingsFile::Mutex());
    CXmlDoc doc;
    if (CXmlSettingsFile::Load(doc, ConfigPath(), kConfigRoot, setAsideAs, kMaxConfigBytes) !=
        CXmlSettingsFile::LoadResult::Loaded)
        return {};
    return CollectSavedUsers(doc, nullptr);
}

void CObjConfig::SaveLoginUser(const std::string& name, const std::string& pass)
{
    Lock lock(CXmlSettingsFile::Mutex());
    CXmlDoc doc;
    if (!LoadUserLogin(doc))
        return;
    DropSavedUser(doc, name);
    // After the walk, resetting the child position makes the insertion land before the first
    // child, so this account becomes the newest entry.
    doc.ResetChildPos();
    doc.InsertChildElem(kUserElem);
    doc.SetChildAttrib("Name", name);
    doc.SetChildAttrib("Pass", pass);
    SaveConfigDoc(doc);
}

void CObjConfig::RemoveSavedUser(const std::string& name)
{
    Lock lock(CXmlSettingsFile::Mutex());
    CXmlDoc doc;
    if (!LoadUserLogin(doc))
        return;
    DropSavedUser(doc, name);
    SaveConfigDoc(doc);
}

void CObjConfig::SetSyncAnchor(int kind, int value)
{
    const char* name = AnchorName(kind);
    // An unknown kind stores nothing but still makes the element, as it always has.
    SetUserValue(kUserDataPath, name ? name : std::string(), std::to_string(value));
}

int CObjConfig::GetSyncAnchor(int kind)
{
    const char* name = AnchorName(kind);
    if (!name)
        return 0;
    // An empty attribute, a missing file or the lack of a user folder all read as 0.
    const std::string text = GetUserValue(kUserDataPath, name);
    return text.empty() ? 0 : std::atoi(text.c_str());
}

bool CObjConfig::SetUserValue(const std::string& path, const std::string& name,
                              const std::string& value)
{
    const std::string file = UserFilePath();
    // The user's own settings: private like everything in the user folder.
    return !file.empty() &&
           CXmlSettingsFile::WriteAttrib(file, path, name, value, CMarkup::FileAccess::OwnerOnly);
}

std::string CObjConfig::GetUserValue(const std::string& path, const std::string& name)
{
    const std::string file = UserFilePath();
    // Stays empty when ReadAttrib finds nothing, so a missing attribute and an empty one look the
    // same to the caller.
    std::string value;
    if (!file.empty())
        CXmlSettingsFile::ReadAttrib(file, path, name, value);
    return value;
}
