/*
 * Holds the logged-in account's name, password, online state and test flag, and derives the
 * account's own folder below the data folder. Login and LoginAgain pass credentials to the user
 * host, and OnLogin takes the outcome: it records the user folder under the mutex and reads the
 * test flag from that folder's user config file. Every account name must pass IsSafeAccountName
 * before a folder path is built from it. The static XML helpers read or write one attribute under
 * an element path prefixed with "Root.".
 */
#include "CObjCurrentUser.h"

#include "AppDir.h"
#include "CXmlSettingsFile.h"
#include "Constants.h"
#include "FileUtil.h"
#include "UserHost.h"
#include "WriteLog.h"

#include <cstdlib>

namespace
{
const std::string kUsersFolder = "users/";
const std::string kUserDataPath = "UserData";
const std::string kTestUserAttrib = "TestUser";

// The account's folders, made in this order.
const std::string kUserFolders[] = {"files/",      "temp/",         DIR_DATA,       DIR_MODEM_FILE,
                                    DIR_SEND_FILE, DIR_MARKET_FILE, DIR_CREATE_FILE};

bool IsGbkLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool IsGbkTrailByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

bool IsUnsafeSingleByte(unsigned char c)
{
    // Only bytes that are not GBK lead bytes reach this check, so a trail byte equal to a
    // separator is never tested here.
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
}

// The account itself stays out of the log: it may hold line breaks.
bool IsRefusedAccount(const std::string& account)
{
    if (CObjCurrentUser::IsSafeAccountName(account))
        return false;
    WriteLog(2, "Account name refused: it cannot name a folder below users/");
    return true;
}

std::string RootPath(const std::string& path)
{
    return "Root." + path;
}
} // namespace

std::string CObjCurrentUser::GetUserDir() const
{
    std::lock_guard<std::mutex> lock(m_userDirMutex);
    return m_strUserDir;
}

void CObjCurrentUser::Login(const std::string& account, const std::string& password,
                            bool passwordIsDigest)
{
    // Empty texts and refused names return before the host is asked, so no login is queued; with
    // no host the call also does nothing.
    if (account.empty() || password.empty() || IsRefusedAccount(account))
        return;
    IUserHost* host = GetUserHost();
    if (host == nullptr)
        return;
    if (passwordIsDigest)
        host->LoginWithDigest(account, password);
    else
        host->Login(account, password);
}

void CObjCurrentUser::LoginAgain()
{
    // The session keeps the digest (see SetPassword).
    if (IUserHost* host = GetUserHost())
        host->LoginWithDigest(m_strAccount, m_strPassword);
}

bool CObjCurrentUser::IsSafeAccountName(const std::string& account)
{
    // "..", even inside a longer name such as "a..b", is refused, and "." alone would name users/
    // itself.
    if (account.empty() || account == "." || account.find("..") != std::string::npos)
        return false;
    for (size_t i = 0; i < account.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(account[i]);
        if (IsGbkLeadByte(c))
        {
            // The second byte of a Chinese character may be '\\' (0x5C); a lead
            // byte without a proper second byte is not text at all.
            if (i + 1 >= account.size() ||
                !IsGbkTrailByte(static_cast<unsigned char>(account[i + 1])))
                return false;
            // Steps past the checked trail byte, so the loop resumes at the next character.
            ++i;
        }
        else if (IsUnsafeSingleByte(c))
            return false;
    }
    return true;
}

std::string CObjCurrentUser::FolderNameOf(const std::string& account)
{
    std::string name = account;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsGbkLeadByte(c))
            ++i; // a second byte in 'A'..'Z' belongs to its character
        else if (c >= 'A' && c <= 'Z')
            name[i] = char(c - 'A' + 'a');
    }
    return name;
}

std::string CObjCurrentUser::UserDirOf(const std::string& account)
{
    // Account "Foo" gives the data folder followed by "users/foo/".
    return GetDataDir() + kUsersFolder + FolderNameOf(account) + "/";
}

bool CObjCurrentUser::CreateUserDirs()
{
    // With no account set there is nothing to make, and true lets callers carry on.
    if (m_strAccount.empty())
        return true;
    if (IsRefusedAccount(m_strAccount))
        return false;
    const std::string userDir = UserDirOf(m_strAccount);
    // Folders are made in array order; the first failure returns false, leaves the earlier folders
    // in place and skips the private-mode step.
    for (const std::string& folder : kUserFolders)
        if (!MakeDirPath(userDir + folder))
            return false;
    // Faxes and contacts are nobody else's business on a shared machine.
    MakePrivateOnce(userDir);
    return true;
}

void CObjCurrentUser::OnLogin(bool ok)
{
    m_bOnline = ok;
    // The online flag is stored even on failure or for a refused name; in those cases the user
    // folder and the test flag keep their earlier values.
    if (!ok || IsRefusedAccount(m_strAccount))
        return;
    const std::string userDir = UserDirOf(m_strAccount);
    {
        std::lock_guard<std::mutex> lock(m_userDirMutex);
        m_strUserDir = userDir;
    }
    // A missing file or attribute reads as 0, so an account is not a test user unless its file
    // says so.
    m_bTestUser = ReadXmlInt(kUserDataPath, kTestUserAttrib, 0, userDir + FILE_USER_CONFIG) != 0;
}

void CObjCurrentUser::SetTestUser(bool on)
{
    // Before a login there is no user folder to hold the file.
    const std::string userDir = GetUserDir();
    if (!userDir.empty())
        WriteXmlValue(kUserDataPath, kTestUserAttrib, on ? "1" : "0", userDir + FILE_USER_CONFIG);
    m_bTestUser = on;
}

int CObjCurrentUser::ReadXmlInt(const std::string& path, const std::string& name, int def,
                                const std::string& file)
{
    const std::string text = ReadXmlText(path, name, std::string(), file);
    // A text that is not a number, such as "yes", gives 0 through atoi; only an empty text gives
    // def.
    return text.empty() ? def : std::atoi(text.c_str());
}

std::string CObjCurrentUser::ReadXmlText(const std::string& path, const std::string& name,
                                         const std::string& def, const std::string& file)
{
    std::string value;
    // A failed read and an empty attribute both give def.
    if (!CXmlSettingsFile::ReadAttrib(file, RootPath(path), name, value) || value.empty())
        return def;
    return value;
}

bool CObjCurrentUser::WriteXmlValue(const std::string& path, const std::string& name,
                                    const std::string& value, const std::string& file)
{
    return CXmlSettingsFile::WriteAttrib(file, RootPath(path), name, value);
}
