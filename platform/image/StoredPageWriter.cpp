#include "StoredPageWriter.h"

#include "FaxTiffPages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tiffio.h>
#include <unistd.h>

namespace
{
constexpr size_t kEntryBytes = 12;

size_t ValueBytes(uint16_t type, size_t count)
{
    return count * (type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : 4 /* RATIONAL halves */);
}

// The directory, its link to the next one, and the values too large for
// their entries.
uint64_t DirectorySize(size_t entries, size_t outOfLine)
{
    return 2 + entries * kEntryBytes + 4 + outOfLine;
}

// The kernel copies between files of one file system; across others (or
// where it cannot) the bytes go through a buffer.
bool CopyThroughBuffer(int in, off_t from, int out, off_t to, uint64_t size)
{
    std::vector<char> buffer(size_t(std::min<uint64_t>(size, 1 << 20)));
    while (size > 0)
    {
        const size_t chunk = size_t(std::min<uint64_t>(size, buffer.size()));
        const ssize_t read = pread(in, buffer.data(), chunk, from);
        if (read <= 0 || pwrite(out, buffer.data(), size_t(read), to) != read)
            return false;
        from += read;
        to += read;
        size -= uint64_t(read);
    }
    return true;
}

bool CopyRange(int in, off_t from, int out, off_t to, uint64_t size)
{
    while (size > 0)
    {
        const ssize_t copied = copy_file_range(in, &from, out, &to, size_t(size), 0);
        if (copied > 0)
        {
            size -= uint64_t(copied);
            continue;
        }
        if (copied == 0)
            return false; // the source ends before its strips do
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            return CopyThroughBuffer(in, from, out, to, size);
        return false;
    }
    return true;
}
} // namespace

void StoredPageWriter::Put(std::vector<unsigned char>& bytes, size_t at, uint32_t value,
                           int size) const
{
    for (int k = 0; k < size; ++k)
        bytes[at + size_t(k)] = (unsigned char)(value >> (8 * (m_bBigEndian ? size - 1 - k : k)));
}

bool StoredPageWriter::Fail(const QString& why)
{
    if (m_strError.isEmpty())
        m_strError = why;
    return false;
}

bool StoredPageWriter::WriteAt(uint64_t offset, const std::vector<unsigned char>& bytes)
{
    if (pwrite(m_fd, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size()))
        return true;
    return Fail(
        QStringLiteral("cannot write the fax: %1").arg(QString::fromLocal8Bit(strerror(errno))));
}

bool StoredPageWriter::Start()
{
    std::vector<unsigned char> header(8, 0);
    header[0] = header[1] = m_bBigEndian ? 'M' : 'I';
    Put(header, 2, 42, 2);
    m_end = header.size();
    m_nextField = 4; // the first directory's offset
    return WriteAt(0, header);
}

std::vector<unsigned char> StoredPageWriter::Directory(std::vector<Entry> entries,
                                                       uint64_t at) const
{
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const size_t tableEnd = 2 + entries.size() * kEntryBytes + 4;
    std::vector<unsigned char> bytes(tableEnd, 0);
    Put(bytes, 0, uint32_t(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& entry = entries[i];
        const size_t field = 2 + i * kEntryBytes;
        const bool rational = entry.type == TIFF_RATIONAL;
        const int size = entry.type == TIFF_SHORT ? 2 : 4;
        Put(bytes, field, entry.tag, 2);
        Put(bytes, field + 2, entry.type, 2);
        Put(bytes, field + 4, uint32_t(rational ? 1 : entry.values.size()), 4);
        size_t valuesAt = field + 8;
        if (ValueBytes(entry.type, entry.values.size()) > 4)
        {
            valuesAt = bytes.size();
            Put(bytes, field + 8, uint32_t(at + valuesAt), 4);
            bytes.resize(bytes.size() + ValueBytes(entry.type, entry.values.size()));
        }
        for (size_t k = 0; k < entry.values.size(); ++k)
            Put(bytes, valuesAt + k * size_t(size), entry.values[k], size);
    }
    return bytes; // the link to the next directory stays 0 until there is one
}

namespace
{
std::vector<uint32_t> Rational(const FaxTiffPages::Rational& value)
{
    return {value.numerator, value.denominator};
}
} // namespace

bool StoredPageWriter::Append(const FaxTiffPages& file, size_t index)
{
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
    Entry offsets{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {}};
    Entry counts{TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {}};
    for (const FaxTiffPages::Strip& strip : page.strips)
        counts.values.push_back(strip.bytes);
    offsets.values.resize(counts.values.size());

    const uint64_t at = m_end + (m_end & 1); // directories start on a word
    size_t outOfLine = 0;
    for (const Entry* entry : {&offsets, &counts})
        outOfLine += ValueBytes(entry->type, entry->values.size()) > 4
                         ? ValueBytes(entry->type, entry->values.size())
                         : 0;
    for (const Entry& entry : entries)
        outOfLine += entry.type == TIFF_RATIONAL ? 8 : 0;
    const uint64_t dataAt = at + DirectorySize(entries.size() + 2, outOfLine);
    const uint64_t end = dataAt + page.DataBytes();
    if (end > kMaxFileBytes)
        return Fail(QStringLiteral("the fax would pass the 4 GiB a TIFF file can hold"));
    uint64_t next = dataAt;
    for (size_t k = 0; k < page.strips.size(); ++k)
    {
        offsets.values[k] = uint32_t(next);
        next += page.strips[k].bytes;
    }
    entries.push_back(std::move(offsets));
    entries.push_back(std::move(counts));
    const size_t entryCount = entries.size();
    std::vector<unsigned char> link(4, 0);
    Put(link, 0, uint32_t(at), 4);
    if (!WriteAt(at, Directory(std::move(entries), at)) || !CopyStrips(file, index, dataAt) ||
        !WriteAt(m_nextField, link))
        return false;
    m_nextField = at + 2 + entryCount * kEntryBytes;
    m_end = end;
    return true;
}

// Strips that follow each other in the source are copied in one go.
bool StoredPageWriter::CopyStrips(const FaxTiffPages& file, size_t index, uint64_t at)
{
    const std::vector<FaxTiffPages::Strip>& strips = file.Pages().at(index).strips;
    size_t k = 0;
    while (k < strips.size())
    {
        const uint64_t from = strips[k].offset;
        uint64_t size = 0;
        do
            size += strips[k++].bytes;
        while (k < strips.size() && strips[k].offset == from + size);
        if (!CopyRange(file.FileDescriptor(), off_t(from), m_fd, off_t(at), size))
            return Fail(QStringLiteral("%1 could not be copied: it was cut short or cannot be read")
                            .arg(QString::fromStdString(file.Path())));
        at += size;
    }
    return true;
}
