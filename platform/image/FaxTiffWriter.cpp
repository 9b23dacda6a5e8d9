/*
 * Writes a TIFF of fax pages into a temporary file beside the target and renames it over the
 * target only in Commit, so a failed write never replaces an existing file. Pages arrive by three
 * routes: stored pages appended byte for byte through StoredPageWriter while the descriptor is
 * still raw, strips copied raw from another libtiff file, and pictures encoded row by row.
 * EnsureTiff hands the file to libtiff with the first libtiff page, reopening it for append after
 * any stored pages. StartFromCopyOf instead starts from a byte copy of an existing file. Any
 * failure sets m_bFailed, after which later additions fail and Commit discards the file.
 */
#include "FaxTiffWriter.h"

#include "FaxImageFile.h"
#include "FaxPageBands.h"
#include "FaxPageCutter.h"
#include "FaxPicture.h"
#include "FaxTiff.h"
#include "FaxTiffPages.h"
#include "PrivateFileMode.h"
#include "StoredPageWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// T must match libtiff's type for the tag. A tag absent from the source counts as success, so only
// a refused set fails.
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
    // Example: 204 dpi kept as 8031 dots per metre gives 203.99, which rounds back to 204. Zero or
    // negative values use the fallback.
    return dotsPerMeter > 0 ? std::round(float(dotsPerMeter) * 0.0254f) : fallback;
}
} // namespace

FaxTiffWriter::FaxTiffWriter(const std::string& target) : m_target(target)
{
    // mkstemp replaces the six X's and creates the file in the target's directory, so the later
    // rename stays within one file system.
    std::string pattern = target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    // The writer stays unusable: m_fd remains -1, every addition fails, and this message is kept.
    if (fd < 0)
    {
        m_strError =
            QStringLiteral("cannot write beside %1: %2")
                .arg(QString::fromStdString(target), QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_tempPath = pattern;
    m_fd = fd;
    PrivateFileMode::ApplyTo(fd, target);
}

// libtiff takes the file only with the first page: a file that starts as a
// copy of another is never truncated, which would make ext4 flush it to disk.
bool FaxTiffWriter::EnsureTiff()
{
    if (m_pTiff)
        return true;
    if (m_fd < 0 || m_bFailed)
        return false;
    if (m_pStored)
    {
        // Pages are there already: libtiff goes on after them.
        close(m_fd);
        m_fd = -1;
        // Append mode makes libtiff add directories after the stored ones. The raw descriptor is
        // closed first, so only libtiff writes to the file.
        m_pTiff = FaxTiff::Open(m_tempPath, "a", m_pMessages.get());
        m_bFailed = m_pTiff == nullptr;
        return m_pTiff != nullptr;
    }
    // If libtiff cannot open the descriptor, it is closed here; in both cases m_fd no longer
    // belongs to the writer afterwards.
    m_pTiff = FaxTiff::Open(m_tempPath, "w", m_pMessages.get(), m_fd);
    if (!m_pTiff)
    {
        close(m_fd);
        m_bFailed = true;
    }
    m_fd = -1; // libtiff closes it from now on
    return m_pTiff != nullptr;
}

FaxTiffWriter::~FaxTiffWriter()
{
    Discard();
}

void FaxTiffWriter::Discard()
{
    // Releases whichever owner holds the file and deletes the temporary file. After a successful
    // Commit the path is empty, so nothing is removed.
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
    // Writes the current page's directory; the next page's tags go into a fresh one.
    if (!TIFFWriteDirectory(m_pTiff))
    {
        m_bFailed = true;
        return false;
    }
    ++m_nPages;
    return true;
}

namespace
{
bool IsCcitt(int compression)
{
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
           compression == COMPRESSION_CCITTFAX4;
}

// The picture in the sample layout the directory will announce.
QImage PrepareForTiff(const QImage& image, int compression)
{
    // CCITT codecs need one bit per pixel, and one-bit pictures stay bilevel under any codec.
    // Other pictures stay grey or become 8-bit RGB, with alpha if they have it.
    if (IsCcitt(compression) || image.depth() == 1)
        return FaxPicture::ToFaxBits(image);
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                         : QImage::Format_RGB888);
}

void SetSampleLayout(TIFF* tif, QImage::Format format, int compression)
{
    if (format == QImage::Format_Mono)
    {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // Fill bits pad each G3 line so that it ends on a byte boundary.
        if (compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS));
        return;
    }
    // Grey has one sample and RGBA four, with the fourth announced as an extra alpha sample; any
    // other format is written as three-sample RGB.
    const uint16_t samples = format == QImage::Format_Grayscale8 ? 1
                             : format == QImage::Format_RGBA8888 ? 4
                                                                 : 3;
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (samples == 4)
    {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
}
} // namespace

bool FaxTiffWriter::StartPage(const QSize& size, QImage::Format samples, const PageFormat& format)
{
    // EnsureTiff runs here, so any stored pages are already in the file before libtiff writes this
    // one.
    if (size.isEmpty() || !EnsureTiff() || m_bFailed)
        return false;
    TIFF* tif = m_pTiff;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Compression is the only tag whose refusal fails the writer, since libtiff refuses a codec it
    // does not support.
    if (TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(format.compression)) != 1)
    {
        m_bFailed = true;
        return false;
    }
    SetSampleLayout(tif, samples, format.compression);
    // A negative page number leaves the tag out.
    if (format.pageNumber >= 0)
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(format.pageNumber),
                     uint16_t(format.pageCount));
    if (format.xDpi > 0 && format.yDpi > 0)
    {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(format.xDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(format.yDpi));
    }
    // A page goes as one strip, as fax servers expect it.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
    return true;
}

// A failed row fails the writer for good, and once it has failed, later rows are refused before
// they reach libtiff.
bool FaxTiffWriter::WriteRow(const uchar* row, int y)
{
    // libtiff does not write through the buffer, but takes it non-const.
    if (m_bFailed || TIFFWriteScanline(m_pTiff, const_cast<uchar*>(row), uint32_t(y), 0) != 1)
    {
        m_bFailed = true;
        return false;
    }
    return true;
}

bool FaxTiffWriter::AddPage(const QImage& picture, const PageFormat& format)
{
    if (picture.isNull())
        return false;
    // Converted first, so the tags StartPage sets describe the rows actually written.
    const QImage image = PrepareForTiff(picture, format.compression);
    if (!StartPage(image.size(), image.format(), format))
        return false;
    for (int row = 0; row < image.height(); ++row)
        if (!WriteRow(image.constScanLine(row), row))
            return false;
    return FinishPage();
}

bool FaxTiffWriter::AddBilevelPageInBands(FaxImageFile& src, int index, const PageFormat& format,
                                          const FaxPageBands::Filter& filter)
{
    const FaxPageInfo info = src.PageInfo(index);
    // Returns false without marking the writer failed when the source is not bilevel or the codec
    // is neither none nor CCITT.
    if (!info.bilevel || (format.compression != COMPRESSION_NONE && !IsCcitt(format.compression)))
        return false;
    const QSize size(info.width, info.height);
    if (!StartPage(size, QImage::Format_Mono, format))
        return false;
    // Each row the bands pass on goes straight to WriteRow with its row number.
    FaxPageBands bands(size, filter, [this](const uchar* row, int y) { return WriteRow(row, y); });
    QString error;
    if (!src.ReadPageRows(index, bands, &error) || !bands.IsComplete())
    {
        // A page written in part is no page: the whole file is given up.
        m_bFailed = true;
        // The first error is kept: the source's own text, otherwise the source's description of
        // the page's problem.
        if (m_strError.isEmpty())
            m_strError = error.isEmpty() ? src.PageProblemText(index, true) : error;
        return false;
    }
    return FinishPage();
}

bool FaxTiffWriter::AddImagePage(const QImage& page)
{
    // Takes only one-bit pictures and always writes G3, at the picture's own resolution or, if it
    // states none, at 204 x 196.
    if (page.isNull() || page.depth() != 1)
        return false;
    PageFormat format;
    format.compression = COMPRESSION_CCITTFAX3;
    format.xDpi = int(DpiOf(page.dotsPerMeterX(), FaxTiff::kXDpi));
    format.yDpi = int(DpiOf(page.dotsPerMeterY(), FaxTiff::kYDpi));
    return AddPage(page, format);
}

bool FaxTiffWriter::AddRawPage(TIFF* src)
{
    // m_bFailed is checked after EnsureTiff as well, because an earlier failure persists even
    // while a libtiff handle exists.
    if (!FaxTiff::IsRawCopyable(src) || !EnsureTiff() || m_bFailed)
        return false;
    uint16_t compression = COMPRESSION_NONE;
    // The defaulted read gives none when the tag is absent.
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
    // Codec options are copied only for the matching codec.
    if (ok && compression == COMPRESSION_CCITTFAX3)
        ok = CopyField<uint32_t>(src, m_pTiff, TIFFTAG_GROUP3OPTIONS);
    if (ok && compression == COMPRESSION_CCITTFAX4)
        ok = CopyField<uint32_t>(src, m_pTiff, TIFFTAG_GROUP4OPTIONS);

    uint64_t* byteCounts = nullptr;
    // libtiff reports byte counts as 64-bit values; without them no strip can be copied.
    if (!ok || TIFFGetField(src, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) != 1 || !byteCounts)
    {
        m_bFailed = true;
        return false;
    }
    const uint32_t strips = TIFFNumberOfStrips(src);
    std::vector<unsigned char> buffer;
    for (uint32_t strip = 0; strip < strips; ++strip)
    {
        const uint64_t size = byteCounts[strip];
        // A zero-byte strip, or one over 64 MiB, fails the writer before any allocation.
        if (size == 0 || size > kMaxRawStrip)
        {
            m_bFailed = true;
            return false;
        }
        buffer.resize(size_t(size));
        // Strips keep their index, so the copy keeps the source's strip layout, which the copied
        // ROWSPERSTRIP describes. A short read or write fails the writer.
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
    // Copies the file in kernel calls of up to 1 GiB each until copy_file_range reports the end of
    // input, retrying after interrupts.
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    while (ok)
    {
        const ssize_t copied = copy_file_range(in, nullptr, m_fd, nullptr, 1 << 30, 0);
        if (copied == 0)
            break;
        if (copied < 0 && errno != EINTR)
            ok = false;
    }
    if (in >= 0)
        close(in);
    // The descriptor is closed whatever happened, because the file is reopened by path afterwards.
    if (close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    return ok;
}

bool FaxTiffWriter::AddStoredPages(const FaxTiffPages& file)
{
    // Turns Changed into false, as it does Failed.
    return AddStoredPages(file, std::nullopt) == Stored::Added;
}

FaxTiffWriter::Stored FaxTiffWriter::AddStoredPages(const FaxTiffPages& file,
                                                    std::optional<uint64_t> vouchedStrips)
{
    // Stored pages can be added only before libtiff takes the file, and only when every page is a
    // plain bilevel strip image.
    if (m_pTiff || m_fd < 0 || m_bFailed || !file.AllPagesRawCopyable())
        return Stored::Failed;
    if (!m_pStored)
    {
        // The first call creates the page writer on the raw descriptor in this file's byte order;
        // if Start fails, the writer is failed.
        m_pStored = std::make_unique<StoredPageWriter>(m_fd, file.IsBigEndian());
        m_bFailed = !m_pStored->Start();
    }
    const StoredPageWriter::Result result =
        m_bFailed ? StoredPageWriter::Result::Failed : m_pStored->AppendAll(file, vouchedStrips);
    // Pages are counted only when appended. Changed leaves the writer usable and counts nothing.
    if (result == StoredPageWriter::Result::Appended)
        m_nPages += int(file.Pages().size());
    if (result == StoredPageWriter::Result::Changed)
        return Stored::Changed;
    if (result == StoredPageWriter::Result::Failed)
    {
        m_bFailed = true;
        if (m_strError.isEmpty())
            m_strError = m_pStored->ErrorString();
        return Stored::Failed;
    }
    return Stored::Added;
}

std::optional<uint64_t> FaxTiffWriter::StoredStripsDigest() const
{
    // Pages libtiff wrote after them are not in it.
    if (!m_pStored || m_pTiff || m_pStored->Pages() != size_t(m_nPages))
        return std::nullopt;
    // Given only while every page written so far came through the stored writer.
    return m_pStored->StripsDigest();
}

bool FaxTiffWriter::StartFromCopyOf(const std::string& path)
{
    // Only a writer that has written nothing can start from a copy.
    if (m_pTiff || m_pStored || m_fd < 0 || m_bFailed)
        return false;
    if (CopyBytes(path))
        m_pTiff = FaxTiff::OpenQuiet(m_tempPath, "a");
    if (!m_pTiff)
    {
        m_bFailed = true;
        return false;
    }
    // The copied pages count toward m_nPages, so Commit accepts the file even if nothing is added
    // after them.
    m_nPages = int(TIFFNumberOfDirectories(m_pTiff));
    return m_nPages > 0;
}

namespace
{
bool MadeFine(const FaxPageInfo& info)
{
    // A standard-resolution fax page at most half A4 long, so doubling its rows stays within A4.
    // Example: 1146 rows double to 2292.
    return info.bilevel && FaxPicture::IsStandardFaxPage(info.width, info.xDpi, info.yDpi) &&
           2 * info.height <= FaxTiff::kA4Rows;
}

// The fax rows a page takes at the page's width. Whole dots per inch give
// the exact proportion: a roll at the fax resolution keeps every row.
double RowsAtPageWidth(const FaxPageInfo& info)
{
    const bool stated = info.xDpi > 0 && info.yDpi > 0;
    // Without both resolutions, pixels are taken as square.
    return FaxPicture::RowsAtPageWidth(QSize(info.width, info.height),
                                       stated ? double(info.xDpi) / info.yDpi : 1.0);
}
} // namespace

int FaxTiffWriter::FaxPagesOf(const FaxPageInfo& info)
{
    // A page with no size makes no fax pages.
    if (info.width <= 0 || info.height <= 0)
        return 0;
    // A page made fine becomes exactly one page; any other counts as many pages as the cutter
    // would make.
    return MadeFine(info) ? 1 : FaxPageCutter::PageCount(RowsAtPageWidth(info));
}

bool FaxTiffWriter::AddCutPages(FaxImageFile& src, int index, bool* undecodable)
{
    const FaxPageInfo info = src.PageInfo(index);
    const double rows = RowsAtPageWidth(info);
    // Read scaled down to the page's width and its fax rows where it is
    // larger (never up: the cutter scales each page up as it lays it).
    const QSize read =
        QSize(info.width, info.height)
            .boundedTo(QSize(FaxTiff::kPageWidth, std::max(1, int(std::lround(rows)))));
    // The read size is bounded to 1728 wide and the rounded fax rows, never enlarged. Example: a
    // 1000 x 2000 page needing 3456 rows is read at 1000 x 2000, and the cutter scales it by 3456
    // / 2000 = 1.728.
    FaxPageCutter cutter(read, FaxTiff::kPageWidth, rows / read.height(),
                         [this](const QImage& page) { return AddImagePage(page); });
    QString error;
    const bool decoded = src.ReadPageScaledRows(
        index, read, [&cutter](const QRgb* row) { cutter.AddRow(row); }, &error);
    if (undecodable)
        *undecodable = !decoded;
    // Success needs both a full decode and a cutter that received every row.
    return decoded && cutter.IsComplete();
}

bool FaxTiffWriter::AddAsFaxPage(FaxImageFile& src, int index, bool* undecodable)
{
    const FaxPageInfo info = src.PageInfo(index);
    if (MadeFine(info))
    {
        // A fax page at standard resolution: made fine, not redrawn.
        const FaxImagePage page = src.ReadPage(index);
        if (undecodable)
            *undecodable = !page.IsValid();
        return page.IsValid() && AddImagePage(FaxPicture::RowsDoubled(page.image));
    }
    // A page much longer than A4 (a roll of fax paper) is cut into pages at
    // full width, never shrunk to a strip.
    if (!FaxPageCutter::OnOnePage(RowsAtPageWidth(info)))
        return AddCutPages(src, index, undecodable);
    const bool stated = info.xDpi > 0 && info.yDpi > 0;
    const QSize whole(info.width, info.height);
    const QSize onPage =
        FaxPicture::SizeOnPage(whole, stated ? FaxTiff::DotsPerMeter(info.xDpi) : 0,
                               stated ? FaxTiff::DotsPerMeter(info.yDpi) : 0);
    // Read scaled only when the size on the page is no larger in either dimension; otherwise the
    // whole picture is read, and ToFaxPage fits it.
    const bool shrinks =
        !whole.isEmpty() && onPage.width() <= whole.width() && onPage.height() <= whole.height();
    const FaxImagePage page = shrinks ? src.ReadPageScaled(index, onPage) : src.ReadPage(index);
    if (undecodable)
        *undecodable = !page.IsValid();
    if (!page.IsValid())
        return false;
    return AddImagePage(shrinks ? FaxPicture::LayOnPage(page.image)
                                : FaxPicture::ToFaxPage(page.image));
}

bool FaxTiffWriter::AddAllPages(FaxImageFile& src, CopyRule rule)
{
    if (src.PageCount() == 0)
        return false;
    for (int i = 0; i < src.PageCount(); ++i)
    {
        TIFF* tif = src.SelectPage(i);
        if (!tif)
            return false;
        // With AnyBilevel, any raw-copyable page goes across raw; otherwise only pages already in
        // the fax format do, and the rest are redrawn.
        const bool raw =
            rule == CopyRule::AnyBilevel ? FaxTiff::IsRawCopyable(tif) : FaxTiff::IsFaxPage(tif);
        // The first page that fails stops the whole copy.
        if (raw ? !AddRawPage(tif) : !AddAsFaxPage(src, i))
            return false;
    }
    return true;
}

QString FaxTiffWriter::ErrorString() const
{
    // Order: the writer's own text, then libtiff's first error, then a generic message.
    if (!m_strError.isEmpty())
        return m_strError;
    if (!m_pMessages->firstError.isEmpty())
        return m_pMessages->firstError;
    // The generic text appears after a failure, or when no temporary file was ever made.
    return m_bFailed || m_tempPath.empty()
               ? QStringLiteral("cannot write %1").arg(QString::fromStdString(m_target))
               : QString();
}

bool FaxTiffWriter::Commit()
{
    // With no file, a failure or no pages, the temporary file is deleted and the target is left
    // untouched.
    if ((!m_pTiff && !m_pStored) || m_bFailed || m_nPages == 0)
    {
        Discard();
        return false;
    }
    bool flushed = true;
    if (m_pTiff)
    {
        // The flush result decides success, since TIFFClose returns nothing.
        flushed = TIFFFlush(m_pTiff) == 1;
        TIFFClose(m_pTiff);
        m_pTiff = nullptr;
    }
    else
    {
        flushed = close(m_fd) == 0;
        m_fd = -1;
    }
    // rename replaces the target in one step. errno is reported only when neither the writer nor
    // libtiff has already given a message.
    if (!flushed || std::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
    {
        if (m_strError.isEmpty() && m_pMessages->firstError.isEmpty())
            m_strError =
                QStringLiteral("cannot write %1: %2")
                    .arg(QString::fromStdString(m_target), QString::fromLocal8Bit(strerror(errno)));
        Discard();
        return false;
    }
    // Clearing the path keeps Discard in the destructor from deleting the renamed file.
    m_tempPath.clear();
    return true;
}
