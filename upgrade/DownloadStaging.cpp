#include "DownloadStaging.h"

#include "Constants.h"
#include "FileSha256.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace
{
// Inside "Update/", on the same file system: a proven file moves into
// place with one rename.
const std::string kFolder = ".incoming/";
const std::string kDownloads = "downloads/";
} // namespace

DownloadStaging::DownloadStaging(const std::string& appDir)
    : m_strUpdateDir(appDir + DIR_UPDATE), m_strFolder(m_strUpdateDir + kFolder)
{
    const QString folder = GbkCodec::PathFromGbk(m_strFolder);
    QDir(folder).removeRecursively();
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(GbkCodec::PathFromGbk(m_strFolder + kDownloads));
}

DownloadStaging::~DownloadStaging()
{
    QDir(GbkCodec::PathFromGbk(m_strFolder)).removeRecursively();
}

std::string DownloadStaging::DownloadPath(const std::string& moduleName) const
{
    return m_strFolder + kDownloads + moduleName;
}

std::string DownloadStaging::UnpackFolder(size_t module) const
{
    return m_strFolder + "unpacked-" + std::to_string(module) + "/";
}

QByteArray DownloadStaging::Publish(const std::string& staged, const std::string& name) const
{
    const QString from = GbkCodec::PathFromGbk(staged);
    const QByteArray digest = FileSha256(from);
    // rename(2) replaces the target in one step: the helper finds either
    // the file that waited before or the proven one.
    const QByteArray to = QFile::encodeName(GbkCodec::PathFromGbk(m_strUpdateDir + name));
    if (digest.isEmpty() || std::rename(QFile::encodeName(from).constData(), to.constData()) != 0)
        return QByteArray();
    return digest;
}
