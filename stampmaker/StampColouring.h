#pragma once

#include <QImage>
#include <QRgb>

// How a picture becomes a stamp: the ink of the picture (whatever is darker
// or more coloured than its paper) turns stamp red, the paper transparent.
// The transparency slider sets only how opaque the red is: the colour stays
// red at every value, and the stamp never fades out altogether, so a red
// seal stays a red seal. The value 1 brings back the picture as it was.
class StampColouring
{
public:
    static constexpr int kPictureValue = 1;
    static constexpr int kMaxValue = 255;
    // The stamp's alpha at the highest transparency: a quarter opaque.
    static constexpr int kLeastOpacity = 64;
    // A pixel is ink when its palest channel is at least this far below
    // white (on white paper): a third of the way to full colour.
    static constexpr int kInkThreshold = 85;

    // The stamp's alpha for a slider value from 2 (opaque) to 255.
    static int Opacity(int value);
    // Whether a pixel (straight alpha, as QImage::pixel gives it) is ink.
    static bool IsInk(QRgb pixel);
    // The stamp's pixel for a picture's pixel at a slider value from 2 up.
    static QRgb StampPixel(QRgb pixel, int value);
    // The stamp of a picture of any format, premultiplied ARGB; null when
    // there is no memory for it.
    static QImage Stamped(const QImage& picture, int value);
    // Whether anything of the image would show on a page: a pixel that is
    // not fully transparent.
    static bool HasVisiblePixel(const QImage& image);
};
