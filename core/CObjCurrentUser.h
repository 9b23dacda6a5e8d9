#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// The account that is logged in, or being logged in: its name, the password
// as the user gave it (plain, or the 32-character digest of a saved account),
// the online state, and the account's own folder "users/<account>/" below the
// program folder, which holds its databases, "user.xml" and fax files.
//
// The folder is named by the account in lower case, as the server knows it,
// so "Foo" and "foo" share one folder. An account name that could name a
// folder outside "users/" is refused.
class CObjCurrentUser
{
public:
    CObjCurrentUser() = default;
    virtual ~CObjCurrentUser() = default;

    std::string GetAccount() const { return m_strAccount; }
    void SetAccount(const std::string& account) { m_strAccount = account; }
    std::string GetPassword() const { return m_strPassword; }
    void SetPassword(const std::string& password) { m_strPassword = password; }
    void SetLoginTime(int64_t time) { m_nLoginTime = time; }
    bool IsOnline() const { return m_bOnline; }
    void SetOnline(bool online) { m_bOnline = online; }
    bool IsTestUser() const { return m_bTestUser; }
    // Empty until the first successful login; ends with '/'. Any thread.
    std::string GetUserDir() const;

    // Queues a login through the hub when both texts are given and the
    // account can name a folder (IsSafeAccountName).
    // A password typed now, or (passwordIsDigest) the digest saved for the
    // account; a typed one is always digested, whatever its length.
    void Login(const std::string& account, const std::string& password,
               bool passwordIsDigest = false);
    // Logs in again with what is stored, after a reconnect.
    void LoginAgain();

    // Makes the account's folder tree. True for an empty account (nothing to
    // make); false for an account that cannot be a folder name, or at the
    // first folder that cannot be made.
    bool CreateUserDirs();
    // Records a login's outcome; on success names the user folder and reads
    // the account's test flag from its "user.xml".
    void OnLogin(bool ok);

    // Writes the test flag into "user.xml" and keeps it.
    void SetTestUser(bool on);

    // One attribute of the element "Root.<path>" of an XML file. The integer
    // is decimal; a text that is not a number reads 0. A missing file,
    // element or an empty attribute gives the default.
    static int ReadXmlInt(const std::string& path, const std::string& name, int def,
                          const std::string& file);
    static std::string ReadXmlText(const std::string& path, const std::string& name,
                                   const std::string& def, const std::string& file);
    // Sets the attribute, making "Root.<path>" as needed; true when saved.
    static bool WriteXmlValue(const std::string& path, const std::string& name,
                              const std::string& value, const std::string& file);

    // Whether the account can name a folder below "users/": not empty, no
    // '/', '\\' or control characters, no "..", not ".". GBK-aware: the
    // second byte of a Chinese character is never taken for a separator.
    static bool IsSafeAccountName(const std::string& account);
    // The folder name of an account: ASCII letters lowered, GBK characters kept.
    static std::string FolderNameOf(const std::string& account);
    // The account's user folder (GBK, ending '/'), whether it exists or not.
    static std::string UserDirOf(const std::string& account);

private:

    bool m_bTestUser = false;
    std::string m_strUserDir;
    std::string m_strAccount;
    std::string m_strPassword;
    int64_t m_nLoginTime = 0;
    bool m_bOnline = false;
    // The modem thread reads the user folder while a login may set it.
    mutable std::mutex m_userDirMutex;
};
