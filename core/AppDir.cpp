#include "AppDir.h"

#include "GbkCodec.h"

#include <QFileInfo>
#include <QString>
#include <mutex>

namespace
{
std::mutex g_mutex;
std::string g_override;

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
} // namespace

std::string GetAppDir()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_override.empty())
        return g_override;
    static const std::string folder = ExecutableFolder();
    return folder;
}

void SetAppDirOverride(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = dir;
    if (!g_override.empty() && g_override.back() != '/')
        g_override += '/';
}
