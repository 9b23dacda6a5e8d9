#include "FaxPictureLayout.h"

#include "FaxPageCutter.h"
#include "FaxPicture.h"
#include "FaxTiff.h"

#include <algorithm>
#include <cmath>

namespace
{
// Fax rows that one row of a picture takes at the given scale: pixels that
// the picture's own resolution says are not square stay in proportion.
double RowsPerPictureRow(int dotsPerMeterX, int dotsPerMeterY, double scale)
{
    double aspect = 1.0;
    if (dotsPerMeterX > 0 && dotsPerMeterY > 0)
        aspect = double(dotsPerMeterX) / dotsPerMeterY;
    return scale * aspect * (FaxTiff::kYDpi / FaxTiff::kXDpi);
}

// One pixel to one dot; a picture wider than the page is scaled to its width.
double ScaleOf(const QSize& size)
{
    return std::min(1.0, double(FaxTiff::kPageWidth) / size.width());
}
} // namespace

int FaxPictureLayout::PageCount(const QSize& size, int dotsPerMeterX, int dotsPerMeterY)
{
    if (size.isEmpty())
        return 0;
    const double rowsPerRow = RowsPerPictureRow(dotsPerMeterX, dotsPerMeterY, ScaleOf(size));
    return FaxPageCutter::PageCount(size.height() * rowsPerRow);
}

std::vector<QImage> FaxPictureLayout::ToFaxPages(const QImage& picture)
{
    std::vector<QImage> pages;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return pages;
    // Transparent parts end up white, as on paper.
    const QImage rgb = FaxPicture::OnWhite(picture).convertToFormat(QImage::Format_RGB32);
    double scale = ScaleOf(rgb.size());
    const double rowsPerRow = RowsPerPictureRow(rgb.dotsPerMeterX(), rgb.dotsPerMeterY(), scale);
    const double allRows = rgb.height() * rowsPerRow;
    if (FaxPageCutter::OnOnePage(allRows))
    {
        // Shrunk onto the page when it is a little longer.
        if (allRows > FaxTiff::kA4Rows)
            scale *= FaxTiff::kA4Rows / allRows;
        const int width = std::max(1, int(std::lround(rgb.width() * scale)));
        const int rows = std::clamp(int(std::lround(std::min<double>(allRows, FaxTiff::kA4Rows))),
                                    1, int(FaxTiff::kA4Rows));
        pages.push_back(FaxPageCutter::LayPiece(rgb, width, rows));
        return pages;
    }
    const int width = std::max(1, int(std::lround(rgb.width() * scale)));
    FaxPageCutter cutter(rgb.size(), width, rowsPerRow,
                         [&pages](const QImage& page)
                         {
                             pages.push_back(page);
                             return true;
                         });
    for (int row = 0; row < rgb.height(); ++row)
        cutter.AddRow(reinterpret_cast<const QRgb*>(rgb.constScanLine(row)));
    return pages;
}
