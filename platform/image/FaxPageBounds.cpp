#include "FaxPageBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tiffio.h>

namespace
{
// Most bytes of a row that LZW and deflate can make out of one stored byte:
// LZW's longest string is 4096 bytes for a code of at least 9 bits, and
// deflate's longest match 258 bytes for 2 bits.
constexpr double kMostLzwRatio = 4096.0;
constexpr double kMostDeflateRatio = 1032.0;
// JPEG codes every 8 x 8 block of a sample with two codes of a bit at least.
constexpr double kLeastJpegBitsPerPixel = 2.0 / 64.0;

qint64 Whole(double bytes)
{
    const double most = double(std::numeric_limits<qint64>::max() / 2);
    return qint64(std::ceil(std::min(bytes, most)));
}
} // namespace

QSize FaxPageBounds::HeldSize(const QSize& page, bool bilevel)
{
    if (page.isEmpty() || Holds(page.width(), page.height(), bilevel))
        return page;
    const double pixels = double(page.width()) * page.height();
    const double scale =
        std::min({std::sqrt(double(kMaxHeldScaledPixels) / pixels),
                  double(kMaxWidth) / page.width(), double(kMaxHeight) / page.height(), 1.0});
    return QSize(std::max(1, int(page.width() * scale)), std::max(1, int(page.height() * scale)));
}

qint64 FaxPageBounds::LeastStoredBytes(qint64 width, qint64 height, int compression,
                                       int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return 0;
    const double rowBytes = std::ceil(double(width) * bitsPerPixel / 8.0);
    const double rows = double(height);
    switch (compression)
    {
    case COMPRESSION_NONE:
        return Whole(rows * rowBytes);
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        // Every row starts on a byte of its own.
        return Whole(rows);
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        // A row like the one above it is a single bit.
        return Whole(rows / 8.0);
    case COMPRESSION_PACKBITS:
        // Each row packed on its own, 128 bytes at most in two.
        return Whole(rows * 2.0 * std::ceil(rowBytes / 128.0));
    case COMPRESSION_LZW:
        return Whole(rows * rowBytes / kMostLzwRatio);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return Whole(rows * rowBytes / kMostDeflateRatio);
    case COMPRESSION_JPEG:
        return Whole(rows * double(width) * kLeastJpegBitsPerPixel / 8.0);
    default:
        return 0;
    }
}
