#include "StampColouring.h"

#include <algorithm>

namespace
{
const QRgb kStampRed = qRgb(255, 0, 0);

// A channel as it shows on white paper, so a transparent pixel counts as
// paper and not as the black its colour bytes happen to hold.
int OnWhite(int channel, int alpha)
{
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}
} // namespace

int StampColouring::Opacity(int value)
{
    const int step = std::clamp(value, kPictureValue + 1, kMaxValue) - (kPictureValue + 1);
    const int steps = kMaxValue - (kPictureValue + 1);
    return 255 - (step * (255 - kLeastOpacity) + steps / 2) / steps;
}

bool StampColouring::IsInk(QRgb pixel)
{
    const int alpha = qAlpha(pixel);
    const int palest = std::min(
        {OnWhite(qRed(pixel), alpha), OnWhite(qGreen(pixel), alpha), OnWhite(qBlue(pixel), alpha)});
    return 255 - palest >= kInkThreshold;
}

QRgb StampColouring::StampPixel(QRgb pixel, int value)
{
    if (!IsInk(pixel))
        return 0;
    return qPremultiply(
        qRgba(qRed(kStampRed), qGreen(kStampRed), qBlue(kStampRed), Opacity(value)));
}

QImage StampColouring::Stamped(const QImage& picture, int value)
{
    // Both 32-bit forms hold plain QRgb values with straight alpha.
    const bool plain =
        picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32;
    const QImage colours = plain ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    QImage stamp(colours.size(), QImage::Format_ARGB32_Premultiplied);
    if (colours.isNull() || stamp.isNull())
        return QImage(); // out of memory for a picture this large
    const QRgb ink = StampPixel(qRgb(0, 0, 0), value);
    for (int y = 0; y < colours.height(); ++y)
    {
        const QRgb* in = reinterpret_cast<const QRgb*>(colours.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(stamp.scanLine(y));
        for (int x = 0; x < colours.width(); ++x)
            out[x] = IsInk(in[x]) ? ink : 0;
    }
    return stamp;
}

bool StampColouring::HasVisiblePixel(const QImage& image)
{
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
    {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        if (std::any_of(line, line + argb.width(), [](QRgb pixel) { return qAlpha(pixel) > 0; }))
            return true;
    }
    return false;
}
