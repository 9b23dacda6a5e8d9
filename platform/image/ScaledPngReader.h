#pragma once

#include <QImage>
#include <QSize>
#include <QString>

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
};
