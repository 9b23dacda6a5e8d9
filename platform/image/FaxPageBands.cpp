/*
 * Turns a bilevel page's runs into packed bits a band at a time. Start makes the band only for the
 * size given at construction, Row fills rows strictly in order, and a full band or the page's last
 * row calls Flush, which runs the filter and hands each row to the sink. An out-of-order row, a
 * filter that changes size or format, or a sink returning false marks the page failed for good.
 */
#include "FaxPageBands.h"

#include <algorithm>
#include <cstring>

namespace
{
// Sets dots [from, to) of a packed row (first dot in the top bit) black.
void SetBlack(uchar* row, uint32_t from, uint32_t to)
{
    // Single dots up to a byte boundary, then whole bytes, then the tail: dots 3 to 20 set dots
    // 3–7, all of byte 1, then dots 16–19.
    while (from < to && (from % 8) != 0)
    {
        row[from / 8] |= uchar(0x80 >> (from % 8));
        ++from;
    }
    const uint32_t wholeBytes = (to - from) / 8;
    std::memset(row + from / 8, 0xFF, wholeBytes);
    from += wholeBytes * 8;
    for (; from < to; ++from)
        row[from / 8] |= uchar(0x80 >> (from % 8));
}
} // namespace

FaxPageBands::FaxPageBands(const QSize& page, Filter filter, RowSink sink)
    : m_page(page), m_filter(std::move(filter)), m_sink(std::move(sink))
{
}

bool FaxPageBands::Start(const QSize& page)
{
    if (page != m_page || page.isEmpty())
        return false;
    m_band = QImage(page.width(), std::min(kBandRows, page.height()), QImage::Format_Mono);
    if (m_band.isNull())
        return false;
    m_band.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    return true;
}

void FaxPageBands::Row(int y, const uint32_t* runs, int count)
{
    if (m_bFailed || m_band.isNull() || y != m_nTop + m_nGathered || y >= m_page.height())
    {
        m_bFailed = true;
        return;
    }
    uchar* bits = m_band.scanLine(m_nGathered);
    // The band is reused, and only black runs are set, so the row must start all white.
    std::memset(bits, 0, size_t(m_band.bytesPerLine()));
    const uint32_t width = uint32_t(m_page.width());
    uint32_t x = 0;
    // Pairs of a white run and the black run after it.
    for (int i = 0; i + 1 < count && x < width; i += 2)
    {
        // Runs are clamped so a row never writes past its width: at x 1700 of 1728, a 50-dot run
        // takes 28.
        x += std::min(runs[i], width - x);
        const uint32_t end = x + std::min(runs[i + 1], width - x);
        SetBlack(bits, x, end);
        x = end;
    }
    if (++m_nGathered == m_band.height() || y + 1 == m_page.height())
        Flush();
}

void FaxPageBands::Flush()
{
    // A short last band is cut to its gathered rows, so the filter and sink never see stale rows.
    const QImage gathered =
        m_nGathered == m_band.height() ? m_band : m_band.copy(0, 0, m_page.width(), m_nGathered);
    const QImage band = m_filter ? m_filter(gathered, m_nTop) : gathered;
    if (band.size() != gathered.size() || band.format() != QImage::Format_Mono)
    {
        m_bFailed = true;
        return;
    }
    for (int row = 0; row < band.height() && !m_bFailed; ++row)
        m_bFailed = !m_sink(band.constScanLine(row), m_nTop + row);
    m_nRowsHanded += m_bFailed ? 0 : band.height();
    m_nTop += m_nGathered;
    m_nGathered = 0;
}
