/*
 * Builds a fax TIFF in a temporary file created by mkstemp next to the target. libtiff takes the
 * file lazily when the first page is added, or StartFromCopyOf first fills it with another file's
 * bytes and reopens it for appending. Pages come either from one-bit images encoded as G3 or from
 * another file's compressed strips copied unchanged. FinishPage closes each directory and counts
 * it. Any failure sets m_bFailed, which refuses every later page. Commit flushes and renames the
 * file onto the target, while Discard closes the file and unlinks it.
 */
#include "FaxTiffWriter.h"

#include "FaxPicture.h"
#include "FaxTiff.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace
{
// A compressed fax page is a few hundred KiB; a strip claiming more than this
// comes from a broken file and is not worth an allocation.
constexpr uint64_t kMaxRawStrip = 64ull * 1024 * 1024;

// T must be the type libtiff stores for the tag, or the read and the set go wrong.
template <typename T> bool CopyField(TIFF* src, TIFF* dst, uint32_t tag)
{
    T value{};
    if (TIFFGetField(src, tag, &value) != 1)
        return true; // absent in the source: absent in the copy
    return TIFFSetField(dst, tag, value) == 1;
}

// Whole dots per inch: Qt keeps dots per metre, which do not round-trip 204.
float DpiOf(int dotsPerMeter, float fallback)
{
    // For example, 8031 dots per metre times 0.0254 gives 203.99, which rounds to 204. A value of
    // 0, meaning no resolution is set, takes the fallback.
    return dotsPerMeter > 0 ? std::round(float(dotsPerMeter) * 0.0254f) : fallback;
}
} // namespace

FaxTiffWriter::FaxTiffWriter(const std::string& target) : m_target(target)
{
    // The temporary file sits in the target's directory, so the rename in Commit stays on one file
    // system.
    std::string pattern = target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    // On failure the temporary path stays empty, so IsOpen reports false and every later call is
    // refused.
    if (fd < 0)
        return;
    m_tempPath = pattern;
    m_fd = fd;
    // mkstemp creates the file readable by its owner only.
    fchmod(fd, 0644); // an ordinary document, not a secret
}

// libtiff takes the file only with the first page: a file that starts as a
// copy of another is never truncated, which would make ext4 flush it to disk.
bool FaxTiffWriter::EnsureTiff()
{
    if (m_pTiff)
        return true;
    if (m_fd < 0 || m_bFailed)
        return false;
    m_pTiff = FaxTiff::OpenQuiet(m_tempPath, "w", m_fd);
    if (!m_pTiff)
    {
        close(m_fd);
        m_bFailed = true;
    }
    // After any attempt to open, the writer no longer owns the descriptor: it is closed here on
    // failure, and otherwise the TIFF handle holds it.
    m_fd = -1; // libtiff closes it from now on
    return m_pTiff != nullptr;
}

FaxTiffWriter::~FaxTiffWriter()
{
    Discard();
}

void FaxTiffWriter::Discard()
{
    // The raw descriptor is closed before libtiff's handle, and the file is unlinked last. After a
    // successful Commit the path is already cleared, so the renamed file is kept.
    if (m_fd >= 0)
    {
        close(m_fd);
        m_fd = -1;
    }
    if (m_pTiff)
    {
        TIFFClose(m_pTiff);
        m_pTiff = nullptr;
    }
    if (!m_tempPath.empty())
    {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool FaxTiffWriter::FinishPage()
{
    // Writing the directory ends this page; the next set of tags starts a new directory.
    if (!TIFFWriteDirectory(m_pTiff))
    {
        m_bFailed = true;
        return false;
    }
    ++m_nPages;
    return true;
}

bool FaxTiffWriter::AddImagePage(const QImage& page)
{
    if (page.isNull() || page.depth() != 1 || !EnsureTiff() || m_bFailed)
        return false;
    // Format_MonoLSB is converted to most-significant-bit-first order, which matches the fill
    // order written below.
    const QImage mono =
        page.format() == QImage::Format_Mono ? page : page.convertToFormat(QImage::Format_Mono);
    const uint32_t width = uint32_t(mono.width());
    const uint32_t height = uint32_t(mono.height());
    TIFFSetField(m_pTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(m_pTiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(m_pTiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(m_pTiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(m_pTiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(m_pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_pTiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // Fill bits pad each G3 end-of-line code to a byte boundary.
    TIFFSetField(m_pTiff, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS));
    TIFFSetField(m_pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(m_pTiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(m_pTiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(m_pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(m_pTiff, TIFFTAG_XRESOLUTION, DpiOf(mono.dotsPerMeterX(), FaxTiff::kXDpi));
    TIFFSetField(m_pTiff, TIFFTAG_YRESOLUTION, DpiOf(mono.dotsPerMeterY(), FaxTiff::kYDpi));
    TIFFSetField(m_pTiff, TIFFTAG_ROWSPERSTRIP, height); // one strip per page

    // Min-is-white wants a set bit for black, whatever the image's colour table says.
    const QVector<QRgb> colours = mono.colorTable();
    // If index 1 is light, a set bit means white, so every byte is flipped. A table of black then
    // white gives grey 255 at index 1, which is above 127, so the bits are flipped.
    const bool invert = colours.size() > 1 && qGray(colours[1]) > 127;
    const size_t bytes = (width + 7) / 8;
    std::vector<unsigned char> line(bytes);
    for (uint32_t row = 0; row < height; ++row)
    {
        const uchar* source = mono.constScanLine(int(row));
        for (size_t i = 0; i < bytes; ++i)
            line[i] = invert ? uchar(~source[i]) : source[i];
        if (TIFFWriteScanline(m_pTiff, line.data(), row, 0) != 1)
        {
            m_bFailed = true;
            return false;
        }
    }
    return FinishPage();
}

bool FaxTiffWriter::AddRawPage(TIFF* src)
{
    if (!FaxTiff::IsRawCopyable(src) || !EnsureTiff() || m_bFailed)
        return false;
    uint16_t compression = COMPRESSION_NONE;
    // An absent tag defaults to no compression, which is then set on the new page.
    TIFFGetFieldDefaulted(src, TIFFTAG_COMPRESSION, &compression);
    // The codec must be chosen before its own tags can be set.
    bool ok = TIFFSetField(m_pTiff, TIFFTAG_COMPRESSION, compression) == 1 &&
              TIFFSetField(m_pTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) == 1 &&
              CopyField<uint32_t>(src, m_pTiff, TIFFTAG_IMAGEWIDTH) &&
              CopyField<uint32_t>(src, m_pTiff, TIFFTAG_IMAGELENGTH) &&
              CopyField<uint16_t>(src, m_pTiff, TIFFTAG_BITSPERSAMPLE) &&
              CopyField<uint16_t>(src, m_pTiff, TIFFTAG_SAMPLESPERPIXEL) &&
              CopyField<uint16_t>(src, m_pTiff, TIFFTAG_PHOTOMETRIC) &&
              CopyField<uint16_t>(src, m_pTiff, TIFFTAG_FILLORDER) &&
              CopyField<uint16_t>(src, m_pTiff, TIFFTAG_ORIENTATION) &&
              CopyField<uint16_t>(src, m_pTiff, TIFFTAG_PLANARCONFIG) &&
              CopyField<uint16_t>(src, m_pTiff, TIFFTAG_RESOLUTIONUNIT) &&
              CopyField<float>(src, m_pTiff, TIFFTAG_XRESOLUTION) &&
              CopyField<float>(src, m_pTiff, TIFFTAG_YRESOLUTION) &&
              CopyField<uint32_t>(src, m_pTiff, TIFFTAG_ROWSPERSTRIP);
    // Each CCITT codec has its own options tag, and only the tag that matches the chosen codec is
    // copied.
    if (ok && compression == COMPRESSION_CCITTFAX3)
        ok = CopyField<uint32_t>(src, m_pTiff, TIFFTAG_GROUP3OPTIONS);
    if (ok && compression == COMPRESSION_CCITTFAX4)
        ok = CopyField<uint32_t>(src, m_pTiff, TIFFTAG_GROUP4OPTIONS);

    uint64_t* byteCounts = nullptr;
    if (!ok || TIFFGetField(src, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) != 1 || !byteCounts)
    {
        m_bFailed = true;
        return false;
    }
    // Strips are written at the same indices they are read from, so the copied width, length and
    // rows per strip must give the same strip count.
    const uint32_t strips = TIFFNumberOfStrips(src);
    std::vector<unsigned char> buffer;
    for (uint32_t strip = 0; strip < strips; ++strip)
    {
        const uint64_t size = byteCounts[strip];
        // An empty strip, or one larger than 64 MiB, is treated as a broken file.
        if (size == 0 || size > kMaxRawStrip)
        {
            m_bFailed = true;
            return false;
        }
        buffer.resize(size_t(size));
        if (TIFFReadRawStrip(src, strip, buffer.data(), tmsize_t(size)) != tmsize_t(size) ||
            TIFFWriteRawStrip(m_pTiff, strip, buffer.data(), tmsize_t(size)) != tmsize_t(size))
        {
            m_bFailed = true;
            return false;
        }
    }
    return FinishPage();
}

bool FaxTiffWriter::CopyBytes(const std::string& from)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    while (ok)
    {
        // The kernel copies up to 1 GiB per call until a return of 0 marks the end of the source;
        // an interrupted call is simply repeated.
        const ssize_t copied = copy_file_range(in, nullptr, m_fd, nullptr, 1 << 30, 0);
        if (copied == 0)
            break;
        if (copied < 0 && errno != EINTR)
            ok = false;
    }
    if (in >= 0)
        close(in);
    // The descriptor is closed even when the copy fails, because the file is reopened by path
    // afterwards.
    if (close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    return ok;
}

bool FaxTiffWriter::StartFromCopyOf(const std::string& path)
{
    if (m_pTiff || m_fd < 0 || m_bFailed)
        return false;
    if (CopyBytes(path))
        m_pTiff = FaxTiff::OpenQuiet(m_tempPath, "a");
    if (!m_pTiff)
    {
        m_bFailed = true;
        return false;
    }
    // A copied file with no directories returns false without marking the writer as failed.
    m_nPages = int(TIFFNumberOfDirectories(m_pTiff));
    return m_nPages > 0;
}

bool FaxTiffWriter::AddAllPages(TIFF* src, CopyRule rule)
{
    const tdir_t pages = TIFFNumberOfDirectories(src);
    // Pages are walked in file order; seeking each by number would read the
    // chain of directories from the start every time.
    if (!TIFFSetDirectory(src, 0))
        return false;
    do
    {
        const bool raw =
            rule == CopyRule::AnyBilevel ? FaxTiff::IsRawCopyable(src) : FaxTiff::IsFaxPage(src);
        // Pages that are not copied raw are decoded to an RGB image and redrawn as a fax page.
        const bool added = raw ? AddRawPage(src)
                               : AddImagePage(FaxPicture::ToFaxPage(FaxTiff::ReadPageImage(src)));
        if (!added)
            return false;
    } while (TIFFReadDirectory(src));
    // Stopping early on a broken directory is not the end of the file.
    return TIFFCurrentDirectory(src) + 1 == pages;
}

bool FaxTiffWriter::Commit()
{
    // A writer with no pages never replaces the target; its temporary file is removed instead.
    if (!m_pTiff || m_bFailed || m_nPages == 0)
    {
        Discard();
        return false;
    }
    const bool flushed = TIFFFlush(m_pTiff) == 1;
    TIFFClose(m_pTiff);
    m_pTiff = nullptr;
    // Because both paths are in one directory, rename swaps in the new file whole, replacing any
    // old target.
    if (!flushed || std::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
    {
        Discard();
        return false;
    }
    // Clearing the path keeps the destructor from unlinking the file that now has the target's
    // name.
    m_tempPath.clear();
    return true;
}
