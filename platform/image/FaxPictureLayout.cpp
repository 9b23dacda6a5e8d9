#include "FaxPictureLayout.h"

#include "FaxPicture.h"
#include "FaxTiff.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// A picture up to this much longer than a page is shrunk onto one page: the
// text on it stays legible. A longer one is cut into pages.
constexpr double kMostShrinkOntoOnePage = 4.0 / 3.0;
// Part of a page, at its end, searched for a quiet row to cut at.
constexpr int kCutSearchDivisor = 8;
// Grey levels a row may vary by and still count as empty.
constexpr int kQuietTolerance = 24;
// The shortest page: 2 inches (about 5 cm) at 196 lines an inch. A small
// picture keeps its size, on a page a fax machine prints and a reader can
// hold, not a strip of a few millimetres.
constexpr int kMinPageRows = 392;

// Fax rows that one row of the picture takes at the given scale: pixels
// that the picture's own resolution says are not square stay in proportion.
double RowsPerPictureRow(const QImage& picture, double scale)
{
    double aspect = 1.0;
    if (picture.dotsPerMeterX() > 0 && picture.dotsPerMeterY() > 0)
        aspect = double(picture.dotsPerMeterX()) / picture.dotsPerMeterY();
    return scale * aspect * (FaxTiff::kYDpi / FaxTiff::kXDpi);
}

bool IsQuietRow(const QImage& rgb, int row)
{
    const QRgb* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(row));
    const int first = qGray(pixels[0]);
    for (int x = 1; x < rgb.width(); ++x)
        if (std::abs(qGray(pixels[x]) - first) > kQuietTolerance)
            return false;
    return true;
}

// The picture row at which a page that starts at row start and could hold
// up to row limit ends: just after the lowest quiet row in the page's last
// part, else at limit.
int CutRow(const QImage& rgb, int start, int limit)
{
    const int lowest = limit - std::max(1, (limit - start) / kCutSearchDivisor);
    for (int row = limit - 1; row >= lowest; --row)
        if (IsQuietRow(rgb, row))
            return row + 1;
    return limit;
}

// One page: rows [top, bottom) of the picture, scaled to width dots and
// rows fax rows, centred on a white page.
QImage Page(const QImage& rgb, int top, int bottom, int width, int rows)
{
    QImage canvas(FaxTiff::kPageWidth, std::max(rows, kMinPageRows), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        const QImage piece = rgb.copy(0, top, rgb.width(), bottom - top);
        painter.drawImage(
            (FaxTiff::kPageWidth - width) / 2, 0,
            piece.scaled(width, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // A canvas of the page width at the fax resolution is taken as it is;
    // only its shades are turned into dots.
    canvas.setDotsPerMeterX(int(std::lround(FaxTiff::kXDpi / 0.0254)));
    canvas.setDotsPerMeterY(int(std::lround(FaxTiff::kYDpi / 0.0254)));
    return FaxPicture::ToFaxPage(canvas);
}
} // namespace

std::vector<QImage> FaxPictureLayout::ToFaxPages(const QImage& picture)
{
    std::vector<QImage> pages;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return pages;
    // Transparent parts end up white, as on paper.
    const QImage rgb = FaxPicture::OnWhite(picture).convertToFormat(QImage::Format_RGB32);
    double scale = std::min(1.0, double(FaxTiff::kPageWidth) / rgb.width());
    double rowsPerRow = RowsPerPictureRow(rgb, scale);
    const double allRows = rgb.height() * rowsPerRow;
    if (allRows <= FaxTiff::kA4Rows * kMostShrinkOntoOnePage)
    {
        if (allRows > FaxTiff::kA4Rows)
            scale *= FaxTiff::kA4Rows / allRows;
        const int width = std::max(1, int(std::lround(rgb.width() * scale)));
        const int rows = std::clamp(int(std::lround(std::min<double>(allRows, FaxTiff::kA4Rows))),
                                    1, int(FaxTiff::kA4Rows));
        pages.push_back(Page(rgb, 0, rgb.height(), width, rows));
        return pages;
    }
    const int width = std::max(1, int(std::lround(rgb.width() * scale)));
    // Picture rows that fill one page.
    const int rowsPerPage = std::max(1, int(FaxTiff::kA4Rows / rowsPerRow));
    for (int top = 0; top < rgb.height();)
    {
        const int limit = std::min(rgb.height(), top + rowsPerPage);
        const int bottom = limit < rgb.height() ? CutRow(rgb, top, limit) : limit;
        const int rows =
            std::clamp(int(std::lround((bottom - top) * rowsPerRow)), 1, int(FaxTiff::kA4Rows));
        pages.push_back(Page(rgb, top, bottom, width, rows));
        top = bottom;
    }
    return pages;
}
