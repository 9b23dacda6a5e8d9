#pragma once

#include <QImage>

// Turns a picture into a fax page: scaled to the fax width of 1728 dots
// (keeping its proportions, and at most an A4 page long), laid on white and
// made bilevel with error diffusion so photos keep their shades.
class FaxPicture
{
public:
    // The bilevel page (QImage::Format_Mono); null for a null picture. The
    // picture's own resolution, when it has one, keeps non-square pixels in
    // proportion (a fax at 204 x 98 dpi is not squashed).
    static QImage ToFaxPage(const QImage& picture);
    // Whether a page of this width and resolution is a fax page at standard
    // resolution (204 x 98 dpi), which is made fine by sending each of its
    // rows twice.
    static bool IsStandardFaxPage(int width, int xDpi, int yDpi);
    // A bilevel standard-resolution page (Format_Mono) made fine: each row
    // twice, exactly, so not a dot of it changes.
    static QImage RowsDoubled(const QImage& standard);
    // The size ToFaxPage scales a picture of size to, at the given
    // resolution (0: none).
    static QSize SizeOnPage(const QSize& size, int dotsPerMeterX, int dotsPerMeterY);
    // The fax rows a picture of size takes when its width spans the page,
    // however long that is; aspect: its horizontal over its vertical
    // resolution (1 when it states none).
    static double RowsAtPageWidth(const QSize& size, double aspect);
    // A picture already at that size made the fax page: centred across it on
    // white, dithered to one bit.
    static QImage LayOnPage(const QImage& sized);
    // The picture at its own size as one bit a pixel, index 0 white and
    // index 1 black, as fax pages keep it: one-bit pictures keep their
    // pixels, others are dithered (transparent parts are paper).
    static QImage ToFaxBits(const QImage& picture);
    // The picture composited on white paper when it has transparency,
    // whatever its colour model (grey or colour with alpha, a palette with a
    // transparent entry, premultiplied or not): RGB32, or Grayscale8 when
    // grey is wanted. A picture without alpha comes back as it is. Every
    // reader of pictures calls this before a picture loses its alpha, so a
    // transparent background is paper, never black.
    static QImage OnWhite(const QImage& picture, bool grey = false);
};
