#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <vector>

// Scales a picture down as its rows come in, top to bottom, so that it never
// stands whole in memory: each pixel of the result is the average of the
// picture's pixels it covers. Rows are 8-bit R, G, B, A bytes; the result
// is premultiplied (QImage::Format_ARGB32_Premultiplied), so transparency
// is kept and can be laid on paper afterwards.
class BoxScaler
{
public:
    // A picture of size source scaled to size, at most source in each
    // direction (a larger size is cut down to it).
    BoxScaler(const QSize& source, const QSize& size);
    // Each row of the result, premultiplied, as soon as it is made.
    using RowSink = std::function<void(const QRgb* row)>;
    // The same, its rows handed to sink as they are made instead of kept:
    // the result never stands whole either (Image() stays null).
    BoxScaler(const QSize& source, const QSize& size, RowSink sink);

    // The image the rows are scaled into; null when there is no memory.
    bool IsReady() const { return !m_image.isNull(); }
    // The next row of the picture: colours not multiplied by alpha (as PNG
    // keeps them), or already multiplied (as libtiff hands them out).
    void AddStraightRow(const uint8_t* rgba) { AddRow(rgba, false); }
    void AddPremultipliedRow(const uint8_t* rgba) { AddRow(rgba, true); }
    // Whether every row of the picture came in.
    bool IsComplete() const { return m_nextRow == m_sourceHeight; }
    // The scaled picture; null until IsComplete(), and when its rows went
    // to a sink.
    QImage Image() const { return IsComplete() && !m_sink ? m_image : QImage(); }

    // A row of premultiplied pixels laid on white paper, as RGB32.
    static void OnWhite(const QRgb* premultiplied, int width, QRgb* out);

private:
    void AddRow(const uint8_t* rgba, bool premultiplied);
    void Emit();

    int m_sourceHeight = 0;
    int m_height = 0; // rows of the result
    int m_nextRow = 0;
    int m_outRow = 0;
    RowSink m_sink;
    QImage m_image; // the result, or its one row while rows go to m_sink
    // Per output pixel of the row being gathered: R, G, B sums times 255
    // over alpha, and alpha's sum; how many pixels fell on it.
    std::vector<uint64_t> m_sums;
    std::vector<uint32_t> m_counts;
    std::vector<int> m_columnOf; // output column of each picture column
};
