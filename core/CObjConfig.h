#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The settings items by number. Items with a key live in "Config.xml" (the
// key is their attribute); the others live only while the program runs.
enum CONFIG_ITEM_ID
{
    CONFIG_CHECK_TIME = 1,            // CheckTime: minutes between fax-list checks
    CONFIG_AUTO_RUN = 2,              // AutoRun: start with the desktop
    CONFIG_AUTO_LOGIN = 3,            // AutoLogin
    CONFIG_SAVE_PASS = 4,             // SavePass
    CONFIG_RECV_MODEM_FAX = 5,        // RecvModemFax: receive on the local modem
    CONFIG_IS_AUTO_RECV = 6,          // IsAutoRecv: the modem answers by itself
    CONFIG_RING_NUMBER = 7,           // RingNumber: rings before the modem answers
    CONFIG_AUTO_UPDATE = 8,           // AutoUpdate
    CONFIG_USB_COM = 9,               // UsbCom: the modem's port
    CONFIG_COMPANY_NAME = 10,         // runtime: the account's company from the login answer
    CONFIG_BALANCE = 11,              // runtime: balance in fen
    CONFIG_MARKETING_RIGHT = 12,      // runtime: 1 marketing opened, 0 not
    CONFIG_SEC_SEND = 13,             // SecSend: privacy option for sending
    CONFIG_SEC_RECV = 14,             // SecRecv: privacy option for receiving
    CONFIG_UPDATE_CHECK_IS_AUTO = 15, // runtime: 1 the upgrade check started by itself
    CONFIG_SERVER_ADDRESS = 16,       // runtime: the fax server's address
    CONFIG_MAX_FAX_NUMBERS = 17,      // runtime: most recipients in one fax
    CONFIG_SKINS = 18,                // skins: the applied skin's name
    CONFIG_ATTA_SERVER_CONVERT = 19,  // attaServerConvert: the server converts attachments
    CONFIG_MODEM_REDIALS = 20,    // ModemRedials: more tries of a number the modem could not reach
    CONFIG_MODEM_REDIAL_GAP = 21, // ModemRedialGap: seconds before such a try
    CONFIG_READ_PAGE_TEXT = 22,   // ReadPageText: fax pages read for the search (default on)
};

// One saved login account: the account and its 32-character password digest.
struct StuLoginUser
{
    std::string Name;
    std::string Pass;
};

// The settings of the fax client: the numbered items (kept in "Config.xml" in
// the program folder), the server parameters of the upgrade description, the
// saved login accounts, and the per-user values of the current user's
// "user.xml", which are read and written straight through to the file.
//
// "Config.xml" holds password digests: it is written owner-only (0600), by a
// temporary file renamed over it. A "Config.xml" or "user.xml" that does not
// load is moved aside (".broken"), never written over.
//
// Setters change memory only; Save writes. All calls are for the GUI thread,
// except the "user.xml" values, which the modem thread uses too.
class CObjConfig
{
public:
    // Far more than the most the client writes in "Config.xml" (a few
    // kilobytes with every saved account); a larger file is kept aside.
    static constexpr int64_t kMaxConfigBytes = 1024 * 1024;
    // Creates and loads the settings on first use.
    static CObjConfig* Instance();
    // Saves and deletes the settings.
    static void Release();

    // Reads "Config.xml" and writes it back (a missing one as its skeleton).
    void Load();
    // Writes every kept item; true when the file was written.
    bool Save();
    // The name a damaged "Config.xml" was moved to by the last Load, once:
    // the user is to hear of it (the saved logins went with it) a single
    // time. Empty when nothing was moved aside or it was taken already.
    std::string TakeSetAsideNotice();
    // What the user is told of a "Config.xml" moved aside to setAside (GBK),
    // by whichever program meets it first.
    static std::string SetAsideNotice(const std::string& setAside);

    // An item never loaded or set gives the default; so does a missing
    // instance, except for texts, which then give the empty text.
    static int GetInt(int id, int def);
    static std::string GetString(int id, const std::string& def);
    static bool GetBool(int id, bool def) { return GetInt(id, def ? 1 : 0) != 0; }
    bool SetInt(int id, int value);
    bool SetString(int id, const std::string& value);

    // Server parameters by name; the empty text without an instance.
    bool SetParam(const std::string& name, const std::string& value);
    static std::string GetParam(const std::string& name, const std::string& def);
    // Takes every child of "Root.Parameter" of the file as a parameter (tag
    // name to text). A file that does not load keeps the previous ones: false.
    bool LoadServerParams(const std::string& path);

    // Saved accounts, newest first, at most 15 (further ones are dropped from
    // the file on reading).
    std::vector<StuLoginUser> GetSavedUsers();
    // The same, for readers beside a running client: the file is only read,
    // unless it does not load: it is moved aside then, as every reader does,
    // and setAsideAs (when given) receives the name it was moved to.
    static std::vector<StuLoginUser> ReadSavedUsers(std::string* setAsideAs = nullptr);
    // Puts the account first, replacing an entry of the same name.
    void SaveLoginUser(const std::string& name, const std::string& pass);
    void RemoveSavedUser(const std::string& name);

    // Fax-list anchors of "user.xml": kind 0 received, 1 sent, 2 marketing.
    void SetSyncAnchor(int kind, int value);
    int GetSyncAnchor(int kind);
    // Any attribute of "user.xml" under a full dotted path ("Root.UserData").
    // Nothing is read or written before a login has named the user folder.
    bool SetUserValue(const std::string& path, const std::string& name, const std::string& value);
    std::string GetUserValue(const std::string& path, const std::string& name);

private:
    CObjConfig();
    ~CObjConfig();
    CObjConfig(const CObjConfig&) = delete;
    CObjConfig& operator=(const CObjConfig&) = delete;

    static std::string ConfigPath();
    static std::string UserFilePath();
    bool SaveConfigDoc(class CXmlDoc& doc);
    // Loads "Config.xml" standing on its UserLogin element (made when missing).
    static bool LoadUserLogin(class CXmlDoc& doc);
    // Walks the saved accounts of the current UserLogin element: drops the
    // one named (stopping there) and any beyond the 15th met before it.
    static void DropSavedUser(class CXmlDoc& doc, const std::string& name);
    // The saved accounts of a loaded file; with trimmed, those past the
    // limit are removed from doc (and *trimmed tells whether any were).
    static std::vector<StuLoginUser> CollectSavedUsers(class CXmlDoc& doc, bool* trimmed);

    std::map<int, std::string> m_mapStrings;
    std::map<int, int> m_mapInts;
    std::map<std::string, std::string> m_mapParams;
    std::string m_strSetAside;

    static CObjConfig* s_pInstance;
};

// The settings singleton (CObjConfig::Instance).
CObjConfig* GetConfig();
