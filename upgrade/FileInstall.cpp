/*
 * Installs one waiting file from "Update/": it must exist and hash to the SHA-256 recorded for it,
 * or it is deleted and reported Unproven. Then its target folder is made and FileCopy::Replace
 * copies it over the target. The waiting file is removed only after a copy that succeeds.
 */
#include "FileInstall.h"

#include "CUpdateConfig.h"
#include "Constants.h"
#include "FileCopy.h"
#include "FileSha256.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>

namespace
{
bool IsProven(const QString& source, const StuUpgradeFile& file)
{
    // Lowercased so that an uppercase record still matches FileSha256's lowercase digits; an empty
    // record never proves, so an unreadable file with an empty hash is not taken as a match.
    const QByteArray recorded = QByteArray::fromStdString(file.sha256).toLower();
    return !recorded.isEmpty() && FileSha256(source) == recorded;
}
} // namespace

InstallResult InstallWaitingFile(const std::string& appDir, const StuUpgradeFile& file)
{
    const QString source = GbkCodec::PathFromGbk(appDir + DIR_UPDATE + file.name);
    if (!QFile::exists(source))
        return InstallResult::SourceMissing;
    if (!IsProven(source, file))
    {
        QFile::remove(source);
        return InstallResult::Unproven;
    }
    // The folder lies inside the program folder: the description's and the
    // list's folders are checked when they are read.
    if (!QDir().mkpath(GbkCodec::PathFromGbk(appDir + file.dir)))
        return InstallResult::Failed;
    switch (FileCopy::Replace(source, GbkCodec::PathFromGbk(appDir + file.dir + file.name),
                              FileCopy::Permissions::SourceWhenNew))
    {
    case FileCopy::Result::Ok:
        QFile::remove(source);
        return InstallResult::Ok;
    case FileCopy::Result::SourceMissing:
        return InstallResult::SourceMissing;
    // On failure the waiting file is not removed and stays in "Update/".
    case FileCopy::Result::Failed:
        break;
    }
    return InstallResult::Failed;
}
