/*
 * Turns a picture of any size, format and resolution into a bilevel fax page or its one-bit form.
 * ToFaxPage sizes the picture with SizeOnPage, scales it smoothly, then LayOnPage centres it on a
 * white page of the fax width and dithers it to one bit. ToFaxBits and RowsDoubled work on a
 * picture at its own size: the first makes it one bit with index 1 as ink, the second doubles each
 * row of such a page. OnWhite lays transparent parts on white first.
 */
#include "FaxPicture.h"

#include "FaxTiff.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>

double FaxPicture::RowsAtPageWidth(const QSize& size, double aspect)
{
    if (size.isEmpty() || aspect <= 0)
        return 0;
    // A picture 864 wide and 100 high with square pixels has scale 2 and takes 100 * 2 * 1 * (196
    // / 204), about 192 rows.
    const double scale = double(FaxTiff::kPageWidth) / size.width();
    return size.height() * scale * aspect * (FaxTiff::kYDpi / FaxTiff::kXDpi);
}

QSize FaxPicture::SizeOnPage(const QSize& size, int dotsPerMeterX, int dotsPerMeterY)
{
    // Horizontal over vertical resolution of the picture; 1 when it has none.
    const double aspect = dotsPerMeterX > 0 && dotsPerMeterY > 0
                              ? double(dotsPerMeterX) / double(dotsPerMeterY)
                              : 1.0;
    const double rows = RowsAtPageWidth(size, aspect);
    // At or below an A4 page the picture spans the full width; the height is at least one row even
    // for a very flat picture.
    if (rows <= FaxTiff::kA4Rows)
        return QSize(FaxTiff::kPageWidth, std::max(1, int(std::lround(rows))));
    // Too long for one page: fit the height instead.
    const int width = std::max(1, int(std::lround(FaxTiff::kPageWidth * FaxTiff::kA4Rows / rows)));
    return QSize(width, FaxTiff::kA4Rows);
}

QImage FaxPicture::ToFaxPage(const QImage& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return QImage();
    const QSize size = SizeOnPage(picture.size(), picture.dotsPerMeterX(), picture.dotsPerMeterY());
    return LayOnPage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

bool FaxPicture::IsStandardFaxPage(int width, int xDpi, int yDpi)
{
    // Resolutions stated in centimetres come back a dot per inch off.
    return width == FaxTiff::kPageWidth && std::abs(xDpi - int(FaxTiff::kXDpi)) <= 1 &&
           std::abs(2 * yDpi - int(FaxTiff::kYDpi)) <= 2;
}

QImage FaxPicture::RowsDoubled(const QImage& standard)
{
    const QImage bits = ToFaxBits(standard);
    if (bits.isNull())
        return bits;
    QImage fine(bits.width(), bits.height() * 2, QImage::Format_Mono);
    fine.setColorTable(bits.colorTable());
    // Only the bytes that hold dots are copied, not the padding at the end of each scan line.
    const size_t rowBytes = size_t(bits.width() + 7) / 8;
    for (int row = 0; row < bits.height(); ++row)
    {
        std::memcpy(fine.scanLine(2 * row), bits.constScanLine(row), rowBytes);
        std::memcpy(fine.scanLine(2 * row + 1), bits.constScanLine(row), rowBytes);
    }
    // Dots per inch over 0.0254 gives dots per metre; the row-doubled page carries the fine
    // resolution in both directions.
    fine.setDotsPerMeterX(int(std::lround(FaxTiff::kXDpi / 0.0254)));
    fine.setDotsPerMeterY(int(std::lround(FaxTiff::kYDpi / 0.0254)));
    return fine;
}

QImage FaxPicture::LayOnPage(const QImage& sized)
{
    if (sized.isNull())
        return QImage();
    QImage page(FaxTiff::kPageWidth, sized.height(), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // Transparent parts end up white, as on paper.
        QPainter painter(&page);
        // An integer halving centres the picture; an odd margin leaves the extra dot on the right.
        painter.drawImage((FaxTiff::kPageWidth - sized.width()) / 2, 0, sized);
    }
    // Going through grey first makes the dither work on brightness alone.
    QImage mono = page.convertToFormat(QImage::Format_Grayscale8)
                      .convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
    mono.setDotsPerMeterX(int(std::lround(FaxTiff::kXDpi / 0.0254)));
    mono.setDotsPerMeterY(int(std::lround(FaxTiff::kYDpi / 0.0254)));
    return mono;
}

QImage FaxPicture::ToFaxBits(const QImage& image)
{
    static const QVector<QRgb> faxTable{qRgb(255, 255, 255), qRgb(0, 0, 0)};
    if (image.isNull())
        return image;
    QImage bits;
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
    {
        bits = image.convertToFormat(QImage::Format_Mono);
    }
    else
    {
        // Transparent parts are paper, not ink.
        bits =
            OnWhite(image).convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
    }
    const QVector<QRgb> table = bits.colorTable();
    // Index 1 counts as ink only when its colour is darker than index 0; any other table,
    // including one not of two entries, makes the bits be inverted.
    const bool inkIsOne = table.size() == 2 && qGray(table[1]) < qGray(table[0]);
    if (!inkIsOne)
    {
        // Detaching first keeps the caller's image, which may share these bits, from being changed
        // by the inversion.
        bits.detach();
        const int rowBytes = (bits.width() + 7) / 8;
        for (int row = 0; row < bits.height(); ++row)
        {
            uchar* line = bits.scanLine(row);
            for (int i = 0; i < rowBytes; ++i)
                line[i] = uchar(~line[i]);
        }
    }
    // After the inversion the bits match this fixed table, so every result has index 0 white and
    // index 1 black.
    bits.setColorTable(faxTable);
    bits.setDotsPerMeterX(image.dotsPerMeterX());
    bits.setDotsPerMeterY(image.dotsPerMeterY());
    return bits;
}

QImage FaxPicture::OnWhite(const QImage& picture, bool grey)
{
    // A null picture or one without alpha is returned unchanged, which keeps its format, so grey
    // is not applied to it.
    if (picture.isNull() || !picture.hasAlphaChannel())
        return picture;
    QImage paper(picture.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(0, 0, picture);
    }
    paper.setDotsPerMeterX(picture.dotsPerMeterX());
    paper.setDotsPerMeterY(picture.dotsPerMeterY());
    return grey ? paper.convertToFormat(QImage::Format_Grayscale8) : paper;
}
