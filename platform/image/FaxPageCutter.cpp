#include "FaxPageCutter.h"

#include "FaxPicture.h"
#include "FaxTiff.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Content up to this much longer than a page is shrunk onto one page: the
// text on it stays legible. Longer content is cut into pages.
constexpr double kMostShrinkOntoOnePage = 4.0 / 3.0;
// Grey levels a row may vary by and still count as blank.
constexpr int kQuietTolerance = 24;

// Fax rows from one page's top to the next one's.
constexpr int kStepRows = FaxTiff::kA4Rows - FaxPageCutter::kOverlapRows;
} // namespace

bool FaxPageCutter::OnOnePage(double faxRows)
{
    return faxRows <= FaxTiff::kA4Rows * kMostShrinkOntoOnePage;
}

int FaxPageCutter::PageCount(double faxRows)
{
    if (OnOnePage(faxRows))
        return 1;
    return 1 + int(std::ceil((faxRows - FaxTiff::kA4Rows) / kStepRows));
}

FaxPageCutter::FaxPageCutter(const QSize& source, int width, double faxRowsPerRow, PageSink sink)
    : m_source(source), m_nWidth(std::clamp(width, 1, FaxTiff::kPageWidth)),
      m_dRowsPerRow(faxRowsPerRow > 0 ? faxRowsPerRow : 1.0), m_sink(std::move(sink)),
      m_nPages(PageCount(source.height() * m_dRowsPerRow))
{
    // The longest window a page gathers, with a row to spare for rounding.
    const int windowRows = int(std::ceil(FaxTiff::kA4Rows / m_dRowsPerRow)) + 2;
    m_held = QImage(std::max(1, source.width()), std::min(std::max(1, source.height()), windowRows),
                    QImage::Format_RGB32);
    m_bFailed = m_held.isNull() || source.isEmpty();
}

int FaxPageCutter::WindowTop(int page) const
{
    if (page <= 0)
        return 0;
    return std::min(m_source.height(), int(page * double(kStepRows) / m_dRowsPerRow));
}

int FaxPageCutter::WindowEnd(int page) const
{
    if (page >= m_nPages - 1)
        return m_source.height();
    const double end = (page * double(kStepRows) + FaxTiff::kA4Rows) / m_dRowsPerRow;
    return std::min(m_source.height(), int(end));
}

bool FaxPageCutter::AddRow(const QRgb* row)
{
    if (m_bFailed || m_nNextRow >= m_source.height())
        return false;
    const int at = m_nNextRow - m_nHeldTop;
    if (at >= m_held.height())
    {
        m_bFailed = true;
        return false;
    }
    std::memcpy(m_held.scanLine(at), row, size_t(m_source.width()) * sizeof(QRgb));
    m_nHeldRows = at + 1;
    ++m_nNextRow;
    while (!m_bFailed && m_nPage < m_nPages && m_nNextRow >= WindowEnd(m_nPage))
    {
        if (m_nPage == m_nPages - 1)
        {
            MakePage(m_source.height(), m_source.height());
            break;
        }
        const int quiet = QuietCut();
        if (quiet > 0)
            MakePage(quiet, quiet);
        else
            MakePage(WindowEnd(m_nPage), WindowTop(m_nPage + 1));
    }
    return !m_bFailed;
}

int FaxPageCutter::QuietCut() const
{
    const int lowest = std::max(WindowTop(m_nPage + 1), m_nStart + 1);
    for (int row = WindowEnd(m_nPage) - 1; row >= lowest; --row)
        if (IsQuietRow(row))
            return row + 1;
    return -1;
}

bool FaxPageCutter::IsQuietRow(int row) const
{
    const QRgb* pixels = reinterpret_cast<const QRgb*>(m_held.constScanLine(row - m_nHeldTop));
    const int first = qGray(pixels[0]);
    for (int x = 1; x < m_source.width(); ++x)
        if (std::abs(qGray(pixels[x]) - first) > kQuietTolerance)
            return false;
    return true;
}

bool FaxPageCutter::MakePage(int end, int next)
{
    const int rows =
        std::clamp(int(std::lround((end - m_nStart) * m_dRowsPerRow)), 1, int(FaxTiff::kA4Rows));
    const QImage piece =
        m_held.copy(0, m_nStart - m_nHeldTop, m_source.width(), std::max(1, end - m_nStart));
    if (!m_sink(LayPiece(piece, m_nWidth, rows)))
    {
        m_bFailed = true;
        return false;
    }
    // The rows the next page shares with this one move to the top.
    const int kept = m_nHeldRows - (next - m_nHeldTop);
    for (int i = 0; i < kept; ++i)
        std::memcpy(m_held.scanLine(i), m_held.constScanLine(next - m_nHeldTop + i),
                    size_t(m_held.bytesPerLine()));
    m_nHeldTop = next;
    m_nHeldRows = std::max(0, kept);
    m_nStart = next;
    ++m_nPage;
    return true;
}

QImage FaxPageCutter::LayPiece(const QImage& piece, int width, int rows)
{
    QImage canvas(FaxTiff::kPageWidth, std::max(rows, kMinPageRows), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(
            (FaxTiff::kPageWidth - width) / 2, 0,
            piece.size() == QSize(width, rows)
                ? piece
                : piece.scaled(width, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // A canvas of the page width at the fax resolution is taken as it is;
    // only its shades are turned into dots.
    canvas.setDotsPerMeterX(FaxTiff::DotsPerMeter(int(FaxTiff::kXDpi)));
    canvas.setDotsPerMeterY(FaxTiff::DotsPerMeter(int(FaxTiff::kYDpi)));
    return FaxPicture::ToFaxPage(canvas);
}
