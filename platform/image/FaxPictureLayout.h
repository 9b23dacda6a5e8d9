#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <vector>

// Lays a picture out on fax pages at the fax resolution: one pixel to one
// dot, so that a small picture (an icon, a logo, a stamp) keeps its size
// instead of being blown up to a blur, on a page at least 2 inches (392
// rows, about 5 cm) long, its top; a picture wider than the page is
// scaled down to the page width. A picture longer than a page (a long
// screenshot) goes on pages as FaxPageCutter lays content: shrunk onto one
// page when it is a little longer, else cut into A4 pages at its width.
class FaxPictureLayout
{
public:
    // The bilevel pages (QImage::Format_Mono at 204 x 196 dpi, 1728 dots
    // wide, the picture centred across); empty for a null picture.
    static std::vector<QImage> ToFaxPages(const QImage& picture);
    // How many pages a picture of that size and resolution (dots per metre,
    // 0: none stated) is laid on; 0 for an empty size.
    static int PageCount(const QSize& size, int dotsPerMeterX, int dotsPerMeterY);

    // Each row of a picture, RGB32 on white paper, handed to the sink given.
    using RowSink = std::function<void(const QRgb* row)>;
    // Reads every row of the picture, top to bottom, into the sink given;
    // false when the picture does not decode whole.
    using RowReader = std::function<bool(const RowSink& row)>;
    // Each fax page laid; false stops the laying.
    using PageSink = std::function<bool(const QImage& page)>;
    // The same pages as ToFaxPages, of a picture of that size and
    // resolution whose rows read hands over one by one, each page to sink as
    // soon as it is laid: a picture longer than a page is never held whole.
    // False when the picture does not decode whole or a page was not taken.
    static bool LayRows(const QSize& size, int dotsPerMeterX, int dotsPerMeterY,
                        const RowReader& read, const PageSink& sink);
};
