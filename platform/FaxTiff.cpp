/*
 * Helpers over libtiff for fax files. They open files with all libtiff messages silenced, count
 * pages, and classify the current directory as either raw-copyable bilevel or already in the fax
 * format. They also decode the current directory into an ARGB32 image that carries its resolution.
 * Because FieldOr here reads tags without libtiff's defaults, an absent tag always yields the
 * caller's fallback.
 */
#include "FaxTiff.h"

#include <cmath>
#include <cstdarg>
#include <tiffio.h>

namespace
{
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: nothing reaches stderr
}

template <typename T> T FieldOr(TIFF* tif, uint32_t tag, T fallback)
{
    T value = fallback;
    if (TIFFGetField(tif, tag, &value) != 1)
        return fallback;
    return value;
}

// A page larger than this is refused rather than decoded (a broken header
// could otherwise ask for gigabytes).
constexpr uint64_t kMaxPagePixels = 64ull * 1024 * 1024;
} // namespace

TIFF* FaxTiff::OpenQuiet(const std::string& path, const char* mode, int fd)
{
    // The options carry both handlers into the open and are freed whether or not the open
    // succeeds.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
    TIFF* tif = fd >= 0 ? TIFFFdOpenExt(fd, path.c_str(), mode, options)
                        : TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

int FaxTiff::CountPages(const std::string& path)
{
    TIFF* tif = OpenQuiet(path, "r");
    if (!tif)
        return 0;
    // The count comes from walking the file's whole chain of directories.
    const int pages = int(TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
    return pages;
}

bool FaxTiff::IsRawCopyable(TIFF* tif)
{
    if (TIFFIsTiled(tif))
        return false;
    if (FieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1) != 1 ||
        FieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1) != 1)
        return false;
    // Only codecs whose strips libtiff can write back unchanged are allowed; an absent tag means
    // no compression.
    switch (FieldOr<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE))
    {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_PACKBITS:
        break;
    default:
        return false;
    }
    // The fallback 0xffff matches neither value, so a page without a photometric tag is never
    // copied raw.
    const uint16_t photometric = FieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0xffff);
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
}

bool FaxTiff::IsFaxPage(TIFF* tif)
{
    if (!IsRawCopyable(tif))
        return false;
    const uint16_t compression = FieldOr<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (compression != COMPRESSION_CCITTFAX3 && compression != COMPRESSION_CCITTFAX4)
        return false;
    if (FieldOr<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0) != uint32_t(kPageWidth))
        return false;
    const float x = FieldOr<float>(tif, TIFFTAG_XRESOLUTION, 0.0f);
    const float y = FieldOr<float>(tif, TIFFTAG_YRESOLUTION, 0.0f);
    // Both resolutions must be within 1 dpi: 203.6 x 196 passes, but 204 x 98 fails. A missing
    // unit counts as inches.
    return std::fabs(x - kXDpi) < 1.0f && std::fabs(y - kYDpi) < 1.0f &&
           FieldOr<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == RESUNIT_INCH;
}

QImage FaxTiff::ReadPageImage(TIFF* tif)
{
    const uint32_t width = FieldOr<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t height = FieldOr<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
    // The product is taken in 64 bits, so 65535 x 65535 cannot wrap; it is refused against the
    // 64-megapixel limit.
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPagePixels)
        return QImage();
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return QImage();
    // libtiff fills the image's own buffer; its pixels are then turned from
    // libtiff's byte order into Qt's in place.
    uint32_t* raster = reinterpret_cast<uint32_t*>(image.bits());
    // The final 0 lets libtiff keep reading past errors in the data.
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 0))
        return QImage();
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t p = raster[i];
        // Each pixel is split into its bytes and repacked in Qt's ARGB order in the same buffer.
        raster[i] = qRgba(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
    }
    float x = FieldOr<float>(tif, TIFFTAG_XRESOLUTION, 0.0f);
    float y = FieldOr<float>(tif, TIFFTAG_YRESOLUTION, 0.0f);
    if (x > 0 && y > 0)
    {
        // Any unit other than centimetres, including none, is treated as inches. For example, 204
        // dpi times 39.37 gives 8031 dots per metre.
        const float perMeter =
            FieldOr<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == RESUNIT_CENTIMETER
                ? 100.0f
                : 1.0f / 0.0254f;
        image.setDotsPerMeterX(int(std::lround(x * perMeter)));
        image.setDotsPerMeterY(int(std::lround(y * perMeter)));
    }
    return image;
}
