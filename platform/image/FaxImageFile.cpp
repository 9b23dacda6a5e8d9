#include "FaxImageFile.h"

#include "FaxPageDecoder.h"
#include "TiffField.h"
#include "TiffRowReader.h"

#include <set>

#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace
{
FaxPageInfo InfoOf(TIFF* tif)
{
    FaxPageInfo info;
    uint32_t width = 0, height = 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    info.width = int(qMin<uint32_t>(width, INT32_MAX));
    info.height = int(qMin<uint32_t>(height, INT32_MAX));
    info.compression = compression;
    info.bilevel = FaxPageDecoder::IsBilevel(tif);
    FaxTiff::ReadResolution(tif, &info.xDpi, &info.yDpi);
    return info;
}

// The whole of an open file, read through its descriptor (the file opened,
// whatever its name names now); empty when it cannot be read whole or is
// larger than maxBytes.
QByteArray ReadWhole(int fd, qint64 maxBytes)
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || status.st_size <= 0 || status.st_size > maxBytes)
        return QByteArray();
    QByteArray bytes(int(status.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size())
    {
        const ssize_t count = pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return QByteArray(); // cut short meanwhile
        done += count;
    }
    return bytes;
}
// Bytes of the open file at offset, through libtiff's own access to it (a
// file on disk or one held in memory alike).
bool ReadAt(TIFF* tif, uint64_t offset, void* into, tmsize_t bytes)
{
    const thandle_t handle = TIFFClientdata(tif);
    return TIFFGetSeekProc(tif)(handle, toff_t(offset), SEEK_SET) == toff_t(offset) &&
           TIFFGetReadProc(tif)(handle, into, bytes) == bytes;
}

// An unsigned number of bytes (2, 4 or 8) at offset, in the file's byte order.
bool NumberAt(TIFF* tif, uint64_t offset, int bytes, uint64_t* number)
{
    unsigned char raw[8] = {};
    if (!ReadAt(tif, offset, raw, bytes))
        return false;
    // Little-endian unless libtiff swaps on this (little-endian) machine, or
    // the other way round on a big one.
    const bool littleFile =
        (QSysInfo::ByteOrder == QSysInfo::LittleEndian) != bool(TIFFIsByteSwapped(tif));
    *number = 0;
    for (int i = 0; i < bytes; ++i)
        *number |= uint64_t(raw[littleFile ? i : bytes - 1 - i]) << (8 * i);
    return true;
}

// Where a directory lies in the file: its entry count, the entries, then the
// offset of the next directory.
struct DirectoryLayout
{
    uint64_t entries = 0;
    uint64_t linkAt = 0; // where the next directory's offset is written
    uint64_t linkBytes = 0;
};

bool LayoutOf(TIFF* tif, uint64_t offset, DirectoryLayout* layout)
{
    const bool big = TIFFIsBigTIFF(tif);
    const uint64_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    layout->linkBytes = big ? 8 : 4;
    if (!NumberAt(tif, offset, int(countBytes), &layout->entries) ||
        layout->entries > (UINT64_MAX - offset - countBytes) / entryBytes)
        return false;
    layout->linkAt = offset + countBytes + layout->entries * entryBytes;
    return true;
}

// The offset the directory at offset names as the next one; 0 at the end of
// the chain or where the link cannot be read.
uint64_t NextDirectoryOffset(TIFF* tif, uint64_t offset)
{
    DirectoryLayout layout;
    uint64_t next = 0;
    if (!LayoutOf(tif, offset, &layout) ||
        !NumberAt(tif, layout.linkAt, int(layout.linkBytes), &next))
        return 0;
    return next;
}

QString TooLargeText(int number, const FaxPageInfo& info)
{
    return QStringLiteral("第 %1 页声称有 %2 x %3 点,超出了能读取的页面大小")
        .arg(number)
        .arg(info.width)
        .arg(info.height);
}

// A page beyond what is read whole, in a layout that cannot be read a strip
// at a time (planes stored apart, subsampled colour, a turned page).
QString TooLargeInLayoutText(int number, const FaxPageInfo& info)
{
    return QStringLiteral("第 %1 页有 %2 x %3 点,它的存放方式只能整页读取,"
                          "而整页读取超出了能读取的页面大小")
        .arg(number)
        .arg(info.width)
        .arg(info.height);
}

QString DataTooSmallText(int number, const FaxPageInfo& info, uint64_t stored)
{
    return QStringLiteral("第 %1 页声称有 %2 x %3 点,但它的图像数据只有 %4 字节,"
                          "装不下这样大的页(文件已损坏)")
        .arg(number)
        .arg(info.width)
        .arg(info.height)
        .arg(stored);
}

// What kind of picture a page's directory states, in the words of the
// message that names a kind not read here.
QString KindOf(TIFF* tif)
{
    QStringList parts;
    switch (TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0xffff))
    {
    case PHOTOMETRIC_SEPARATED:
        parts << (TiffFieldOr<uint16_t>(tif, TIFFTAG_INKSET, INKSET_CMYK) == INKSET_CMYK
                      ? QStringLiteral("CMYK 印刷色")
                      : QStringLiteral("多色分色"));
        break;
    case PHOTOMETRIC_YCBCR:
        parts << QStringLiteral("YCbCr 色彩");
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        parts << QStringLiteral("Lab 色彩");
        break;
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        parts << QStringLiteral("LogLuv 色彩");
        break;
    case PHOTOMETRIC_PALETTE:
        parts << QStringLiteral("调色板");
        break;
    case PHOTOMETRIC_RGB:
        parts << QStringLiteral("RGB 彩色");
        break;
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        parts << QStringLiteral("灰度");
        break;
    default:
        parts << QStringLiteral("色彩模式编号 %1")
                     .arg(TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0));
        break;
    }
    parts << QStringLiteral("每个样本 %1 位")
                 .arg(TiffFieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1));
    if (TiffFieldOr<uint16_t>(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) == SAMPLEFORMAT_IEEEFP)
        parts << QStringLiteral("浮点数样本");
    if (TiffFieldOr<uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ==
        PLANARCONFIG_SEPARATE)
        parts << QStringLiteral("各色分平面存放");
    return parts.join(QStringLiteral(","));
}

QString UnreadKindText(int number, const QString& kind, const QString& reason)
{
    QString text =
        QStringLiteral("第 %1 页是本程序不支持的图像类型(%2),不是文件损坏").arg(number).arg(kind);
    if (!reason.isEmpty())
        text += QStringLiteral(":") + reason.trimmed();
    return text;
}

QString DamagedDataText(int number)
{
    return QStringLiteral("第 %1 页的图像数据已损坏或不完整").arg(number);
}
} // namespace

FaxImageFile::~FaxImageFile()
{
    Close();
}

void FaxImageFile::Close()
{
    if (m_pMappedTiff)
        TIFFClose(m_pMappedTiff);
    m_pMappedTiff = nullptr;
    if (m_pTiff)
        TIFFClose(m_pTiff);
    m_pTiff = nullptr;
    m_pMessages.reset();
    m_pages.clear();
    m_nSkippedSubfiles = 0;
    m_nLoopAfterPage = 0;
    m_strPath.clear();
}

bool FaxImageFile::Open(const QString& path)
{
    Close();
    m_strError.clear();
    m_pMessages = std::make_unique<FaxTiff::Messages>();
    // Not memory-mapped: a file cut short by someone else while it is open
    // must give a read error, not a bus error.
    m_pTiff = FaxTiff::Open(QFile::encodeName(path).toStdString(), "rm", m_pMessages.get());
    if (!m_pTiff)
    {
        m_strError = m_pMessages->firstError.isEmpty()
                         ? QStringLiteral("%1 cannot be opened as a TIFF file").arg(path)
                         : m_pMessages->firstError;
        m_pMessages.reset();
        return false;
    }
    m_strPath = path;
    WalkDirectories();
    return true;
}

void FaxImageFile::WalkDirectories()
{
    // A chain that turns back to an earlier directory ends there: the pages
    // before it are the file's, and the loop is noted as damage to the file
    // (ChainProblemText). A directory libtiff cannot read is a page lost.
    // A reduced-resolution image (a thumbnail that scanners and photo
    // programs put beside the pages) is no page, unless it is all there is.
    m_nSkippedSubfiles = 0;
    m_nLoopAfterPage = 0;
    QVector<Page> reduced;
    std::set<uint64_t> seen;
    while (m_pages.size() < kMaxPages)
    {
        Page page;
        page.offset = TIFFCurrentDirOffset(m_pTiff);
        seen.insert(page.offset);
        page.info = InfoOf(m_pTiff);
        uint32_t subfileType = 0;
        if (TIFFGetField(m_pTiff, TIFFTAG_SUBFILETYPE, &subfileType) &&
            (subfileType & FILETYPE_REDUCEDIMAGE))
            reduced.append(page);
        else
            m_pages.append(page);
        if (seen.count(NextDirectoryOffset(m_pTiff, page.offset)) > 0)
        {
            m_nLoopAfterPage = std::max(1, int(m_pages.size()));
            break;
        }
        const int errorsBefore = m_pMessages->errorCount;
        if (TIFFReadDirectory(m_pTiff))
            continue;
        if (m_pMessages->errorCount > errorsBefore)
        {
            Page broken;
            broken.brokenDirectory = m_pMessages->lastError;
            m_pages.append(broken);
        }
        break;
    }
    if (m_pages.isEmpty())
        m_pages = reduced;
    else
        m_nSkippedSubfiles = reduced.size();
}

int FaxImageFile::CountPages(const QString& path)
{
    FaxImageFile file;
    return file.Open(path) ? file.PageCount() : 0;
}

int FaxImageFile::CountPages(const QByteArray& tiff)
{
    FaxImageFile file;
    file.m_pMessages = std::make_unique<FaxTiff::Messages>();
    file.m_pTiff = FaxTiff::OpenInMemory(tiff, "memory", file.m_pMessages.get());
    if (!file.m_pTiff)
        return 0;
    file.WalkDirectories();
    return file.PageCount();
}

int FaxImageFile::CountWrittenPages(const QString& path)
{
    FaxImageFile file;
    if (!file.Open(path) || file.m_pages.isEmpty())
        return 0;
    const bool lastWritten =
        file.m_pages.last().brokenDirectory.isEmpty() && file.LastDirectoryLinked();
    return file.PageCount() - (lastWritten ? 0 : 1);
}

bool FaxImageFile::LastDirectoryLinked() const
{
    struct stat status;
    DirectoryLayout layout;
    return fstat(TIFFFileno(m_pTiff), &status) == 0 &&
           LayoutOf(m_pTiff, m_pages.last().offset, &layout) &&
           layout.linkAt + layout.linkBytes <= uint64_t(status.st_size);
}

FaxPageInfo FaxImageFile::PageInfo(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[index].info : FaxPageInfo();
}

QString FaxImageFile::PageHeaderProblemText(int index)
{
    const int number = index + 1;
    if (index < 0 || index >= PageCount() || !m_pages[index].brokenDirectory.isEmpty())
        return QStringLiteral("第 %1 页的目录超出了文件末尾或已损坏(文件不完整)").arg(number);
    const FaxPageInfo& info = m_pages[index].info;
    if (info.width <= 0 || info.height <= 0)
        return QStringLiteral("第 %1 页的大小为 %2 x %3 点,没有图像")
            .arg(number)
            .arg(info.width)
            .arg(info.height);
    TIFF* tif = SelectPage(index);
    if (!tif)
        return DamagedDataText(number);
    // Whether the layout is read in rows matters only to a page larger than
    // one read whole; asking costs a reader's set-up.
    if (!FaxPageBounds::Holds(info.width, info.height, info.bilevel) &&
        (!FaxPageBounds::Reads(info.width, info.height, info.bilevel,
                               FaxPageDecoder::ReadsInRows(tif)) ||
         FaxPageDecoder::IsStoredTurned(tif)))
        return FaxPageBounds::Reads(info.width, info.height, info.bilevel, true)
                   ? TooLargeInLayoutText(number, info)
                   : TooLargeText(number, info);
    uint64_t stored = 0;
    if (!DataWithinFile(tif, &stored))
        return DamagedDataText(number);
    const int bitsPerPixel = TiffFieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1) *
                             TiffFieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    if (stored < uint64_t(FaxPageBounds::LeastStoredBytes(info.width, info.height, info.compression,
                                                          bitsPerPixel)))
        return DataTooSmallText(number, info, stored);
    return QString();
}

QString FaxImageFile::ChainProblemText() const
{
    if (m_nLoopAfterPage == 0)
        return QString();
    return QStringLiteral("第 %1 页的目录又指回前面的页,文件已损坏").arg(m_nLoopAfterPage);
}

QString FaxImageFile::HeaderProblemText()
{
    for (int i = 0; i < PageCount(); ++i)
    {
        const QString problem = PageHeaderProblemText(i);
        if (!problem.isEmpty())
            return problem;
    }
    return ChainProblemText();
}

bool FaxImageFile::DataWithinFile(TIFF* tif, uint64_t* stored)
{
    struct stat status;
    if (fstat(TIFFFileno(tif), &status) != 0)
        return false;
    const uint64_t fileSize = uint64_t(status.st_size);
    const uint32_t pieces = TIFFNumberOfStrips(tif); // tiles too, for a tiled page
    if (pieces == 0)
        return false;
    *stored = 0;
    for (uint32_t i = 0; i < pieces; ++i)
    {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &error);
        if (error != 0 || offset > fileSize || bytes > fileSize - offset)
            return false;
        *stored += bytes;
    }
    return true;
}

QString FaxImageFile::PageProblemText(int index, bool scaled)
{
    const int number = index + 1;
    const QString problem = PageHeaderProblemText(index);
    if (!problem.isEmpty())
        return problem;
    const FaxPageInfo& info = m_pages[index].info;
    if (!scaled && !FaxPageBounds::Holds(info.width, info.height, info.bilevel))
        return TooLargeText(number, info);
    // Read scaled to a few pixels, the page is decoded all the same.
    const FaxImagePage read = scaled ? ReadPageScaled(index, QSize(8, 8)) : ReadPage(index);
    if (read.IsValid())
        return QString();
    const QString kind = UnreadKindProblemText(index, read.error);
    return kind.isEmpty() ? DamagedDataText(number) : kind;
}

QString FaxImageFile::DamagedPageText(int index)
{
    return DamagedDataText(index + 1);
}

QString FaxImageFile::UnreadKindProblemText(int index, const QString& decodeError)
{
    TIFF* tif = SelectPage(index);
    if (!tif)
        return QString();
    const int number = index + 1;
    const uint16_t compression = TiffFieldOr<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!TIFFIsCODECConfigured(compression))
        return UnreadKindText(number, QStringLiteral("压缩方式编号 %1").arg(compression),
                              decodeError);
    // Bilevel pages are decoded here whatever their photometric; every
    // other kind goes through libtiff's picture reader, which says what it
    // does not read.
    if (FaxPageDecoder::IsBilevel(tif))
        return QString();
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message))
        return UnreadKindText(number, KindOf(tif), QString::fromLocal8Bit(message));
    TIFFRGBAImage picture{};
    if (TIFFRGBAImageBegin(&picture, tif, 0, message) != 1)
        return UnreadKindText(number, KindOf(tif), QString::fromLocal8Bit(message));
    TIFFRGBAImageEnd(&picture);
    return QString();
}

TIFF* FaxImageFile::SelectPage(int index)
{
    if (!m_pTiff || index < 0 || index >= PageCount() || !m_pages[index].brokenDirectory.isEmpty())
        return nullptr;
    return TIFFSetSubDirectory(m_pTiff, m_pages[index].offset) ? m_pTiff : nullptr;
}

TIFF* FaxImageFile::StartReading(int index, QString* error, bool inRows)
{
    if (index >= 0 && index < PageCount() && !m_pages[index].brokenDirectory.isEmpty())
    {
        *error = m_pages[index].brokenDirectory;
        return nullptr;
    }
    m_nErrorsBefore = m_pMessages ? m_pMessages->errorCount : 0;
    TIFF* tif = SelectPage(index);
    if (!tif)
    {
        *error = QStringLiteral("page %1 cannot be read").arg(index + 1);
        return nullptr;
    }
    // libtiff's RGBA reader fails on valid uncompressed tiles of some sizes
    // unless the file is mapped; the file is not (see Open), so such pages
    // are read from a copy in memory instead. Strips and bilevel pages read
    // well from disk, and so do tiles read one by one in rows.
    if (!m_pages[index].info.bilevel && TIFFIsTiled(tif) &&
        !(inRows && TiffRowReader(tif).IsSupported()))
    {
        if (TIFF* mapped = SelectMappedPage(index))
            return mapped;
    }
    return tif;
}

bool FaxImageFile::FinishReading(int index, bool decoded, QString* error) const
{
    // A codec that reports an error but goes on leaves rows that are not
    // the page's: such a page does not decode either.
    if (decoded && m_pMessages->errorCount > m_nErrorsBefore)
    {
        *error = m_pMessages->lastError;
        return false;
    }
    if (!decoded && error->isEmpty())
        *error = QStringLiteral("page %1 does not decode").arg(index + 1);
    return decoded;
}

TIFF* FaxImageFile::SelectMappedPage(int index)
{
    if (!m_pMappedTiff)
    {
        const QByteArray bytes = ReadWhole(TIFFFileno(m_pTiff), kMaxMappedBytes);
        if (!bytes.isEmpty())
            m_pMappedTiff = FaxTiff::OpenInMemory(bytes, QFile::encodeName(m_strPath).toStdString(),
                                                  m_pMessages.get());
    }
    return m_pMappedTiff && TIFFSetSubDirectory(m_pMappedTiff, m_pages[index].offset)
               ? m_pMappedTiff
               : nullptr;
}

FaxImagePage FaxImageFile::ReadPage(int index, QImage reuse)
{
    FaxImagePage page;
    page.info = PageInfo(index);
    TIFF* tif = StartReading(index, &page.error);
    if (!tif)
        return page;
    QImage image = FaxPageDecoder::Decode(tif, &page.error, std::move(reuse));
    if (!FinishReading(index, !image.isNull(), &page.error))
        return page;
    if (page.info.xDpi > 0 && page.info.yDpi > 0)
    {
        image.setDotsPerMeterX(FaxTiff::DotsPerMeter(page.info.xDpi));
        image.setDotsPerMeterY(FaxTiff::DotsPerMeter(page.info.yDpi));
    }
    page.image = image;
    return page;
}

FaxImagePage FaxImageFile::ReadPageScaled(int index, const QSize& size)
{
    FaxImagePage page;
    page.info = PageInfo(index);
    TIFF* tif = StartReading(index, &page.error, true);
    if (!tif)
        return page;
    QImage image = FaxPageDecoder::DecodeScaled(tif, size, &page.error);
    if (!FinishReading(index, !image.isNull(), &page.error))
        return page;
    if (page.info.xDpi > 0 && page.info.yDpi > 0)
    {
        // Each axis scaled by its own factor: the size asked for may not
        // keep the page's proportions.
        const double xScale = double(image.width()) / page.info.width;
        const double yScale = double(image.height()) / page.info.height;
        image.setDotsPerMeterX(std::max(1, int(FaxTiff::DotsPerMeter(page.info.xDpi) * xScale)));
        image.setDotsPerMeterY(std::max(1, int(FaxTiff::DotsPerMeter(page.info.yDpi) * yScale)));
    }
    page.image = image;
    return page;
}

bool FaxImageFile::ReadPageScaledRows(int index, const QSize& size,
                                      const FaxPageDecoder::ScaledRowSink& sink, QString* error)
{
    QString reason;
    TIFF* tif = StartReading(index, &reason, true);
    const bool read =
        tif != nullptr &&
        FinishReading(index, FaxPageDecoder::DecodeScaledRows(tif, size, sink, &reason), &reason);
    if (error)
        *error = reason;
    return read;
}

bool FaxImageFile::ReadPageRows(int index, FaxPageRows& rows, QString* error)
{
    QString reason;
    TIFF* tif = StartReading(index, &reason);
    const bool read = tif != nullptr &&
                      FinishReading(index, FaxPageDecoder::DecodeRows(tif, rows, &reason), &reason);
    if (error)
        *error = reason;
    return read;
}

QPoint FaxImageFile::ShownResolution(const QSize& size, bool bilevel, int xDpi, int yDpi,
                                     int fallbackDpi)
{
    if (xDpi <= 0 && yDpi <= 0 && bilevel && size.width() == FaxTiff::kPageWidth)
        return QPoint(int(FaxTiff::kXDpi),
                      size.height() <= kMaxNormalFaxRows ? 98 : int(FaxTiff::kYDpi));
    const int x = xDpi > 0 ? xDpi : yDpi > 0 ? yDpi : fallbackDpi;
    const int y = yDpi > 0 ? yDpi : xDpi > 0 ? xDpi : fallbackDpi;
    return QPoint(x, y);
}
