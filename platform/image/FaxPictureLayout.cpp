#include "FaxPictureLayout.h"

#include "FaxPageCutter.h"
#include "FaxPicture.h"
#include "FaxTiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// A picture that goes on one page, shrunk onto it when it is a little
// longer: its rows gathered, then laid.
bool LayOnOnePage(const QSize& size, double scale, double allRows,
                  const FaxPictureLayout::RowReader& read, const FaxPictureLayout::PageSink& sink)
{
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull())
        return false;
    int row = 0;
    const bool decoded = read(
        [&](const QRgb* pixels)
        {
            if (row < size.height())
                std::memcpy(picture.scanLine(row++), pixels, size_t(size.width()) * sizeof(QRgb));
        });
    if (!decoded || row != size.height())
        return false;
    if (allRows > FaxTiff::kA4Rows)
        scale *= FaxTiff::kA4Rows / allRows;
    const int width = std::max(1, int(std::lround(size.width() * scale)));
    const int rows = std::clamp(int(std::lround(std::min<double>(allRows, FaxTiff::kA4Rows))), 1,
                                int(FaxTiff::kA4Rows));
    return sink(FaxPageCutter::LayPiece(picture, width, rows));
}
} // namespace

int FaxPictureLayout::PageCount(const QSize& size, int dotsPerMeterX, int dotsPerMeterY)
{
    if (size.isEmpty())
        return 0;
    const double rowsPerRow = RowsPerPictureRow(dotsPerMeterX, dotsPerMeterY, ScaleOf(size));
    return FaxPageCutter::PageCount(size.height() * rowsPerRow);
}

bool FaxPictureLayout::LayRows(const QSize& size, int dotsPerMeterX, int dotsPerMeterY,
                               const RowReader& read, const PageSink& sink)
{
    if (size.isEmpty())
        return false;
    const double scale = ScaleOf(size);
    const double rowsPerRow = RowsPerPictureRow(dotsPerMeterX, dotsPerMeterY, scale);
    const double allRows = size.height() * rowsPerRow;
    if (FaxPageCutter::OnOnePage(allRows))
        return LayOnOnePage(size, scale, allRows, read, sink);
    const int width = std::max(1, int(std::lround(size.width() * scale)));
    FaxPageCutter cutter(size, width, rowsPerRow, sink);
    return read([&cutter](const QRgb* row) { cutter.AddRow(row); }) && cutter.IsComplete();
}

std::vector<QImage> FaxPictureLayout::ToFaxPages(const QImage& picture)
{
    std::vector<QImage> pages;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return pages;
    // Transparent parts end up white, as on paper.
    const QImage rgb = FaxPicture::OnWhite(picture).convertToFormat(QImage::Format_RGB32);
    LayRows(
        rgb.size(), rgb.dotsPerMeterX(), rgb.dotsPerMeterY(),
        [&rgb](const RowSink& row)
        {
            for (int y = 0; y < rgb.height(); ++y)
                row(reinterpret_cast<const QRgb*>(rgb.constScanLine(y)));
            return true;
        },
        [&pages](const QImage& page)
        {
            pages.push_back(page);
            return true;
        });
    return pages;
}
