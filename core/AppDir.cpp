#include "AppDir.h"

#include "Constants.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::mutex g_mutex;
std::string g_override;
// The folders worked out for the current program folder; cleared when a
// test points the program folder elsewhere.
std::string g_dataDir;
std::string g_settingsDir;
std::string g_userFolder;    // the demo's one folder for both, when set
std::string g_folderProblem; // why a folder of the user's was not made

const QString kFolderName = QStringLiteral("tessary");

std::string ExecutableFolder()
{
    // /proc/self/exe works before (and without) a QCoreApplication.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    std::string path = GbkCodec::PathToGbk(exe);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return path.substr(0, slash + 1);
}

std::string AppDirLocked()
{
    if (!g_override.empty())
        return g_override;
    static const std::string folder = ExecutableFolder();
    return folder;
}

bool IsSystemInstallIn(const std::string& appDir)
{
    return QFileInfo::exists(GbkCodec::PathFromGbk(appDir) + QLatin1String(SYSTEM_INSTALL_MARKER));
}

// The user's data stays beside the programs wherever the user may write
// there, so existing program folders keep working as they always have.
bool KeepsDataBesidePrograms(const std::string& appDir)
{
    return !IsSystemInstallIn(appDir) &&
           ::access(GbkCodec::PathFromGbk(appDir).toLocal8Bit().constData(), W_OK) == 0;
}

// The XDG folder of one kind for this suite, created private to the user.
// Not made where a folder above it would let another user put it elsewhere
// (the user's faxes and logins would go there): the reason is kept.
std::string PrivateXdgFolder(QStandardPaths::StandardLocation location)
{
    const QString base = QStandardPaths::writableLocation(location);
    const QString folder = QDir(base).filePath(kFolderName);
    QString why;
    if (!LocalPeer::CheckParents(folder, &why))
    {
        qWarning("%s not made: %s", qUtf8Printable(folder), qUtf8Printable(why));
        g_folderProblem = why.toStdString();
        return GbkCodec::PathToGbk(folder) + '/';
    }
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return GbkCodec::PathToGbk(folder) + '/';
}

// Beside the programs, the user's data shares the program folder: the
// balance in the run log, the accounts, the upgrade description and the
// server's address become the owner's alone as they are in the XDG folders.
// The program folder is narrowed only when it is this user's own; programs
// and downloaded upgrades in it keep their rights.
void KeepDataBesideProgramsPrivate(const std::string& appDir)
{
    const QString folder = GbkCodec::PathFromGbk(appDir);
    struct stat status;
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return;
    const QFileDevice::Permissions file = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions dir = file | QFileDevice::ExeOwner;
    QFile::setPermissions(folder, dir);
    for (const char* name : {"FirstRun.xml", "UpdateConfig.cfg", "ModuleVer.cfg",
                             FILE_SERVER_ADDRESS, "Config.xml", "Registry.ini"})
    {
        const QFileInfo entry(folder + QLatin1String(name));
        if (entry.isFile() && !entry.isSymLink())
            QFile::setPermissions(entry.filePath(), file);
    }
    for (const std::string& data : {DIR_DATA, DIR_CONFIG})
    {
        if (QFileInfo(GbkCodec::PathFromGbk(appDir + data)).isDir())
            MakePrivateOnce(appDir + data);
    }
    if (QFileInfo(GbkCodec::PathFromGbk(appDir + DIR_UPDATE)).isDir())
        QFile::setPermissions(GbkCodec::PathFromGbk(appDir + DIR_UPDATE), dir);
}

std::string ChosenFolder(std::string& cache, QStandardPaths::StandardLocation location)
{
    if (!g_userFolder.empty())
        return g_userFolder;
    if (cache.empty())
    {
        const std::string appDir = AppDirLocked();
        const bool beside = KeepsDataBesidePrograms(appDir);
        if (beside)
            KeepDataBesideProgramsPrivate(appDir);
        cache = beside ? appDir : PrivateXdgFolder(location);
    }
    return cache;
}
} // namespace

std::string GetAppDir()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return AppDirLocked();
}

void SetAppDirOverride(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = dir;
    if (!g_override.empty() && g_override.back() != '/')
        g_override += '/';
    g_dataDir.clear();
    g_settingsDir.clear();
    g_folderProblem.clear();
}

void SetUserFolderOverride(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_userFolder = dir;
    if (!g_userFolder.empty() && g_userFolder.back() != '/')
        g_userFolder += '/';
}

bool UsesOwnUserFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_userFolder.empty();
}

bool IsSystemInstall()
{
    return IsSystemInstallIn(GetAppDir());
}

std::string GetDataDir()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return ChosenFolder(g_dataDir, QStandardPaths::GenericDataLocation);
}

std::string GetSettingsDir()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return ChosenFolder(g_settingsDir, QStandardPaths::GenericConfigLocation);
}

std::string UserFolderProblem()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_userFolder.empty())
    {
        ChosenFolder(g_dataDir, QStandardPaths::GenericDataLocation);
        ChosenFolder(g_settingsDir, QStandardPaths::GenericConfigLocation);
    }
    return g_folderProblem;
}

std::string GetShippedPath(const std::string& relative)
{
    const std::string appDir = GetAppDir();
    const std::string beside = appDir + relative;
    if (QFileInfo::exists(GbkCodec::PathFromGbk(beside)))
        return beside;
    // <prefix>/lib/tessary/ -> <prefix>/share/tessary/
    const QString shared =
        QDir::cleanPath(QDir(GbkCodec::PathFromGbk(appDir))
                            .absoluteFilePath(QStringLiteral("../../share/") + kFolderName +
                                              QLatin1Char('/') + GbkCodec::PathFromGbk(relative)));
    // Where neither has it, the file is named beside the programs, as ever.
    return QFileInfo::exists(shared) ? GbkCodec::PathToGbk(shared) : beside;
}
