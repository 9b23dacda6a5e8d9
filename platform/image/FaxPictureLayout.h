#pragma once

#include <QImage>
#include <QSize>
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
    // How many pages ToFaxPages makes of a picture of that size and
    // resolution (0: none stated); 0 for an empty size.
    static int PageCount(const QSize& size, int dotsPerMeterX, int dotsPerMeterY);
};
