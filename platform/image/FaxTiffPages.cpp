/*
 * Parses a classic TIFF's directory chain straight from a file descriptor, without libtiff, so a
 * merge can check each page's tags and strip bounds and later copy the strips byte for byte. Open
 * checks the 8-byte header, then ReadChain walks the directories: ReadPage decodes each one
 * through the Directory helper, and CheckStrips matches the strip count to the rows and bounds
 * every strip against the file size. All reads go through ReadAt, which checks bounds and serves
 * small reads from a 4096-byte window kept in mutable members, so even const reads change state.
 * After the header, any failure records a message through Fail and leaves the file Damaged with no
 * pages.
 */
#include "FaxTiffPages.h"

#include "FaxImageFile.h"
#include "FaxPageCutter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace
{
// TIFF 6 directory entry: 2 bytes of tag, 2 of type, 4 of count, and 4 of value or offset.
constexpr size_t kEntryBytes = 12;

// Decodes in the file's byte order, not the host's. Example: bytes 01 02 are 258 big-endian and
// 513 little-endian.
uint16_t ShortAt(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t LongAt(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

size_t TypeBytes(uint16_t type)
{
    switch (type)
    {
    case TIFF_BYTE:
        return 1;
    case TIFF_SHORT:
        return 2;
    case TIFF_LONG:
        return 4;
    case TIFF_RATIONAL:
        return 8;
    default:
        return 0; // a type no tag read here has
    }
}
} // namespace

// One directory's entries, their values read where they lie.
class FaxTiffPages::Directory
{
public:
    // The table holds entries * 12 bytes plus the 4-byte next-directory offset, as ReadPage reads
    // it. Entry and NextOffset index into it unchecked, so i must stay below entries. The
    // Directory must not outlive the file it refers to.
    Directory(const FaxTiffPages& file, std::vector<unsigned char> table, uint16_t entries)
        : m_file(file), m_table(std::move(table)), m_entries(entries)
    {
    }

    uint16_t Entries() const { return m_entries; }
    uint16_t Tag(uint16_t i) const { return Short(Entry(i)); }
    // The next-directory offset follows the last entry; 0 ends the chain.
    uint32_t NextOffset() const { return Long(m_table.data() + size_t(m_entries) * kEntryBytes); }

    // The entry's values as unsigned numbers (BYTE, SHORT or LONG); false
    // for another type, or values beyond the file's end.
    bool Numbers(uint16_t i, uint32_t maxCount, std::vector<uint32_t>* values) const
    {
        const unsigned char* entry = Entry(i);
        const uint16_t type = Short(entry + 2);
        const uint32_t count = Long(entry + 4);
        if (type != TIFF_BYTE && type != TIFF_SHORT && type != TIFF_LONG)
            return false;
        // Rejecting count 0 lets callers take front(). maxCount bounds count before it is
        // multiplied by the type size: at most 2^20 LONGs, which is 4 MiB.
        if (count == 0 || count > maxCount)
            return false;
        std::vector<unsigned char> bytes;
        if (!ValueBytes(entry, TypeBytes(type) * count, &bytes))
            return false;
        values->resize(count);
        for (uint32_t k = 0; k < count; ++k)
        {
            const unsigned char* at = bytes.data() + k * TypeBytes(type);
            (*values)[k] = type == TIFF_BYTE ? *at : type == TIFF_SHORT ? Short(at) : Long(at);
        }
        return true;
    }

    bool Number(uint16_t i, uint32_t* value) const
    {
        std::vector<uint32_t> values;
        if (!Numbers(i, 16, &values)) // a few writers repeat a single value
            return false;
        *value = values.front();
        return true;
    }

    bool RationalValue(uint16_t i, Rational* value) const
    {
        const unsigned char* entry = Entry(i);
        std::vector<unsigned char> bytes;
        // Only a single RATIONAL is accepted. Its 8 bytes never fit inside the entry, so the value
        // is always read at its offset.
        if (Short(entry + 2) != TIFF_RATIONAL || Long(entry + 4) != 1 ||
            !ValueBytes(entry, 8, &bytes))
            return false;
        value->numerator = Long(bytes.data());
        value->denominator = Long(bytes.data() + 4);
        return true;
    }

private:
    const unsigned char* Entry(uint16_t i) const
    {
        return m_table.data() + size_t(i) * kEntryBytes;
    }

    // Values of up to four bytes sit in the entry; larger ones where it points.
    bool ValueBytes(const unsigned char* entry, size_t size,
                    std::vector<unsigned char>* bytes) const
    {
        // Example: a SHORT with count 2 is 4 bytes and sits in the entry; with count 3 it is 6
        // bytes and is read at the offset.
        if (size <= 4)
        {
            bytes->assign(entry + 8, entry + 8 + size);
            return true;
        }
        const uint32_t at = Long(entry + 8);
        // An offset or size beyond the file fails before any buffer is sized or read.
        if (!m_file.Holds(at, size))
            return false;
        bytes->resize(size);
        return m_file.ReadAt(at, bytes->data(), size);
    }
    uint16_t Short(const unsigned char* p) const { return ShortAt(p, m_file.m_bBigEndian); }
    uint32_t Long(const unsigned char* p) const { return LongAt(p, m_file.m_bBigEndian); }

    const FaxTiffPages& m_file;
    std::vector<unsigned char> m_table;
    uint16_t m_entries;
};

// Example: height 2292 with rowsPerStrip 0 or 5000 gives 2292, one strip; with 100 it gives 100.
// Height must be nonzero, because CheckStrips divides by this.
uint32_t FaxTiffPages::Page::RowsPerStrip() const
{
    return rowsPerStrip == 0 || rowsPerStrip > height ? height : rowsPerStrip;
}

// Applies FaxTiff::IsFaxPage's test to the parsed tags, without libtiff. An unset rational has the
// value 0 and so fails the resolution test.
bool FaxTiffPages::Page::IsFaxPage() const
{
    const bool inches =
        resolutionUnit == kAbsent || resolutionUnit == RESUNIT_INCH; // inch is TIFF's default
    return layout.IsRawCopyable() && layout.compression == COMPRESSION_CCITTFAX3 &&
           width == uint32_t(FaxTiff::kPageWidth) && FaxPageCutter::KeepsFaxPage(height) &&
           inches && std::fabs(xResolution.Value() - FaxTiff::kXDpi) < 1.0 &&
           std::fabs(yResolution.Value() - FaxTiff::kYDpi) < 1.0;
}

// Summed in 64 bits, so even 2^20 strips of nearly 4 GiB each cannot overflow.
uint64_t FaxTiffPages::Page::DataBytes() const
{
    uint64_t total = 0;
    for (const Strip& strip : strips)
        total += strip.bytes;
    return total;
}

FaxTiffPages::~FaxTiffPages()
{
    Close();
}

// Resets what Open fills, so the object can be opened again. m_path, m_strError and the byte order
// remain until the next Open overwrites them.
void FaxTiffPages::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_fileSize = 0;
    m_window.clear();
    m_windowAt = 0;
    m_pages.clear();
    m_nPagesBeforeLoop = 0;
}

bool FaxTiffPages::Holds(uint64_t offset, uint64_t size) const
{
    // Written as a subtraction so offset + size cannot overflow. Example: in a 1000-byte file,
    // offset 990 holds size 10 but not 11.
    return offset <= m_fileSize && size <= m_fileSize - offset;
}

bool FaxTiffPages::ReadAt(uint64_t offset, void* into, size_t size) const
{
    if (!Holds(offset, size))
        return false;
    // Reads up to the window's size go through the cache; larger ones, such as strips, bypass it
    // and leave the cached directory bytes in place.
    if (size <= kWindowBytes)
        return ReadThroughWindow(offset, into, size);
    return ReadDirect(offset, into, size);
}

// A directory's count, its entries and the values they point to mostly lie
// together: one read serves them all, where a read each would cost a
// system call each for every page of every file merged.
bool FaxTiffPages::ReadThroughWindow(uint64_t offset, void* into, size_t size) const
{
    // Testing offset >= m_windowAt first keeps the subtraction from wrapping; an empty window
    // contains no read of nonzero size.
    const bool inside = offset >= m_windowAt && offset - m_windowAt + size <= m_window.size();
    if (!inside)
    {
        // A refill starts at offset and takes up to 4096 bytes, fewer near the end. The Holds
        // check in ReadAt guarantees the requested size fits. Example: in a 5000-byte file, offset
        // 4500 loads 500 bytes.
        const size_t wanted = size_t(std::min<uint64_t>(kWindowBytes, m_fileSize - offset));
        m_window.resize(wanted);
        m_windowAt = offset;
        if (!ReadDirect(offset, m_window.data(), wanted))
        {
            // Cleared on failure, so a partly filled window is never served later.
            m_window.clear();
            return false;
        }
    }
    std::memcpy(into, m_window.data() + (offset - m_windowAt), size);
    return true;
}

// pread keeps no file position, so reads need no seeks. Short reads loop until every byte has
// arrived.
bool FaxTiffPages::ReadDirect(uint64_t offset, void* into, size_t size) const
{
    auto* bytes = static_cast<char*>(into);
    while (size > 0)
    {
        const ssize_t read = pread(m_fd, bytes, size, off_t(offset));
        if (read <= 0)
            return false; // cut short since it was measured, or unreadable
        bytes += read;
        offset += uint64_t(read);
        size -= size_t(read);
    }
    return true;
}

// Always returns false, so callers can return its result directly; the message is prefixed with
// the path.
bool FaxTiffPages::Fail(const QString& why)
{
    m_strError = QStringLiteral("%1: %2").arg(QString::fromStdString(m_path), why);
    return false;
}

FaxTiffPages::Status FaxTiffPages::Open(const std::string& path)
{
    // Close first, so a reused object starts empty.
    Close();
    m_path = path;
    m_strError.clear();
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // Only an unopenable file gives NotClassic with an error text. Header mismatches below return
    // NotClassic silently, leaving the file for libtiff, as does a file shorter than 8 bytes.
    if (m_fd < 0 || fstat(m_fd, &info) != 0)
    {
        Fail(QStringLiteral("cannot be opened"));
        return Status::NotClassic;
    }
    m_fileSize = uint64_t(info.st_size);
    unsigned char header[8];
    if (!ReadAt(0, header, sizeof header))
        return Status::NotClassic;
    // "II" marks little-endian and "MM" big-endian.
    const bool little = header[0] == 'I' && header[1] == 'I';
    if (!little && !(header[0] == 'M' && header[1] == 'M'))
        return Status::NotClassic;
    m_bBigEndian = !little;
    if (ShortAt(header + 2, m_bBigEndian) != 42) // 43 is BigTIFF
        return Status::NotClassic;
    const uint32_t first = LongAt(header + 4, m_bBigEndian);
    if (!ReadChain(first))
    {
        // A Damaged file offers no pages, only ErrorString and PagesBeforeLoop.
        m_pages.clear();
        return Status::Damaged;
    }
    return Status::Read;
}

bool FaxTiffPages::ReadChain(uint32_t offset)
{
    // A first offset of 0 is an empty chain.
    if (offset == 0)
        return Fail(QStringLiteral("holds no page"));
    // Visited offsets stop a chain that loops back, which would otherwise be read forever.
    // Example: directories A, B, C with C pointing back to B stop when B repeats, after 3 pages.
    std::set<uint32_t> seen;
    // Directories may all name one array of strips: the strips of the whole
    // file are counted, so that a small file cannot claim endless memory.
    uint64_t strips = 0;
    while (offset != 0)
    {
        if (!seen.insert(offset).second)
        {
            // Recorded before Open clears the pages, so the count survives as PagesBeforeLoop.
            m_nPagesBeforeLoop = m_pages.size();
            return Fail(
                QStringLiteral("its directories run in a loop after page %1").arg(m_pages.size()));
        }
        // The page reader's cap: a file it would show cut is not merged.
        if (m_pages.size() == size_t(FaxImageFile::kMaxPages))
            return Fail(QStringLiteral("holds more than %1 pages").arg(FaxImageFile::kMaxPages));
        Page page;
        // ReadPage moves offset on to the next directory through its out parameter.
        if (!ReadPage(offset, &page, &offset) || !CheckStrips(page, m_pages.size()))
            return false;
        strips += page.strips.size();
        if (strips > kMaxStrips)
            return Fail(QStringLiteral("holds more than %1 strips").arg(kMaxStrips));
        m_pages.push_back(std::move(page));
    }
    return true;
}

bool FaxTiffPages::ReadPage(uint32_t offset, Page* page, uint32_t* next)
{
    const int number = int(m_pages.size()) + 1;
    const auto broken = [this, number](const QString& what)
    { return Fail(QStringLiteral("page %1: %2").arg(number).arg(what)); };
    unsigned char count[2];
    if (!ReadAt(offset, count, sizeof count))
        return broken(QStringLiteral("its directory lies beyond the file's end"));
    const uint16_t entries = ShortAt(count, m_bBigEndian);
    // The extra 4 bytes bring the next-directory offset along with the entries. At most 65535
    // entries make 786424 bytes.
    std::vector<unsigned char> table(size_t(entries) * kEntryBytes + 4);
    // An empty directory is rejected, and ReadAt's bounds check covers the whole table read.
    if (entries == 0 || !ReadAt(uint64_t(offset) + 2, table.data(), table.size()))
        return broken(QStringLiteral("its directory is cut short"));
    const Directory directory(*this, std::move(table), entries);
    std::vector<uint32_t> offsets, counts;
    // Recognized tags are stored in page; if a tag appears twice, the later value overwrites the
    // earlier.
    for (uint16_t i = 0; i < directory.Entries(); ++i)
    {
        const uint16_t tag = directory.Tag(i);
        uint32_t value = 0;
        bool ok = true;
        switch (tag)
        {
        case TIFFTAG_SUBFILETYPE:
            ok = directory.Number(i, &page->subfileType);
            break;
        case TIFFTAG_IMAGEWIDTH:
            ok = directory.Number(i, &page->width);
            break;
        case TIFFTAG_IMAGELENGTH:
            ok = directory.Number(i, &page->height);
            break;
        case TIFFTAG_ROWSPERSTRIP:
            ok = directory.Number(i, &page->rowsPerStrip);
            break;
        case TIFFTAG_GROUP3OPTIONS:
            // hasT4Options is true only when the value was read.
            ok = page->hasT4Options = directory.Number(i, &page->t4Options);
            break;
        case TIFFTAG_GROUP4OPTIONS:
            ok = page->hasT6Options = directory.Number(i, &page->t6Options);
            break;
        case TIFFTAG_STRIPOFFSETS:
            // A strip array may hold up to kMaxStrips values; a larger one fails the page.
            ok = directory.Numbers(i, uint32_t(kMaxStrips), &offsets);
            break;
        case TIFFTAG_STRIPBYTECOUNTS:
            ok = directory.Numbers(i, uint32_t(kMaxStrips), &counts);
            break;
        case TIFFTAG_XRESOLUTION:
            ok = directory.RationalValue(i, &page->xResolution);
            break;
        case TIFFTAG_YRESOLUTION:
            ok = directory.RationalValue(i, &page->yResolution);
            break;
        case TIFFTAG_TILEWIDTH:
        case TIFFTAG_TILELENGTH:
        case TIFFTAG_TILEOFFSETS:
            // Tile tags only mark the page tiled. CheckStrips then skips the page's strips, and
            // the layout test rejects it.
            page->layout.tiled = true;
            break;
        case TIFFTAG_BITSPERSAMPLE:
        case TIFFTAG_SAMPLESPERPIXEL:
        case TIFFTAG_COMPRESSION:
        case TIFFTAG_PHOTOMETRIC:
        case TIFFTAG_FILLORDER:
        case TIFFTAG_ORIENTATION:
        case TIFFTAG_PLANARCONFIG:
        case TIFFTAG_RESOLUTIONUNIT:
        {
            // Several bits or samples name one value for each sample: a
            // page with more than one sample is no bilevel page anyway.
            std::vector<uint32_t> values;
            // Up to 4 values are accepted, for example BitsPerSample 8,8,8, but only the first is
            // kept, and it must fit in 16 bits.
            ok = directory.Numbers(i, 4, &values) && values.front() <= 0xffff;
            value = ok ? values.front() : 0;
            // A BitsPerSample with several values stores 0, which the layout rejects even when the
            // first value is 1.
            const bool single = values.size() == 1;
            if (tag == TIFFTAG_BITSPERSAMPLE)
                page->layout.bitsPerSample = single ? uint16_t(value) : 0;
            else if (tag == TIFFTAG_SAMPLESPERPIXEL)
                page->layout.samplesPerPixel = uint16_t(value);
            else if (tag == TIFFTAG_COMPRESSION)
                page->layout.compression = uint16_t(value);
            else if (tag == TIFFTAG_PHOTOMETRIC)
                page->layout.photometric = uint16_t(value);
            else if (tag == TIFFTAG_FILLORDER)
                page->fillOrder = uint16_t(value);
            else if (tag == TIFFTAG_ORIENTATION)
                page->orientation = uint16_t(value);
            else if (tag == TIFFTAG_PLANARCONFIG)
                page->planarConfig = uint16_t(value);
            else
                page->resolutionUnit = uint16_t(value);
            break;
        }
        default:
            break; // tags a page can be merged without
        }
        if (!ok)
            return broken(QStringLiteral("tag %1 has a value no reader can take").arg(tag));
    }
    // Required before CheckStrips, which divides by RowsPerStrip, and that would be 0 with a
    // height of 0.
    if (page->width == 0 || page->height == 0)
        return broken(QStringLiteral("it has no size"));
    // A missing strip tag leaves its array empty. CheckStrips then rejects an untiled page, since
    // it expects at least one strip.
    if (offsets.size() != counts.size())
        return broken(QStringLiteral("its strips' offsets and sizes do not pair up"));
    page->strips.resize(offsets.size());
    for (size_t k = 0; k < offsets.size(); ++k)
        page->strips[k] = Strip{offsets[k], counts[k]};
    *next = directory.NextOffset();
    return true;
}

bool FaxTiffPages::CheckStrips(const Page& page, size_t index)
{
    if (page.layout.tiled)
        return true; // never copied as stored: libtiff reads such a page
    const auto broken = [this, index](const QString& what)
    { return Fail(QStringLiteral("page %1: %2").arg(index + 1).arg(what)); };
    // Ceiling division. Example: height 2292 with 100 rows per strip expects (2292 + 99) / 100 =
    // 23 strips.
    const uint64_t expected =
        (uint64_t(page.height) + page.RowsPerStrip() - 1) / page.RowsPerStrip();
    if (page.strips.size() != expected)
        return broken(QStringLiteral("it has %1 strips for %2 rows of %3")
                          .arg(page.strips.size())
                          .arg(page.height)
                          .arg(page.RowsPerStrip()));
    for (size_t k = 0; k < page.strips.size(); ++k)
    {
        const Strip& strip = page.strips[k];
        // A zero-byte strip fails the page, just like one that runs past the end.
        if (strip.bytes == 0)
            return broken(QStringLiteral("strip %1 is empty").arg(k + 1));
        if (!Holds(strip.offset, strip.bytes))
            return broken(QStringLiteral("strip %1 lies beyond the file's end").arg(k + 1));
    }
    return true;
}

bool FaxTiffPages::ReadStrip(size_t page, size_t strip, QByteArray* data) const
{
    if (page >= m_pages.size() || strip >= m_pages[page].strips.size())
        return false;
    const Strip& stored = m_pages[page].strips[strip];
    // Keeps the buffer within libtiff's 256 MiB cap, whatever size the file claims, which also
    // stays within int's range for resize.
    if (stored.bytes > uint32_t(FaxTiff::kMaxLibtiffAlloc))
        return false;
    data->resize(int(stored.bytes));
    if (!ReadAt(stored.offset, data->data(), size_t(stored.bytes)))
        return false;
    // LSB-first strips are reversed in place, so every strip comes out MSB-first. Example: 0x01
    // becomes 0x80.
    if (m_pages[page].fillOrder == FILLORDER_LSB2MSB)
        TIFFReverseBits(reinterpret_cast<uint8_t*>(data->data()), tmsize_t(data->size()));
    return true;
}

// A file without pages is not copyable. PlanarConfig passes when absent (0) or contiguous (1) and
// fails above that.
bool FaxTiffPages::AllPagesRawCopyable() const
{
    if (m_pages.empty())
        return false;
    for (const Page& page : m_pages)
        if (page.IsReducedImage() || !page.layout.IsRawCopyable() ||
            page.planarConfig > PLANARCONFIG_CONTIG)
            return false;
    return true;
}
