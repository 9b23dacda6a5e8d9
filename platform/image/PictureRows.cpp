/*
 * Decides, from the file's header, how a picture is laid on fax pages, then hands its rows on in
 * order. The constructor picks one of three ways (PNG rows, JPEG bands, whole decode) and the laid
 * size. FindResolution supplies the resolution for the last two ways, and for the whole decode it
 * keeps the picture in m_whole. Read dispatches to the chosen way, and each way gives the sink
 * RGB32 rows laid on white, from top to bottom.
 */
#include "PictureRows.h"

#include "BoxScaler.h"
#include "FaxPicture.h"
#include "FaxTiff.h"
#include "ScaledPngReader.h"

#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <vector>

PictureRows::PictureRows(const QString& path) : m_path(path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true); // photos stand the way they were taken
    m_stored = reader.size();
    // An unreadable or empty file leaves m_size empty, so IsReadable is false and Read returns
    // false.
    if (!reader.canRead() || !m_stored.isValid() || m_stored.isEmpty())
        return;
    // Turned a quarter, the picture's stored height is its width on the page.
    m_bTurned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const bool transformed = reader.transformation() != QImageIOHandler::TransformationNone;
    // The picture is only scaled down. One twice kPageWidth wide gets 0.5 and both sides halve.
    // For a turned picture the stored height is the side compared.
    const double scale = std::min(
        1.0, FaxTiff::kPageWidth / double(m_bTurned ? m_stored.height() : m_stored.width()));
    // max(1, ...) keeps a very thin picture at least one pixel on each side after rounding.
    QSize scaled(std::max(1, int(std::lround(m_stored.width() * scale))),
                 std::max(1, int(std::lround(m_stored.height() * scale))));
    const QByteArray format = reader.format();
    ScaledPngReader::Header png;
    // The row and band readers take the file's rows as stored, with no turning, so only
    // untransformed files use them. Interlaced PNGs are decoded whole.
    if (format == "png" && !transformed && ScaledPngReader::ReadHeader(path, &png) &&
        !png.interlaced)
        m_way = Way::PngRows;
    else if (format == "jpeg" && !transformed)
        m_way = Way::JpegBands;
    else
    {
        m_way = Way::Whole;
        // The reader scales while decoding only when it can. For PNG this goes through
        // ScaledPngReader in DecodeWhole.
        m_bScaledByReader =
            scale < 1.0 && (format == "png" || reader.supportsOption(QImageIOHandler::ScaledSize));
        // Without reader scaling, the picture keeps its stored size, so m_size may be wider than
        // the page.
        if (scale < 1.0 && !m_bScaledByReader)
            scaled = m_stored; // read at its size, scaled by the layout
    }
    // m_size is the laid size: for a turned picture, the scaled size with width and height
    // swapped.
    m_size = m_bTurned ? scaled.transposed() : scaled;
    m_dotsPerMeterX = png.dotsPerMeterX;
    m_dotsPerMeterY = png.dotsPerMeterY;
    // PNG rows took their resolution from the header read above; the other ways need a decode for
    // it.
    if (m_way != Way::PngRows)
        FindResolution();
}

// A JPEG's resolution from a small decode of it (a DCT-scaled read costs a
// sixty-fourth); any other kind's from its whole decode, which its rows then
// come from.
void PictureRows::FindResolution()
{
    QImage picture;
    if (m_way == Way::JpegBands)
    {
        QImageReader reader(m_path);
        // An eighth of each side, at least one pixel.
        reader.setScaledSize(
            QSize(std::max(1, m_stored.width() / 8), std::max(1, m_stored.height() / 8)));
        picture = reader.read();
    }
    else
        picture = m_whole = DecodeWhole();
    if (picture.isNull())
    {
        // A picture that fails to decode is marked unreadable.
        m_size = QSize();
        return;
    }
    // The decoded size replaces the planned one, since the reader may scale differently or not at
    // all.
    if (m_way == Way::Whole)
        m_size = m_whole.size();
    m_dotsPerMeterX = picture.dotsPerMeterX();
    m_dotsPerMeterY = picture.dotsPerMeterY();
}

QImage PictureRows::DecodeWhole() const
{
    QImageReader reader(m_path);
    reader.setAutoTransform(true);
    // Scaling is asked for in the file's own orientation, so a turned picture's laid size is
    // swapped back.
    const QSize scaled = m_bTurned ? m_size.transposed() : m_size;
    // Qt's PNG reader decodes the whole picture even when asked for less.
    if (m_bScaledByReader && reader.format() == "png" && !m_bTurned)
    {
        const QImage image = ScaledPngReader::Read(m_path, scaled);
        // A null result falls back to Qt's reader below.
        if (!image.isNull())
            return image;
    }
    if (m_bScaledByReader)
        reader.setScaledSize(scaled);
    return reader.read();
}

bool PictureRows::Read(const RowSink& row)
{
    if (!IsReadable())
        return false;
    switch (m_way)
    {
    case Way::PngRows:
        return ReadPngRows(row);
    case Way::JpegBands:
        return ReadJpegBands(row);
    case Way::Whole:
        return ReadWhole(row);
    }
    return false;
}

bool PictureRows::ReadPngRows(const RowSink& row)
{
    // One buffer is reused for every row, so the sink must copy anything it keeps before it
    // returns.
    std::vector<QRgb> onPaper(size_t(m_size.width()));
    return ScaledPngReader::ReadRows(m_path, m_size,
                                     [&](const QRgb* premultiplied)
                                     {
                                         BoxScaler::OnWhite(premultiplied, m_size.width(),
                                                            onPaper.data());
                                         row(onPaper.data());
                                     });
}

bool PictureRows::ReadJpegBands(const RowSink& row)
{
    const bool scaled = m_size != m_stored;
    // Bands are kBandRows tall: a 2500-row JPEG is read as 1024, 1024 and 452 rows.
    for (int top = 0; top < m_size.height(); top += kBandRows)
    {
        // Each band a read of its own: the decoder passes over the rows above
        // it, holding only the band.
        QImageReader reader(m_path);
        const QRect band(0, top, m_size.width(), std::min(kBandRows, m_size.height() - top));
        // When scaled, the clip is in the scaled picture's coordinates, which is why the band uses
        // m_size.
        if (scaled)
        {
            reader.setScaledSize(m_size);
            reader.setScaledClipRect(band);
        }
        else
            reader.setClipRect(band);
        const QImage rows = reader.read();
        // A band of the wrong size ends the read; the bands before it have already reached the
        // sink.
        if (rows.size() != band.size())
            return false;
        EachRow(FaxPicture::OnWhite(rows).convertToFormat(QImage::Format_RGB32), row);
    }
    return true;
}

bool PictureRows::ReadWhole(const RowSink& row)
{
    if (m_whole.isNull())
        return false;
    // RGB32 makes each scan line Size().width() QRgb values, which EachRow hands on as they are.
    EachRow(FaxPicture::OnWhite(m_whole).convertToFormat(QImage::Format_RGB32), row);
    return true;
}

void PictureRows::EachRow(const QImage& rgb, const RowSink& row)
{
    // Each pointer is into rgb's own scan line and is valid only during the call.
    for (int y = 0; y < rgb.height(); ++y)
        row(reinterpret_cast<const QRgb*>(rgb.constScanLine(y)));
}
