/*
 * Builds zip archives in memory, entry by entry, for the upgrade tests. AddFile and AddSymlink
 * only queue entries; Write turns the queue into a zip file in the order they were added. Bytes
 * runs Write into a temporary folder and hands back what landed on disk.
 */
#include "ArchiveBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <sys/stat.h>

ArchiveBuilder& ArchiveBuilder::AddFile(const QByteArray& name, const QByteArray& content)
{
    // An empty link target is what marks this entry as a regular file in Write.
    m_entries.append({name, content, QByteArray()});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::AddSymlink(const QByteArray& name, const QByteArray& target)
{
    // With empty content, Write sends no data for a link. A link whose target is empty would be
    // written as a regular file.
    m_entries.append({name, QByteArray(), target});
    return *this;
}

bool ArchiveBuilder::Write(const QString& path) const
{
    // The deleter also frees the writer on every early return below.
    std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_filename(writer.get(), path.toUtf8().constData()) != ARCHIVE_OK)
        return false;
    for (const Entry& item : m_entries)
    {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.constData());
        // For a link, any content is ignored by the header, yet still written if non-empty.
        if (item.linkTarget.isEmpty())
        {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), item.content.size());
        }
        else
        {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), item.linkTarget.constData());
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return false;
        // Empty content is skipped, so an empty file gets only a header.
        if (!item.content.isEmpty() &&
            archive_write_data(writer.get(), item.content.constData(), item.content.size()) !=
                item.content.size())
            return false;
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

QByteArray ArchiveBuilder::Bytes() const
{
    // The folder and the archive inside it are removed when dir goes out of scope, after the bytes
    // have been read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    QFile file(path);
    // Write runs before the open, so the file exists by then; either failure yields an empty
    // array.
    if (!Write(path) || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
