#pragma once

// Small fax images for the fake server: uncompressed bilevel TIFF pages,
// 1728 x 392 pixels at 204x196 dpi (or 204x98), each with a frame along its
// edges and a few bars so a viewer shows something.

#include <QByteArray>

class FakeFaxImage
{
public:
    // A TIFF of the given number of pages; the bars differ with pattern.
    static QByteArray Make(int pages, int pattern, int yDpi = 196);
};
