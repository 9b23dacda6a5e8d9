#include "FileInstall.h"

#include "GbkCodec.h"

#include <QFile>
#include <QSaveFile>

InstallResult InstallFile(const std::string& source, const std::string& target)
{
    QFile from(GbkCodec::PathFromGbk(source));
    if (!from.exists())
        return InstallResult::SourceMissing;
    if (!from.open(QIODevice::ReadOnly))
        return InstallResult::Failed;
    const QString targetPath = GbkCodec::PathFromGbk(target);
    const QFile::Permissions permissions =
        QFile::exists(targetPath) ? QFile::permissions(targetPath) : from.permissions();
    QSaveFile to(targetPath);
    if (!to.open(QIODevice::WriteOnly))
        return InstallResult::Failed;
    while (!from.atEnd())
    {
        const QByteArray block = from.read(256 * 1024);
        if (block.isEmpty() && from.error() != QFileDevice::NoError)
            return InstallResult::Failed;
        if (to.write(block) != block.size())
            return InstallResult::Failed;
    }
    if (!to.setPermissions(permissions) || !to.commit())
        return InstallResult::Failed;
    return InstallResult::Ok;
}
