#pragma once

#include "FaxPageBounds.h"
#include "FaxPageRows.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

typedef struct tiff TIFF;

// Decodes the current page of an open TIFF into a QImage: bilevel pages
// straight into a packed one-bit image (QImage::Format_Mono, index 0 white,
// index 1 black, whatever the file's photometric), strip by strip into the
// image's own rows; grey pages in tiles tile by tile into a grey image; every
// other page through libtiff's RGBA reader into a grey or colour image. Any codec libtiff has is
// read (CCITT G3 1-D and 2-D, G4, none, PackBits, LZW, deflate, JPEG).
//
// Reads are bounded: a page read whole that is larger than a fax page
// (FaxPageBounds) is refused before anything is allocated for it, and
// libtiff itself is held to FaxTiff::kMaxLibtiffAlloc per allocation.
class FaxPageDecoder
{
public:
    // Whether the current page is one the bilevel path decodes.
    static bool IsBilevel(TIFF* tif);
    // The current page; a null image and the reason in *error when it does
    // not decode whole (a strip cut short, a codec error, too large). A
    // bilevel page goes into the memory of reuse when that is a one-bit
    // image of the page's size that nothing else holds.
    static QImage Decode(TIFF* tif, QString* error, QImage reuse = QImage());
    // The current page scaled down to size (at most the page's own) as it
    // is decoded, a strip or a row of tiles at a time, so that a scan at
    // 1200 dpi never stands whole in memory: each pixel the average of those
    // it covers; transparent parts laid on white. Grey or RGB32 as the page
    // is. Pages whose layout cannot be read a row at a time are decoded
    // whole (within the fax page's bounds) and scaled. A null image and the
    // reason when the page does not decode whole.
    static QImage DecodeScaled(TIFF* tif, const QSize& size, QString* error);
    // Each row of the current page scaled down as DecodeScaled scales it,
    // laid on white (RGB32), handed to sink as soon as it is made: not even
    // the scaled page is held (a roll of metres read for cutting into
    // pages). False, with the reason, when the page does not decode whole;
    // sink may have taken some rows by then.
    using ScaledRowSink = std::function<void(const QRgb* row)>;
    static bool DecodeScaledRows(TIFF* tif, const QSize& size, const ScaledRowSink& sink,
                                 QString* error);
    // Whether the current page's layout is one DecodeScaled reads a few rows
    // at a time: a page of any size FaxPageBounds::Reads allows; in any
    // other layout, only a page read whole.
    static bool ReadsInRows(TIFF* tif);
    // Whether the current page is stored turned or mirrored (an orientation
    // other than top-left). Larger than a page read whole, such a page is
    // not read: decoded whole to be scaled it would not be turned upright.
    static bool IsStoredTurned(TIFF* tif);
    // The current page, bilevel only, handed to rows one row at a time as
    // its runs; the page itself is never held, and a fax-coded page never
    // made into bits, so it may be as large as a page read scaled. False,
    // with the reason, when the page is not bilevel or does not decode
    // whole: rows may have taken some rows by then.
    static bool DecodeRows(TIFF* tif, FaxPageRows& rows, QString* error);
};
