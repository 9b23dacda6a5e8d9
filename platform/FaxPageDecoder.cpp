/*
 * Decodes the current directory of an open TIFF into a QImage. Decode checks the page size and
 * then picks one of two paths. Plain one-bit strip pages go into a Format_Mono image, read either
 * strip by strip or row by row, and may reuse an earlier page's buffer. Every other page goes
 * through libtiff's RGBA reader into Grayscale8, RGB32 or ARGB32. Each failure returns a null
 * image and writes a message through the optional error pointer.
 */
#include "FaxPageDecoder.h"

#include <tiffio.h>
#include <utility>

namespace
{
// TIFFGetFieldDefaulted supplies libtiff's own default for an absent tag, so the fallback is used
// only for tags that have no default.
template <typename T> T FieldOr(TIFF* tif, uint32_t tag, T fallback)
{
    T value = fallback;
    if (TIFFGetFieldDefaulted(tif, tag, &value) != 1)
        return fallback;
    return value;
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

void Invert(QImage& image)
{
    // Only the bytes that hold dots are flipped, for example 216 for a width of 1728; the padding
    // at the end of each row is left as it is.
    const int rowBytes = (image.width() + 7) / 8;
    for (int row = 0; row < image.height(); ++row)
    {
        uchar* line = image.scanLine(row);
        for (int i = 0; i < rowBytes; ++i)
            line[i] = uchar(~line[i]);
    }
}

// Rows packed as the file packs them, the image's rows padded to 32 bits: a
// strip can go straight into the image only when the two are the same.
bool ReadStripsInPlace(TIFF* tif, QImage& image)
{
    const uint32_t height = uint32_t(image.height());
    // A file without the tag counts as a single strip covering the whole page.
    uint32_t rowsPerStrip = FieldOr<uint32_t>(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    const tmsize_t rowBytes = image.bytesPerLine();
    for (uint32_t top = 0; top < height; top += rowsPerStrip)
    {
        // The last strip can be short: a height of 2292 with 128 rows per strip gives 18 strips,
        // and the last one has 116 rows.
        const uint32_t rows = qMin(rowsPerStrip, height - top);
        const tmsize_t wanted = tmsize_t(rows) * rowBytes;
        const tstrip_t strip = TIFFComputeStrip(tif, top, 0);
        // Any decoded size other than a full strip of rows counts as damage.
        if (TIFFReadEncodedStrip(tif, strip, image.scanLine(int(top)), wanted) != wanted)
            return false;
    }
    return true;
}

bool ReadScanlines(TIFF* tif, QImage& image)
{
    // Rows are read in order from 0, which libtiff's scanline reading of compressed strips
    // requires.
    for (int row = 0; row < image.height(); ++row)
        if (TIFFReadScanline(tif, image.scanLine(row), uint32_t(row), 0) < 0)
            return false;
    return true;
}

QImage DecodeBilevel(TIFF* tif, uint32_t width, uint32_t height, QImage reuse, QString* error)
{
    if (qint64(width) * qint64(height) > FaxPageDecoder::kMaxBilevelPixels)
    {
        SetError(error, QStringLiteral("page of %1 x %2 dots is too large").arg(width).arg(height));
        return QImage();
    }
    // Every row is written whole: the memory of a page read before serves.
    const bool reusable = reuse.format() == QImage::Format_Mono &&
                          reuse.size() == QSize(int(width), int(height)) && reuse.isDetached();
    QImage image =
        reusable ? std::move(reuse) : QImage(int(width), int(height), QImage::Format_Mono);
    // A file row longer than the image's padded row would overrun it, so such a page is refused.
    if (image.isNull() || TIFFScanlineSize(tif) > image.bytesPerLine())
    {
        SetError(error,
                 QStringLiteral("no memory for a page of %1 x %2 dots").arg(width).arg(height));
        return QImage();
    }
    // Index 0 is white and index 1 is black, which matches min-is-white data, where a set bit
    // means black.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // For a width of 1728 both rows are 216 bytes, so strips go in directly. For a width of 1700
    // the file row is 213 bytes and the image row is 216, so the page is read row by row.
    const bool inPlace = TIFFScanlineSize(tif) == image.bytesPerLine() && TIFFStripSize(tif) > 0;
    if (!(inPlace ? ReadStripsInPlace(tif, image) : ReadScanlines(tif, image)))
    {
        SetError(error, QStringLiteral("the page's image data is damaged or cut short"));
        return QImage();
    }
    // Min-is-black data uses the opposite bit meaning, so it is flipped to fit the colour table.
    if (FieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) ==
        PHOTOMETRIC_MINISBLACK)
        Invert(image);
    return image;
}

QImage DecodeColour(TIFF* tif, uint32_t width, uint32_t height, QString* error)
{
    // TIFFRGBAImageOK writes its reason into a caller buffer of 1024 bytes.
    char message[1024] = "";
    if (qint64(width) * qint64(height) > FaxPageDecoder::kMaxColourPixels)
    {
        SetError(error,
                 QStringLiteral("page of %1 x %2 pixels is too large").arg(width).arg(height));
        return QImage();
    }
    if (!TIFFRGBAImageOK(tif, message))
    {
        SetError(error, QString::fromLocal8Bit(message));
        return QImage();
    }
    // libtiff packs each pixel as A<<24|B<<16|G<<8|R: byte order R, G, B, A,
    // which is Qt's RGBA8888, so it writes straight into the image. Its colours
    // come multiplied by alpha, unassociated alpha included.
    QImage rgba(int(width), int(height), QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull())
    {
        SetError(error,
                 QStringLiteral("no memory for a page of %1 x %2 pixels").arg(width).arg(height));
        return QImage();
    }
    // The final 1 makes libtiff stop at the first error instead of returning a partly filled page.
    if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(rgba.bits()),
                                   ORIENTATION_TOPLEFT, 1))
    {
        SetError(error, QStringLiteral("the page's image data is damaged or cut short"));
        return QImage();
    }
    const uint16_t photometric = FieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Grey pages are reduced to one channel.
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)
        return rgba.convertToFormat(QImage::Format_Grayscale8);
    // Extra samples are a count and an array: two values, never one.
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    const bool alpha =
        TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0;
    return rgba.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}
} // namespace

bool FaxPageDecoder::IsBilevel(TIFF* tif)
{
    const uint16_t photometric = FieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0xffff);
    return FieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1) == 1 &&
           FieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 && !TIFFIsTiled(tif) &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
}

QImage FaxPageDecoder::Decode(TIFF* tif, QString* error, QImage reuse)
{
    uint32_t width = 0, height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 || height == 0 ||
        width > 65535 || height > 1000000)
    {
        SetError(error, QStringLiteral("the page has no valid size"));
        return QImage();
    }
    // Only the bilevel path can use the reused buffer; the colour path drops it.
    return IsBilevel(tif) ? DecodeBilevel(tif, width, height, std::move(reuse), error)
                          : DecodeColour(tif, width, height, error);
}
