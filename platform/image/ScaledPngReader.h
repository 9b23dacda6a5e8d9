#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// Reads a PNG scaled down to a given size a row at a time, so that a picture
// far larger than memory allows (20000 x 30000) never stands whole in it:
// each output pixel is the average of the picture's pixels it covers,
// transparency kept (premultiplied). Interlaced files, whose rows come in
// seven passes, are left to Qt's reader.
class ScaledPngReader
{
public:
    // The picture at size (at most its own); a null image when the file is
    // no readable PNG, is interlaced, or the size is empty.
    static QImage Read(const QString& path, const QSize& size);

    // What a PNG's header states, read without its picture.
    struct Header
    {
        QSize size;
        int dotsPerMeterX = 0; // 0: none stated
        int dotsPerMeterY = 0;
        bool interlaced = false;
    };
    // False when the file is no readable PNG.
    static bool ReadHeader(const QString& path, Header* header);
    // Each row of the picture scaled to size (at most its own), its colours
    // multiplied by alpha (QImage::Format_ARGB32_Premultiplied), handed to
    // row as soon as it is made: not even the scaled picture is held. False
    // when the file is no readable PNG, is interlaced or is cut short; row
    // may have taken some rows by then.
    using RowSink = std::function<void(const QRgb* row)>;
    static bool ReadRows(const QString& path, const QSize& size, const RowSink& row);
};
