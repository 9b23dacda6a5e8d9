#include "AppDir.h"

#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <mutex>
#include <unistd.h>

namespace
{
std::mutex g_mutex;
std::string g_override;
// The folders worked out for the current program folder; cleared when a
// test points the program folder elsewhere.
std::string g_dataDir;
std::string g_settingsDir;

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
std::string PrivateXdgFolder(QStandardPaths::StandardLocation location)
{
    const QString base = QStandardPaths::writableLocation(location);
    const QString folder = QDir(base).filePath(kFolderName);
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return GbkCodec::PathToGbk(folder) + '/';
}

std::string ChosenFolder(std::string& cache, QStandardPaths::StandardLocation location)
{
    if (cache.empty())
    {
        const std::string appDir = AppDirLocked();
        cache = KeepsDataBesidePrograms(appDir) ? appDir : PrivateXdgFolder(location);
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

std::string GetShippedPath(const std::string& relative)
{
    const std::string appDir = GetAppDir();
    const std::string beside = appDir + relative;
    if (QFileInfo::exists(GbkCodec::PathFromGbk(beside)))
        return beside;
    // <prefix>/lib/tessary/ -> <prefix>/share/tessary/
    const QString shared = QDir::cleanPath(
        QDir(GbkCodec::PathFromGbk(appDir))
            .absoluteFilePath(QStringLiteral("../../share/") + kFolderName + QLatin1Char('/') +
                              GbkCodec::PathFromGbk(relative)));
    // Where neither has it, the file is named beside the programs, as ever.
    return QFileInfo::exists(shared) ? GbkCodec::PathToGbk(shared) : beside;
}
