#pragma once

#include <string>
#include <vector>

// One file that an upgrade module delivers.
struct StuUpgradeFile
{
    std::string name;       // file name, the key of its entry in "ModuleVer.cfg"
    int size = 0;           // declared size; kept, not used
    std::string ver;        // version of the file
    std::string dir;        // target folder below the program folder: empty or ending in '/'
    int quietUpgrade = 0;   // 1: may be installed while the client runs
    bool installed = false; // copied into place
    // SHA-256 (hex) of the file as it waits in "Update/", taken once its
    // download was proven (the "SHA256" of its entry in "ModuleVer.cfg").
    // Empty while unproven. A waiting file is installed only while its
    // bytes still have it.
    std::string sha256;
};

// One download of the upgrade description.
struct StuUpgradeModule
{
    std::string name; // file name of the download, a plain name without folder part
    int size = 0;     // declared size in bytes, 0 for none; a download of another length is refused
    bool isPack = false;
    std::string url;
    // SHA-256 of the download as hex digits, the "sha256" attribute; empty
    // when the description gives none (the older form never does). A
    // download that does not match it is refused.
    std::string sha256;
    // Ed25519 signature of the download by the release key, base64, the
    // "signature" attribute: a download is installed only with one that
    // verifies (the server passes it on but cannot make it).
    std::string signature;
    bool downloaded = false;
    std::vector<StuUpgradeFile> files;
};

// The local module list in the program folder, beside FILE_UPDATE_CONFIG.
inline const std::string FILE_MODULE_VER = "ModuleVer.cfg";

using UpgradeModuleList = std::vector<StuUpgradeModule>;

// The upgrade description "UpdateConfig.cfg" that the fax server hands to the
// client, less the files that the local module list "ModuleVer.cfg" records as
// downloaded, and the local module list itself. Shared by the fax client, the
// downloader Renovar and the update helper Swapwell, which meet only through
// these files. Texts are GBK byte strings; paths use '/'.
//
// Nothing from the network reaches the file system unchecked: a module whose
// name, or one of whose file names, is not a plain file name, or one of whose
// target folders leaves the program folder, is left out of the module list.
class CUpdateConfig
{
public:
    // Reads the description and drops what the module list records as
    // downloaded at the same or a newer version. Reports nothing: an
    // unreadable or malformed description gives an empty module list.
    CUpdateConfig(const std::string& configPath, const std::string& moduleVerPath,
                  const std::string& baseDir);

    std::string GetGlobalVer() const { return m_strGlobalVer; }
    // The server's own words about the upgrade ("info", or "tip" in the older form).
    std::string GetInfo() const { return m_strInfo; }
    int GetUpdateMode() const { return m_nUpdateMode; }
    int GetCompareMode() const { return m_nCompareMode; }
    int GetMaxFSend() const { return m_nMaxFSend; }
    // False when the description names no MaxFSend (GetMaxFSend is then 0).
    bool HasMaxFSend() const { return m_bHasMaxFSend; }
    UpgradeModuleList GetModuleList() const { return m_modules; }
    std::string GetBaseDir() const { return m_strBaseDir; }

    // The files downloaded but not installed, as one module named "upgrade";
    // empty when there are none.
    UpgradeModuleList GetPendingModules() const;

    // Why a file of the module may not be installed over what is there
    // (GBK): its version is not newer than the one installed, or older than
    // one downloaded before. The version installed is the one "ModuleVer.cfg"
    // records as installed, else, for the suite's own programs, the one they
    // were built with (SuitePrograms); a file with neither (a new skin) has
    // none to compare with. Empty when every file may be. What the list
    // records as downloaded at the same or a newer version is dropped from
    // the module list without a word; this is for what is left, so an old
    // release never replaces a newer one.
    std::string OutdatedReason(const StuUpgradeModule& module) const;

    // Why the modules cannot all be downloaded in one run (GBK): two of them
    // share a name, or a file is delivered twice, so one release would
    // replace the other in "Update/" and in "ModuleVer.cfg" (an older one
    // after a newer one). Empty when every name stands once.
    static std::string OfferedTwiceReason(const UpgradeModuleList& modules);

    // Records every file of the list in "ModuleVer.cfg" of the program folder,
    // adding entries for new files; entries of other files stay as they are.
    bool SaveModuleVer(const UpgradeModuleList& modules) const;

    // Stops every program of the program folder with that executable name.
    // False when none was found or the last one could not be stopped.
    static bool KillProcessByName(const std::string& name);
    // Stops the program of that name and waits up to about 3 seconds until
    // the file can be replaced. True when it can.
    static bool UnlockFile(const std::string& path, const std::string& processName);
    // Runs a program with its arguments and waits for it, at most timeoutMs;
    // one still running then is ended with everything it started. True when
    // it ran, with its exit code in exitCode (-1 when it crashed or ran out
    // of time).
    static constexpr int kRunTimeoutMs = 10 * 60 * 1000;
    static bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                           int& exitCode, int timeoutMs = kRunTimeoutMs);
    // Unpacks the archive into the folder with the archiver ("x -o+"). True
    // when the archiver ran and ended with 0.
    static bool UnpackArchive(const std::string& archiver, const std::string& archive,
                              const std::string& destination);

    // A name that stays in the folder it is put in: not empty, no folder
    // separator, no "..".
    static bool IsPlainFileName(const std::string& name);
    // A target folder, with '/' separators, that stays below the program folder.
    static bool IsFolderInside(const std::string& dir);

private:
    bool ReadXmlForm(const std::string& configPath);
    void ReadOlderForm(const std::string& text);
    void RefuseUnsafeModules();
    void DropDownloadedFiles(const std::string& moduleVerPath);
    std::string ModuleVerPath() const;

    UpgradeModuleList m_modules;
    int m_nMaxFSend = 0;
    bool m_bHasMaxFSend = false;
    std::string m_strInfo;
    bool m_bIsTest = false;
    std::string m_strGlobalVer;
    int m_nUpdateMode = 1;
    int m_nCompareMode = 0;
    std::string m_strBaseDir;
};
