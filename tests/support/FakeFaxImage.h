#pragma once

// Small fax images for the fake server: uncompressed bilevel TIFF pages,
// 1728 pixels wide at 204x196 dpi, each with a frame and a few bars so a
// viewer shows something.

#include <QByteArray>

class FakeFaxImage
{
public:
    // A TIFF of the given number of pages; the bars differ with pattern.
    static QByteArray Make(int pages, int pattern);
};
