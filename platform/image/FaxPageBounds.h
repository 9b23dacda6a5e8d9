#pragma once

#include <QSize>
#include <QtGlobal>

// The sizes of page the programs here read, and how. The one home of these
// bounds: the page view, the editor, the printing, the converter, the
// page-text reader and the download check ask them here, through
// FaxImageFile and FaxPageDecoder, so that a page one of them takes is a
// page every other one shows, and one they refuse none takes.
//
// A page up to a fax page's size is read whole. A larger one is read
// scaled down a strip at a time, as it is decoded, never held whole: its
// size then costs time, not memory. Refused are only pages no reader here
// reads (beyond the sizes below, or larger than a fax page in a layout that
// cannot be read a strip at a time) and pages whose stored data is too
// small for the size they claim.
class FaxPageBounds
{
public:
    // An A3 page at 16 dots a millimetre, the widest a fax has.
    static constexpr int kMaxWidth = 4864;
    // Two metres of paper at fine resolution (7.7 lines a millimetre): a
    // long page from a roll, never a picture claiming to be one.
    static constexpr int kMaxHeight = 15400;
    // Held whole, a page costs a bit a dot, but the editor draws it at four
    // bytes a dot, twice over: as many dots as two metres of an A4 roll (a B4
    // page at 400 lines an inch fits; an A3 one, 31 million dots, does not).
    static constexpr qint64 kMaxBilevelDots = qint64(1728) * kMaxHeight;
    // Grey and colour pages are decoded at four bytes a pixel and then laid
    // on paper, two pictures at once.
    static constexpr qint64 kMaxColourPixels = 24LL * 1024 * 1024;

    // Read scaled, a page takes a few rows' memory: its bound is the time
    // its rows take to decode (a 1200 dpi A3 scan is 278 million pixels,
    // read in a second or two), and the widths and lengths a reader here
    // takes at all.
    static constexpr qint64 kMaxScaledPixels = 600LL * 1000 * 1000;
    static constexpr int kMaxScaledWidth = 65535;
    static constexpr int kMaxScaledHeight = 1000000;

    // A page larger than one read whole whose layout cannot be read a strip
    // at a time (planes stored apart, subsampled colour, a page stored
    // turned) is decoded whole at four bytes a pixel, then scaled: up to
    // this many bytes, an A4 scan at 600 dpi with room to spare, so that
    // the decoding and what is made of it stay well within 300 MB.
    static constexpr qint64 kMaxWholeDecodedBytes = 160LL * 1024 * 1024;

    // A program that keeps every page of a file (the editor, the printing)
    // holds a page larger than one read whole at most this large: an A4 page
    // at 200 dots an inch, a few megabytes, about what a fax page costs.
    static constexpr qint64 kMaxHeldScaledPixels = 4LL * 1000 * 1000;

    // Whether a page of that size is one read whole here.
    static bool Holds(qint64 width, qint64 height, bool bilevel)
    {
        return width > 0 && height > 0 && width <= kMaxWidth && height <= kMaxHeight &&
               width * height <= (bilevel ? kMaxBilevelDots : kMaxColourPixels);
    }

    // Whether a page larger than one read whole is decoded whole to be
    // scaled, where its layout is not read a strip at a time.
    static bool DecodesWhole(qint64 width, qint64 height)
    {
        return width > 0 && height > 0 && width <= kMaxScaledWidth && height <= kMaxScaledHeight &&
               width * height <= kMaxWholeDecodedBytes / 4;
    }

    // Whether a page of that size is read here at all: whole, or scaled
    // down, as it is read where its layout is read a strip at a time
    // (inRows), else decoded whole first.
    static bool Reads(qint64 width, qint64 height, bool bilevel, bool inRows)
    {
        if (Holds(width, height, bilevel))
            return true;
        if (!inRows)
            return DecodesWhole(width, height);
        return width > 0 && height > 0 && width <= kMaxScaledWidth && height <= kMaxScaledHeight &&
               width * height <= kMaxScaledPixels;
    }

    // The size a page is held at by a program that keeps it (a page read
    // whole keeps its own): scaled down, its proportions kept, to within
    // kMaxHeldScaledPixels.
    static QSize HeldSize(const QSize& page, bool bilevel);

    // The fewest bytes the stored data of a page of that size can have in
    // that compression (libtiff's COMPRESSION_* value), at bitsPerPixel bits
    // a pixel (all samples): a page whose strips hold less cannot be of the
    // size it claims. 0 where the compression gives no such bound.
    static qint64 LeastStoredBytes(qint64 width, qint64 height, int compression, int bitsPerPixel);
};
