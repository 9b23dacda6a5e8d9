#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// A picture file (PNG, JPEG or any other kind Qt reads) as it is laid on fax
// pages: turned the way it was taken, scaled down to the fax width when it
// is wider, its rows read from top to bottom. A PNG is read a row at a time
// and a JPEG a band of rows at a time, so that a picture far longer than a
// page (a long screenshot) never stands whole in memory; an interlaced PNG,
// a turned JPEG and other kinds are decoded whole. Its size and resolution
// are known without decoding it.
class PictureRows
{
public:
    explicit PictureRows(const QString& path);

    // Whether the file is a picture of a known size.
    bool IsReadable() const { return !m_size.isEmpty(); }
    // The size its rows come at.
    QSize Size() const { return m_size; }
    // Its resolution, dots per metre on each axis (0: none stated): only
    // their proportion matters, which says whether its pixels are square.
    int DotsPerMeterX() const { return m_dotsPerMeterX; }
    int DotsPerMeterY() const { return m_dotsPerMeterY; }

    // Each row, Size().width() pixels of RGB32, transparent parts laid on
    // white paper. False when the picture does not decode whole (row may
    // have taken some rows by then).
    using RowSink = std::function<void(const QRgb* row)>;
    bool Read(const RowSink& row);

    // Rows of a JPEG read at a time.
    static constexpr int kBandRows = 1024;

private:
    enum class Way
    {
        PngRows,
        JpegBands,
        Whole,
    };
    void FindResolution();
    bool ReadPngRows(const RowSink& row);
    bool ReadJpegBands(const RowSink& row);
    bool ReadWhole(const RowSink& row);
    // The picture decoded whole as it is laid (scaled by its reader where
    // the reader can).
    QImage DecodeWhole() const;
    static void EachRow(const QImage& rgb, const RowSink& row);

    QString m_path;
    Way m_way = Way::Whole;
    QSize m_stored; // as the file stores it
    QSize m_size;   // as it is laid
    bool m_bTurned = false;
    bool m_bScaledByReader = false;
    int m_dotsPerMeterX = 0;
    int m_dotsPerMeterY = 0;
    QImage m_whole; // decoded whole, for a picture read so, once decoded
};
