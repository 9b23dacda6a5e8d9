/*
 * Reads TIFF pages into CxImageLite frames and writes frames back as a multi-page TIFF through
 * libtiff. Each open gets its own TiffOptions, whose error handler keeps the first libtiff error
 * in a TiffMessages so it can become the caller's error text; warnings are dropped. Reading
 * chooses a path for each directory. One-bit, strip-organised black-and-white pages are read row
 * by row into a Format_Mono image, and other layouts go through libtiff's RGBA reader under a
 * pixel limit. Writing puts each page into the sample layout its directory announces and goes
 * through a QSaveFile, so the target is replaced only when every page has been encoded.
 */
#include "CxTiffCodec.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <tiffio.h>
#include <unistd.h>

namespace
{
// Frames above this many pixels are not decoded through the RGBA path (four
// bytes a pixel); one-bit pages take an eighth of a byte a pixel and are bounded
// by QImage alone.
constexpr qint64 kMaxColourPixels = 100LL * 1000 * 1000;

// libtiff reports through callbacks; keep the first error of one open file and
// drop the warnings that fax files are full of (premature EOLs and the like).
struct TiffMessages
{
    // Stays empty until libtiff reports an error, and later errors on the same file leave it
    // unchanged.
    QString firstError;
};

// The message is formatted into 512 bytes, so longer text is cut, and gets the module name in
// front, as in "TIFFReadDirectory: ..."; without a TiffMessages the error is dropped.
int OnTiffError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* messages = static_cast<TiffMessages*>(userData);
    if (messages && messages->firstError.isEmpty())
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->firstError = QStringLiteral("%1: %2").arg(QString::fromUtf8(module ? module : ""),
                                                            QString::fromLocal8Bit(text));
    }
    return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Owns one TIFFOpenOptions and frees it in the destructor; copying is deleted so it is freed only
// once. The TiffMessages passed in receives the errors of the file opened with these options.
class TiffOptions
{
public:
    explicit TiffOptions(TiffMessages* messages) : m_options(TIFFOpenOptionsAlloc())
    {
        TIFFOpenOptionsSetErrorHandlerExtR(m_options, OnTiffError, messages);
        TIFFOpenOptionsSetWarningHandlerExtR(m_options, OnTiffWarning, nullptr);
    }
    ~TiffOptions() { TIFFOpenOptionsFree(m_options); }
    TiffOptions(const TiffOptions&) = delete;
    TiffOptions& operator=(const TiffOptions&) = delete;
    TIFFOpenOptions* Get() const { return m_options; }

private:
    TIFFOpenOptions* m_options;
};

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Resolution in dots per inch as the directory states it; 0 for none or for a
// value no page can have.
void ReadResolution(TIFF* tif, int* xDpi, int* yDpi)
{
    // Inch is the unit when the tag is absent. A centimetre value is multiplied by 2.54, so 80
    // dots per centimetre gives 203.2 and rounds to 203 dpi.
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    auto toDpi = [perInch](float value)
    {
        const double dpi = double(value) * perInch;
        // NaN, infinity, values under 1 and values above 100000 all give 0.
        if (!std::isfinite(dpi) || dpi < 1.0 || dpi > 100000.0)
            return 0;
        return int(std::lround(dpi));
    };
    float x = 0, y = 0;
    *xDpi = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) ? toDpi(x) : 0;
    *yDpi = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) ? toDpi(y) : 0;
}

// Rows go straight into a one-bit QImage whose index 0 is white and 1 is black, the MINISWHITE
// layout, and MINISBLACK rows are inverted byte by byte. A libtiff scanline wider than the image
// row makes the page unreadable instead of being written past it.
QImage ReadBilevel(TIFF* tif, uint32_t width, uint32_t height, uint16_t photometric)
{
    QImage image(int(width), int(height), QImage::Format_Mono);
    if (image.isNull() || TIFFScanlineSize(tif) > image.bytesPerLine())
        return QImage();
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Only the bytes holding pixels are inverted; a width of 1728 gives 216 bytes.
    const int rowBytes = int((width + 7) / 8);
    for (uint32_t row = 0; row < height; ++row)
    {
        uchar* line = image.scanLine(int(row));
        // A single failed row drops the whole page.
        if (TIFFReadScanline(tif, line, row, 0) < 0)
            return QImage();
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (int i = 0; i < rowBytes; ++i)
                line[i] = uchar(~line[i]);
    }
    return image;
}

QImage ReadColour(TIFF* tif, uint32_t width, uint32_t height, uint16_t photometric)
{
    char message[1024];
    // A 20000 by 6000 frame is 120 million pixels and is refused, as is a layout that libtiff's
    // RGBA reader reports it cannot handle.
    if (qint64(width) * qint64(height) > kMaxColourPixels || !TIFFRGBAImageOK(tif, message))
        return QImage();
    // libtiff packs each pixel as A<<24|B<<16|G<<8|R: byte order R, G, B, A.
    QImage rgba(int(width), int(height), QImage::Format_RGBA8888);
    if (rgba.isNull())
        return QImage();
    // Rows are asked for top-left first, so the image needs no flipping afterwards.
    if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(rgba.bits()),
                                   ORIENTATION_TOPLEFT, 0))
        return QImage();
    // Grey pages stay grey, and colour pages keep alpha only when the directory lists extra
    // samples.
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)
        return rgba.convertToFormat(QImage::Format_Grayscale8);
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    const bool alpha =
        TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0;
    return rgba.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

CxImageLite ReadDirectory(TIFF* tif)
{
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 1, samplesPerPixel = 1, photometric = PHOTOMETRIC_MINISWHITE;
    // A page that lacks a width or height, or whose sizes fall outside these bounds, gives an
    // invalid frame, which ReadFrames skips.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        width > 65535 || height > 1000000)
        return CxImageLite();
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);

    // Tiled one-bit pages, and one-bit pages with any other photometric value, take the colour
    // path.
    const bool bilevel =
        bitsPerSample == 1 && samplesPerPixel == 1 && !TIFFIsTiled(tif) &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    const QImage image = bilevel ? ReadBilevel(tif, width, height, photometric)
                                 : ReadColour(tif, width, height, photometric);
    if (image.isNull())
        return CxImageLite();
    // A page without a usable resolution carries 0 for that axis.
    CxImageLite frame(image, CXIMAGE_FORMAT_TIF);
    int xDpi = 0, yDpi = 0;
    ReadResolution(tif, &xDpi, &yDpi);
    frame.SetXDPI(xDpi);
    frame.SetYDPI(yDpi);
    return frame;
}

bool IsCcitt(int compression)
{
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
           compression == COMPRESSION_CCITTFAX4;
}

// The picture in the sample layout the directory will announce.
QImage PrepareForTiff(const CxImageLite& page, int compression)
{
    // CCITT compression can carry only one bit, so any picture bound for it goes through
    // ToFaxBits. Grey stays 8-bit grey, and everything else becomes 8-bit RGB or RGBA depending on
    // alpha.
    const QImage& image = page.GetImage();
    if (IsCcitt(compression) || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        return CxImageLite::ToFaxBits(image);
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                         : QImage::Format_RGB888);
}

// Writes one page as one directory; pageIndex counts from 0, so the second of three pages is
// tagged as page 1 of 3.
bool WriteDirectory(TIFF* tif, const CxImageLite& page, int pageIndex, int pageCount)
{
    const bool mono = page.GetImage().format() == QImage::Format_Mono ||
                      page.GetImage().format() == QImage::Format_MonoLSB;
    // A codec option of 0 means choose: Group 4 for one-bit pages, LZW otherwise.
    int compression = page.GetCodecOption();
    if (compression == 0)
        compression = mono ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    const QImage image = PrepareForTiff(page, compression);
    if (image.isNull())
        return false;

    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(pageIndex), uint16_t(pageCount));
    // Compression is the one field whose failure is checked; a compression libtiff cannot set
    // fails the page.
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression)))
        return false;
    // One-bit pages are written with 0 as white and the first pixel in the high bit, the layout
    // Format_Mono keeps in memory; Group 3 pages also get fill bits so that each line ends on a
    // byte boundary.
    if (image.format() == QImage::Format_Mono)
    {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        if (compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
    }
    else
    {
        // The sample count follows the prepared format: 1 for grey, 4 for RGBA8888, 3 for the
        // RGB888 of every other case.
        const int samples = image.format() == QImage::Format_Grayscale8 ? 1
                            : image.format() == QImage::Format_RGBA8888 ? 4
                                                                        : 3;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        if (samples == 4)
        {
            // The fourth sample is declared as unassociated alpha, which matches the
            // non-premultiplied RGBA8888 data.
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
    }
    // A fax page goes as one strip, as fax servers expect it.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height()));
    // Resolution is written only when both axes are known, and always in inches.
    if (page.GetXDPI() > 0 && page.GetYDPI() > 0)
    {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(page.GetXDPI()));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(page.GetYDPI()));
    }
    // Rows are written in order from 0, and one failed row fails the page and with it the whole
    // file.
    for (int row = 0; row < image.height(); ++row)
    {
        // libtiff does not write through the buffer, but takes it non-const.
        if (TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(row)), uint32_t(row), 0) <
            0)
            return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}
} // namespace

// With onlyFrame at 0 or above, only that directory is read, and an index past the last one gives
// no frame; a negative value reads every directory in turn. frameCount is at least 1 once the file
// opens and stays 0 when it does not.
QVector<CxImageLite> CxTiffCodec::ReadFrames(const QString& path, int onlyFrame, int* frameCount,
                                             QString* error)
{
    QVector<CxImageLite> frames;
    *frameCount = 0;
    TiffMessages messages;
    TiffOptions options(&messages);
    TIFF* tif = TIFFOpenExt(QFile::encodeName(path).constData(), "r", options.Get());
    if (!tif)
    {
        SetError(error, messages.firstError.isEmpty() ? QStringLiteral("cannot open %1").arg(path)
                                                      : messages.firstError);
        return frames;
    }
    *frameCount = qMax(1, int(TIFFNumberOfDirectories(tif)));
    if (onlyFrame >= 0)
    {
        if (onlyFrame < *frameCount && TIFFSetDirectory(tif, tdir_t(onlyFrame)))
        {
            CxImageLite frame = ReadDirectory(tif);
            if (frame.IsValid())
                frames.append(frame);
        }
    }
    else
    {
        // A directory that cannot be decoded is skipped, so the result can hold fewer frames than
        // frameCount.
        do
        {
            CxImageLite frame = ReadDirectory(tif);
            if (frame.IsValid())
                frames.append(frame);
        } while (TIFFReadDirectory(tif));
    }
    TIFFClose(tif);
    // An empty result always comes with error text: libtiff's first error if there was one, else a
    // plain message naming the file.
    if (frames.isEmpty())
        SetError(error, messages.firstError.isEmpty()
                            ? QStringLiteral("no readable page in %1").arg(path)
                            : messages.firstError);
    return frames;
}

bool CxTiffCodec::WritePages(const QString& path, const QVector<CxImageLite>& pages, QString* error)
{
    if (pages.isEmpty())
    {
        SetError(error, QStringLiteral("no page to write"));
        return false;
    }
    // The target is only replaced by the rename at commit; until then the old
    // file stays as it was, whatever happens to the encoding.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        SetError(error, file.errorString());
        return false;
    }
    // libtiff gets its own copy of the descriptor, so TIFFClose closes that copy while QSaveFile
    // keeps its own for the commit.
    const int fd = ::dup(file.handle());
    TiffMessages messages;
    TiffOptions options(&messages);
    TIFF* tif = fd >= 0 ? TIFFFdOpenExt(fd, QFile::encodeName(path).constData(), "w", options.Get())
                        : nullptr;
    if (!tif)
    {
        if (fd >= 0)
            ::close(fd);
        file.cancelWriting();
        SetError(error, messages.firstError.isEmpty() ? QStringLiteral("cannot start %1").arg(path)
                                                      : messages.firstError);
        return false;
    }
    bool ok = true;
    // Stops at the first page that fails, and the flush is then skipped.
    for (int i = 0; ok && i < pages.size(); ++i)
        ok = WriteDirectory(tif, pages[i], i, pages.size());
    ok = ok && TIFFFlush(tif) != 0;
    // The handle is closed before the commit, so the encoded data is written through the duplicate
    // before QSaveFile renames the file.
    TIFFClose(tif);
    if (!ok)
    {
        file.cancelWriting();
        SetError(error, messages.firstError.isEmpty() ? QStringLiteral("cannot encode %1").arg(path)
                                                      : messages.firstError);
        return false;
    }
    // Even with every page encoded the call can still fail here, and it then reports QSaveFile's
    // own error text.
    if (!file.commit())
    {
        SetError(error, file.errorString());
        return false;
    }
    return true;
}
