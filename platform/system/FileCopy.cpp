/*
 * Copies a file through a QSaveFile in 256 KiB blocks, so the target changes only at commit. The
 * permission choice decides how the save file is opened and whether the source's mode is copied
 * onto it afterwards.
 */
#include "FileCopy.h"

#include "PrivateFileMode.h"

#include <QFile>
#include <QSaveFile>

namespace
{
constexpr qint64 kBlockSize = 256 * 1024;

bool CopyContent(QFile& from, QSaveFile& to)
{
    for (;;)
    {
        const QByteArray block = from.read(kBlockSize);
        // An empty read means either end of file or a read error, and only end of file counts as a
        // finished copy.
        if (block.isEmpty())
            return from.error() == QFileDevice::NoError;
        if (to.write(block) != block.size())
            return false;
    }
}
} // namespace

FileCopy::Result FileCopy::Replace(const QString& from, const QString& to, Permissions permissions)
{
    QFile source(from);
    if (!source.exists())
        return Result::SourceMissing;
    if (!source.open(QIODevice::ReadOnly))
        return Result::Failed;
    // This is asked before the save file exists, so SourceWhenNew sees whether the target was
    // already there.
    const bool takeSource = permissions == Permissions::Source ||
                            (permissions == Permissions::SourceWhenNew && !QFile::exists(to));
    // A save file that is not committed is discarded: the target stays as it was.
    QSaveFile target(to);
    const bool opened = permissions == Permissions::Private ? PrivateFileMode::Open(target)
                                                            : target.open(QIODevice::WriteOnly);
    if (!opened || !CopyContent(source, target))
        return Result::Failed;
    if (takeSource && !target.setPermissions(source.permissions()))
        return Result::Failed;
    return target.commit() ? Result::Ok : Result::Failed;
}
