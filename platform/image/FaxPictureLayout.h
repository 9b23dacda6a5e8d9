#pragma once

#include <QImage>
#include <vector>

// Lays a picture out on fax pages at the fax resolution: one pixel to one
// dot, so that a small picture (an icon, a logo, a stamp) keeps its size
// instead of being blown up to a blur, on a page at least 2 inches (392
// rows, about 5 cm) long, its top; a picture wider than the page is
// scaled down to the page width. A picture a little longer than a page (an
// A4 scan, a phone screenshot) is shrunk onto one page; a much longer one (a
// long screenshot) is cut into page-long pieces, each cut at a quiet row
// near the page end so that no line of text is cut in two.
class FaxPictureLayout
{
public:
    // The bilevel pages (QImage::Format_Mono at 204 x 196 dpi, 1728 dots
    // wide, the picture centred across); empty for a null picture.
    static std::vector<QImage> ToFaxPages(const QImage& picture);
};
