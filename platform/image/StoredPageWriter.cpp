/*
 * Appends the pages of TIFF fax files to one output file, copying each page's compressed strips
 * unchanged. Start writes the header. AppendAll then writes, for each page, a word-aligned
 * directory followed by its strips, and LinkTo points the previous directory's next-link at each
 * new one. Output gathers in a fixed staging buffer that Stage and CopyStrips fill and Flush
 * writes at m_stagedAt. m_end and m_nextField hold the planned end of the file and the next-link
 * still to patch. When the copied strips' digest differs from a vouched value, Rewind cuts the
 * file back to where the call began.
 */
#include "StoredPageWriter.h"

#include "FaxTiffPages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tiffio.h>
#include <unistd.h>

namespace
{
// Each directory entry holds a tag, a type, a count and four bytes of value or offset.
constexpr size_t kEntryBytes = 12;
// What is gathered before a write: a few dozen pages of a fax.
constexpr size_t kStageBytes = 1 << 20;

// All size bytes at offset of fd: false when the file ends before them.
bool ReadFully(int fd, char* into, size_t size, uint64_t offset)
{
    while (size > 0)
    {
        const ssize_t read = pread(fd, into, size, off_t(offset));
        // An interrupted read is retried; an error, or 0 at the end of the file, fails.
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        into += read;
        offset += uint64_t(read);
        size -= size_t(read);
    }
    return true;
}

size_t ValueBytes(uint16_t type, size_t count)
{
    // A RATIONAL is kept as two 4-byte halves, so one rational with its count of 2 takes 8 bytes.
    return count * (type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : 4 /* RATIONAL halves */);
}

// The directory, its link to the next one, and the values too large for
// their entries.
uint64_t DirectorySize(size_t entries, size_t outOfLine)
{
    // Two bytes of entry count, 12 per entry and 4 of next-link: 13 entries with 16 out-of-line
    // bytes take 2 + 156 + 4 + 16 = 178 bytes.
    return 2 + entries * kEntryBytes + 4 + outOfLine;
}

std::vector<uint32_t> Rational(const FaxTiffPages::Rational& value)
{
    return {value.numerator, value.denominator};
}
} // namespace

// The staging buffer is allocated at full size once; m_stagedBytes says how much of it is filled.
StoredPageWriter::StoredPageWriter(int fd, bool bigEndian)
    : m_fd(fd), m_bBigEndian(bigEndian), m_staged(kStageBytes)
{
}

void StoredPageWriter::Put(unsigned char* bytes, uint32_t value, int size) const
{
    for (int k = 0; k < size; ++k)
        bytes[k] = (unsigned char)(value >> (8 * (m_bBigEndian ? size - 1 - k : k)));
}

bool StoredPageWriter::Fail(const QString& why)
{
    // Only the first failure's reason is kept; later failures return false without replacing it.
    if (m_strError.isEmpty())
        m_strError = why;
    return false;
}

bool StoredPageWriter::WriteAt(uint64_t offset, const void* bytes, size_t size)
{
    // A short write counts as a failure, with errno giving the reason.
    if (pwrite(m_fd, bytes, size, off_t(offset)) == ssize_t(size))
        return true;
    return Fail(
        QStringLiteral("cannot write the fax: %1").arg(QString::fromLocal8Bit(strerror(errno))));
}

bool StoredPageWriter::Start()
{
    // The header is "II" or "MM", then 42, then a first-directory offset that stays 0 until LinkTo
    // fills bytes 4 to 7.
    unsigned char header[8] = {};
    header[0] = header[1] = m_bBigEndian ? 'M' : 'I';
    Put(header + 2, 42, 2);
    // Staging starts right after the header, and the first link to patch is the header's directory
    // offset.
    m_end = m_stagedAt = sizeof header;
    m_nextField = 4; // the first directory's offset
    return WriteAt(0, header, sizeof header);
}

std::vector<unsigned char> StoredPageWriter::Directory(std::vector<Entry> entries,
                                                       uint64_t at) const
{
    // TIFF entries must be in ascending tag order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const size_t tableEnd = 2 + entries.size() * kEntryBytes + 4;
    std::vector<unsigned char> bytes(tableEnd, 0);
    Put(bytes.data(), uint32_t(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& entry = entries[i];
        const size_t field = 2 + i * kEntryBytes;
        const bool rational = entry.type == TIFF_RATIONAL;
        const int size = entry.type == TIFF_SHORT ? 2 : 4;
        Put(bytes.data() + field, entry.tag, 2);
        Put(bytes.data() + field + 2, entry.type, 2);
        // A rational's two halves are one value, so its count is 1.
        Put(bytes.data() + field + 4, uint32_t(rational ? 1 : entry.values.size()), 4);
        size_t valuesAt = field + 8;
        // Values longer than four bytes go after the table, and the entry holds their file offset.
        // With a directory at 1000 and 11 entries, the table ends at 138, so the first such value
        // goes at 1138.
        if (ValueBytes(entry.type, entry.values.size()) > 4)
        {
            valuesAt = bytes.size();
            Put(bytes.data() + field + 8, uint32_t(at + valuesAt), 4);
            bytes.resize(bytes.size() + ValueBytes(entry.type, entry.values.size()));
        }
        for (size_t k = 0; k < entry.values.size(); ++k)
            Put(bytes.data() + valuesAt + k * size_t(size), entry.values[k], size);
    }
    return bytes; // the link to the next directory stays 0 until there is one
}

// The page's tags but its strips'.
std::vector<StoredPageWriter::Entry> StoredPageWriter::EntriesOf(const FaxTiffPages& file,
                                                                 size_t index) const
{
    // at() throws for an index past the pages.
    const FaxTiffPages::Page& page = file.Pages().at(index);
    const auto shortEntry = [](uint16_t tag, uint32_t value) {
        return Entry{tag, TIFF_SHORT, {value}};
    };
    const auto longEntry = [](uint16_t tag, uint32_t value) {
        return Entry{tag, TIFF_LONG, {value}};
    };
    std::vector<Entry> entries = {
        longEntry(TIFFTAG_SUBFILETYPE, FILETYPE_PAGE),
        longEntry(TIFFTAG_IMAGEWIDTH, page.width),
        longEntry(TIFFTAG_IMAGELENGTH, page.height),
        shortEntry(TIFFTAG_BITSPERSAMPLE, 1),
        shortEntry(TIFFTAG_COMPRESSION, page.layout.compression),
        shortEntry(TIFFTAG_PHOTOMETRIC, page.layout.photometric),
        shortEntry(TIFFTAG_FILLORDER, page.fillOrder),
        shortEntry(TIFFTAG_SAMPLESPERPIXEL, 1),
        longEntry(TIFFTAG_ROWSPERSTRIP, page.RowsPerStrip()),
    };
    // Optional tags are written only when the source page had them. The T4 and T6 options are
    // written only with the compression they belong to.
    if (page.orientation != FaxTiffPages::Page::kAbsent)
        entries.push_back(shortEntry(TIFFTAG_ORIENTATION, page.orientation));
    if (page.resolutionUnit != FaxTiffPages::Page::kAbsent)
        entries.push_back(shortEntry(TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit));
    if (page.xResolution.IsSet())
        entries.push_back(Entry{TIFFTAG_XRESOLUTION, TIFF_RATIONAL, Rational(page.xResolution)});
    if (page.yResolution.IsSet())
        entries.push_back(Entry{TIFFTAG_YRESOLUTION, TIFF_RATIONAL, Rational(page.yResolution)});
    if (page.hasT4Options && page.layout.compression == COMPRESSION_CCITTFAX3)
        entries.push_back(longEntry(TIFFTAG_GROUP3OPTIONS, page.t4Options));
    if (page.hasT6Options && page.layout.compression == COMPRESSION_CCITTFAX4)
        entries.push_back(longEntry(TIFFTAG_GROUP4OPTIONS, page.t6Options));
    return entries;
}

StoredPageWriter::Result StoredPageWriter::AppendAll(const FaxTiffPages& file,
                                                     std::optional<uint64_t> vouchedStrips)
{
    // Where the file stood before this call, for a rewind.
    const Position before{m_end, m_nextField};
    StripDigest copied;
    // The running digest is updated on a copy and kept only when the whole call succeeds.
    StripDigest written = m_written;
    for (size_t page = 0; page < file.Pages().size(); ++page)
    {
        uint32_t crc = 0;
        if (!Append(file, page, &crc))
            return Result::Failed;
        copied.AddPage(crc, file.Pages()[page].DataBytes());
        written.AddPage(crc, file.Pages()[page].DataBytes());
    }
    // Everything is written out before the digest is compared.
    if (!Flush())
        return Result::Failed;
    // When the copied strips' digest differs from the vouched one, the call's pages are taken out
    // again. The result is Failed only when that rewind fails.
    if (vouchedStrips && copied.Value() != *vouchedStrips)
        return Rewind(before) ? Result::Changed : Result::Failed;
    m_written = written;
    m_pages += file.Pages().size();
    return Result::Appended;
}

bool StoredPageWriter::Append(const FaxTiffPages& file, size_t index, uint32_t* crc)
{
    const FaxTiffPages::Page& page = file.Pages().at(index);
    std::vector<Entry> entries = EntriesOf(file, index);
    Entry offsets{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {}};
    Entry counts{TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {}};
    for (const FaxTiffPages::Strip& strip : page.strips)
        counts.values.push_back(strip.bytes);
    offsets.values.resize(counts.values.size());

    // A directory must start on an even offset: an m_end of 1001 gives 1002, and the pad byte is
    // staged below.
    const uint64_t at = m_end + (m_end & 1); // directories start on a word
    size_t outOfLine = 0;
    // Offsets and byte counts go out of line once a page has two or more strips (more than four
    // bytes).
    for (const Entry* entry : {&offsets, &counts})
        outOfLine += ValueBytes(entry->type, entry->values.size()) > 4
                         ? ValueBytes(entry->type, entry->values.size())
                         : 0;
    // Each RATIONAL takes 8 out-of-line bytes; every other entry from EntriesOf holds one value
    // that fits in its entry.
    for (const Entry& entry : entries)
        outOfLine += entry.type == TIFF_RATIONAL ? 8 : 0;
    // The +2 is for the offsets and counts entries, which are not yet in entries.
    const uint64_t dataAt = at + DirectorySize(entries.size() + 2, outOfLine);
    const uint64_t end = dataAt + page.DataBytes();
    // Checked before anything is staged, so a page that would not fit leaves the output as it was,
    // with only the reason recorded.
    if (end > kMaxFileBytes)
        return Fail(QStringLiteral("the fax would pass the 4 GiB a TIFF file can hold"));
    uint64_t next = dataAt;
    // Strips are laid back to back from dataAt in their order, whatever their places in the
    // source.
    for (size_t k = 0; k < page.strips.size(); ++k)
    {
        offsets.values[k] = uint32_t(next);
        next += page.strips[k].bytes;
    }
    entries.push_back(std::move(offsets));
    entries.push_back(std::move(counts));
    const size_t entryCount = entries.size();
    // The order follows the file's bytes: the pad byte, then the previous link (which may still be
    // in the staged bytes), then the directory at at, then the strips from dataAt.
    if ((at != m_end && !Stage({0})) || !LinkTo(at) || !Stage(Directory(std::move(entries), at)) ||
        !CopyStrips(file, index, crc))
        return false;
    // The new directory's next-link sits right after its entries.
    m_nextField = at + 2 + entryCount * kEntryBytes;
    m_end = end;
    return true;
}

// The last directory names the one at directory: in the bytes gathered when
// it is among them, else where it was written.
bool StoredPageWriter::LinkTo(uint64_t directory)
{
    unsigned char link[4];
    Put(link, uint32_t(directory), 4);
    // A link already written out is patched in the file; one still staged is patched in the
    // buffer.
    if (m_nextField < m_stagedAt)
        return WriteAt(m_nextField, link, sizeof link);
    std::memcpy(m_staged.data() + (m_nextField - m_stagedAt), link, sizeof link);
    return true;
}

bool StoredPageWriter::Stage(const std::vector<unsigned char>& bytes)
{
    // The buffer is flushed first when these bytes would overflow it.
    if (m_stagedBytes + bytes.size() > m_staged.size() && !Flush())
        return false;
    // After that flush the buffer is empty, so writing straight at m_stagedAt keeps the bytes in
    // order.
    if (bytes.size() > m_staged.size())
    {
        // A directory naming a great many strips goes out on its own.
        if (!WriteAt(m_stagedAt, bytes.data(), bytes.size()))
            return false;
        m_stagedAt += bytes.size();
        return true;
    }
    std::memcpy(m_staged.data() + m_stagedBytes, bytes.data(), bytes.size());
    m_stagedBytes += bytes.size();
    return true;
}

bool StoredPageWriter::Flush()
{
    if (m_stagedBytes > 0 && !WriteAt(m_stagedAt, m_staged.data(), m_stagedBytes))
        return false;
    m_stagedAt += m_stagedBytes;
    m_stagedBytes = 0;
    return true;
}

// Takes out what was written since to: the file ends there again, and its
// last directory there names none after it.
bool StoredPageWriter::Rewind(Position to)
{
    // Staged bytes past the rewind point are dropped without being written.
    m_stagedBytes = 0;
    // The file is cut only when bytes past to.end reached it.
    if (m_stagedAt > to.end && ftruncate(m_fd, off_t(to.end)) != 0)
        return Fail(QStringLiteral("cannot write the fax: %1")
                        .arg(QString::fromLocal8Bit(strerror(errno))));
    m_stagedAt = m_end = to.end;
    m_nextField = to.nextField;
    const unsigned char none[4] = {};
    // Zeroes the next-link that had named the directory taken out.
    return WriteAt(m_nextField, none, sizeof none);
}

// The page's strips, gathered with the rest and summed on the way; strips
// that follow each other in the source are read in one go.
bool StoredPageWriter::CopyStrips(const FaxTiffPages& file, size_t index, uint32_t* crc)
{
    const std::vector<FaxTiffPages::Strip>& strips = file.Pages().at(index).strips;
    size_t k = 0;
    // Strips that lie next to each other in the source are read together: strips at 100 (50 bytes)
    // and 150 (30 bytes) make one 80-byte read from 100.
    while (k < strips.size())
    {
        uint64_t from = strips[k].offset;
        uint64_t size = 0;
        do
            size += strips[k++].bytes;
        while (k < strips.size() && strips[k].offset == from + size);
        while (size > 0)
        {
            // A full buffer is flushed, so each chunk fills at most the free space.
            if (m_stagedBytes == m_staged.size() && !Flush())
                return false;
            const size_t chunk = size_t(std::min<uint64_t>(size, m_staged.size() - m_stagedBytes));
            char* into = m_staged.data() + m_stagedBytes;
            // Reads straight into the staging buffer, and the CRC runs over the bytes as staged.
            if (!ReadFully(file.FileDescriptor(), into, chunk, from))
                return Fail(
                    QStringLiteral("%1 could not be copied: it was cut short or cannot be read")
                        .arg(QString::fromStdString(file.Path())));
            *crc = StripDigest::Crc32c(*crc, into, chunk);
            m_stagedBytes += chunk;
            from += chunk;
            size -= chunk;
        }
    }
    return true;
}
