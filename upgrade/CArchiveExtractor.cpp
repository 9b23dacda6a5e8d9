/*
 * Extracts archives with libarchive in two passes over the same file. CheckEntries reads every
 * header and refuses the whole archive on a bad name or kind; only then does WriteEntries reopen
 * it and write each entry under the destination. Both passes share the reader setup and leave
 * failure text in m_error, which Run clears first.
 */
#include "CArchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace
{
using ReadArchive = std::unique_ptr<archive, int (*)(archive*)>;
using WriteArchive = std::unique_ptr<archive, int (*)(archive*)>;

// Every filter and format libarchive supports is enabled, read in 64 KiB blocks; on failure a null
// handle is returned, still bound to the free function so the type matches.
ReadArchive OpenForReading(const std::string& path)
{
    ReadArchive reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return ReadArchive(nullptr, archive_read_free);
    return reader;
}

// Link entries are checked first, because a hard link can report a regular file type.
bool IsFileOrFolder(archive_entry* entry)
{
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return false;
    const mode_t type = archive_entry_filetype(entry);
    return type == AE_IFREG || type == AE_IFDIR;
}

// Blocks keep their offsets, so sparse holes stay holes; true only when reading reached the
// entry's end, false on a read or write error.
bool CopyData(archive* reader, archive* writer)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK)
    {
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
            return false;
    }
    return status == ARCHIVE_EOF;
}

// libarchive may hold no message; the fixed text keeps m_error non-empty.
std::string ErrorText(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? text : "unknown error";
}

std::string EntryName(archive_entry* entry)
{
    const char* name = archive_entry_pathname(entry);
    return name ? std::string(name) : std::string();
}
} // namespace

bool CArchiveExtractor::IsSafeEntryName(const std::string& name)
{
    // An empty name, "/etc/x" or "\\x" is refused here.
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    // Archives made on Windows separate folders with backslashes; a ".." step
    // counts there too. A drive letter ("C:") is as absolute as a leading '/'.
    if (name.size() >= 2 && name[1] == ':')
        return false;
    // Each step between '/' or '\\' separators is compared whole: "a/../b" holds the step ".." and
    // is refused, while "a..b" passes. After a trailing separator the loop runs once more on an
    // empty step.
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

CArchiveExtractor::Result CArchiveExtractor::Run(const std::string& archivePath,
                                                 const std::string& destination)
{
    m_error.clear();
    // Nothing is written unless every entry passes, so the archive is read twice.
    const Result checked = CheckEntries(archivePath);
    if (checked != Ok)
        return checked;
    return WriteEntries(archivePath, destination);
}

CArchiveExtractor::Result CArchiveExtractor::CheckEntries(const std::string& archivePath)
{
    ReadArchive reader = OpenForReading(archivePath);
    if (!reader)
    {
        m_error = "cannot open archive " + archivePath;
        return CannotOpen;
    }
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK)
    {
        const std::string name = EntryName(entry);
        if (!IsSafeEntryName(name) || !IsFileOrFolder(entry))
        {
            m_error = "refused entry \"" + name + "\"";
            return Refused;
        }
    }
    // A loop that ends other than at EOF means a header could not be read.
    if (status != ARCHIVE_EOF)
    {
        m_error = std::string("damaged archive: ") + ErrorText(reader.get());
        return CannotOpen;
    }
    return Ok;
}

CArchiveExtractor::Result CArchiveExtractor::WriteEntries(const std::string& archivePath,
                                                          const std::string& destination)
{
    ReadArchive reader = OpenForReading(archivePath);
    if (!reader)
    {
        m_error = "cannot open archive " + archivePath;
        return CannotOpen;
    }
    std::error_code ignored;
    std::filesystem::create_directories(destination, ignored);
    WriteArchive writer(archive_write_disk_new(), archive_write_free);
    // The check before already refuses such entries; the writer's own guards
    // stay on so that nothing slips past. Existing files are unlinked first,
    // so a program that is running keeps its old file while the new one lands.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_UNLINK | ARCHIVE_EXTRACT_TIME);
    // Each entry name is prefixed with the destination and one '/': destination "up" and entry
    // "a/b.dll" give "up/a/b.dll".
    std::string folder = destination;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK)
    {
        const std::string name = EntryName(entry);
        // The prefixed name is written into the entry itself, so the disk writer places it under
        // the destination.
        archive_entry_set_pathname(entry, (folder + name).c_str());
        // A failure in the header, the data or the finish stops at that entry; entries written
        // before it stay on disk.
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK ||
            !CopyData(reader.get(), writer.get()) ||
            archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
        {
            m_error = "cannot write \"" + name + "\": " + ErrorText(writer.get());
            return CannotWrite;
        }
    }
    // As in the check pass, only EOF counts as a complete read.
    if (status != ARCHIVE_EOF)
    {
        m_error = std::string("damaged archive: ") + ErrorText(reader.get());
        return CannotOpen;
    }
    return Ok;
}
