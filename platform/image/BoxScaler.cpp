/*
 * Scales by box averaging in one pass over the rows. The constructor sizes the sums and maps each
 * source column to an output column. AddRow adds each row into those sums, and Emit turns them
 * into an output row once its band is complete, then clears them for the next band.
 */
#include "BoxScaler.h"

#include <algorithm>

BoxScaler::BoxScaler(const QSize& source, const QSize& size) : BoxScaler(source, size, RowSink()) {}

// Output sides larger than the source are cut to the source's size, and either side at zero or
// less leaves the image null, so IsReady is false. A width of 10 scaled to 4 maps the source
// columns to 0,0,0,1,1,2,2,2,3,3.
BoxScaler::BoxScaler(const QSize& source, const QSize& size, RowSink sink)
    : m_sourceHeight(std::max(0, source.height())), m_sink(std::move(sink))
{
    const int width = std::min(size.width(), source.width());
    const int height = std::min(size.height(), source.height());
    if (width <= 0 || height <= 0)
        return;
    m_height = height;
    m_image = QImage(width, m_sink ? 1 : height, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull())
        return;
    m_sums.assign(size_t(width) * 4, 0);
    m_counts.assign(size_t(width), 0);
    m_columnOf.resize(size_t(source.width()));
    for (int x = 0; x < source.width(); ++x)
        m_columnOf[size_t(x)] = int(int64_t(x) * width / source.width());
}

void BoxScaler::AddRow(const uint8_t* rgba, bool premultiplied)
{
    if (!IsReady() || IsComplete())
        return;
    for (size_t x = 0; x < m_columnOf.size(); ++x, rgba += 4)
    {
        const size_t column = size_t(m_columnOf[x]);
        // Straight colours are weighed by their alpha; premultiplied ones
        // were, and are brought to the same scale.
        const uint32_t weight = premultiplied ? 255 : rgba[3];
        uint64_t* sum = &m_sums[column * 4];
        sum[0] += rgba[0] * weight;
        sum[1] += rgba[1] * weight;
        sum[2] += rgba[2] * weight;
        sum[3] += rgba[3];
        ++m_counts[column];
    }
    // A height of 10 scaled to 4 emits an output row after source rows 3, 5, 8 and 10.
    ++m_nextRow;
    // The last picture row of this output row.
    if (int(int64_t(m_nextRow) * m_height / m_sourceHeight) > m_outRow)
        Emit();
}

void BoxScaler::Emit()
{
    // With a sink the single row is reused, so the sink must copy whatever it keeps before the
    // next row overwrites it.
    QRgb* out = reinterpret_cast<QRgb*>(m_image.scanLine(m_sink ? 0 : m_outRow));
    ++m_outRow;
    for (size_t column = 0; column < m_counts.size(); ++column)
    {
        // Colour sums carry AddRow's factor of 255, hence the division by 255 times the count.
        const uint64_t count = std::max<uint64_t>(1, m_counts[column]);
        const uint64_t* sum = &m_sums[column * 4];
        out[column] = qRgba(int(sum[0] / (255 * count)), int(sum[1] / (255 * count)),
                            int(sum[2] / (255 * count)), int(sum[3] / count));
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
    std::fill(m_counts.begin(), m_counts.end(), 0);
    if (m_sink)
        m_sink(out);
}

void BoxScaler::OnWhite(const QRgb* premultiplied, int width, QRgb* out)
{
    for (int x = 0; x < width; ++x)
    {
        const QRgb pixel = premultiplied[x];
        // For example, (100,0,0) at alpha 128 becomes (227,127,127).
        const int paper = 255 - qAlpha(pixel);
        out[x] = qRgb(qRed(pixel) + paper, qGreen(pixel) + paper, qBlue(pixel) + paper);
    }
}
