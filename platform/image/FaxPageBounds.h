#pragma once

#include <QtGlobal>

// The largest page any program here decodes whole: what a fax page can be.
// A page from anywhere (the server, a modem, a file the user opens) costs at
// most what such a page costs; a larger one is refused before anything is
// allocated for it, or read scaled down a strip at a time where a program
// only needs it smaller (the converter). The one home of these bounds: the
// page view, the editor, the page-text reader and the download check ask
// them here, through FaxImageFile and FaxPageDecoder.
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

    // Whether a page of that size is one read whole here.
    static bool Holds(qint64 width, qint64 height, bool bilevel)
    {
        return width > 0 && height > 0 && width <= kMaxWidth && height <= kMaxHeight &&
               width * height <= (bilevel ? kMaxBilevelDots : kMaxColourPixels);
    }
};
