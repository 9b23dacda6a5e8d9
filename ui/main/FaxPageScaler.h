#pragma once

#include <QImage>
#include <QSize>

// Scales a page to the size it is shown at. A one-bit page is averaged
// straight from its bits into grey (each shown pixel is the share of black in
// the block of page pixels it covers), so the page is never expanded to a
// byte or four per pixel at its full size; white runs, most of a fax, cost
// almost nothing. Other pages go through Qt's smooth scaling.
class FaxPageScaler
{
public:
    // The page at that size into *shown (RGB32), written over in place when
    // it has the size already. False, and a null image, for a null page or
    // an empty size.
    static bool Scale(const QImage& page, const QSize& size, QImage* shown);

private:
    static void ScaleBits(const QImage& page, QImage& shown);
};
