#include "StampColouring.h"

#include <algorithm>
#include <array>

namespace
{
const QRgb kStampRed = qRgb(255, 0, 0);
// A picture of one tone darker than the middle is all ink.
constexpr int kMidLightness = 128;
// A background is near black when its lightness and its colourfulness
// (the spread of its channels) are both below a quarter of the range:
// black or dark grey, never a seal's red.
constexpr int kNearBlack = 64;

// A channel as it shows on white paper.
int OnWhite(int channel, int alpha)
{
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

// A pixel's lightness (luma, 0 to 255) as it shows on white paper, so a
// transparent pixel counts as paper and not as the black its colour bytes
// happen to hold. Straight alpha, as QImage::pixel gives it.
int Lightness(QRgb pixel)
{
    const int alpha = qAlpha(pixel);
    return (299 * OnWhite(qRed(pixel), alpha) + 587 * OnWhite(qGreen(pixel), alpha) +
            114 * OnWhite(qBlue(pixel), alpha) + 500) /
           1000;
}

// Which pixels of a picture are ink: those on one side of a lightness.
struct Ink
{
    int threshold = 0;    // the darker tone's lightest value
    bool lighter = false; // the lighter tone is the ink
    bool Covers(int lightness) const
    {
        return lighter ? lightness > threshold : lightness <= threshold;
    }
};

int Colourfulness(QRgb pixel)
{
    const int alpha = qAlpha(pixel);
    const int r = OnWhite(qRed(pixel), alpha);
    const int g = OnWhite(qGreen(pixel), alpha);
    const int b = OnWhite(qBlue(pixel), alpha);
    return std::max({r, g, b}) - std::min({r, g, b});
}

using Counts = std::array<qint64, 256>;

// How many pixels of a picture have each lightness, their colourfulness
// summed by lightness, and how many of its border have each.
struct Tones
{
    Counts pixels{};
    Counts colourfulness{};
    Counts border{};
    qint64 borderPixels = 0;
};

Tones ToneCount(const QImage& colours)
{
    Tones tones;
    const int right = colours.width() - 1;
    const int bottom = colours.height() - 1;
    for (int y = 0; y <= bottom; ++y)
    {
        const QRgb* line = reinterpret_cast<const QRgb*>(colours.constScanLine(y));
        for (int x = 0; x <= right; ++x)
        {
            const int lightness = Lightness(line[x]);
            ++tones.pixels[size_t(lightness)];
            tones.colourfulness[size_t(lightness)] += Colourfulness(line[x]);
            if (x == 0 || y == 0 || x == right || y == bottom)
            {
                ++tones.border[size_t(lightness)];
                ++tones.borderPixels;
            }
        }
    }
    return tones;
}

qint64 SumUpTo(const Counts& counts, int last)
{
    qint64 sum = 0;
    for (int i = 0; i <= last; ++i)
        sum += counts[size_t(i)];
    return sum;
}

// The mean lightness of the pixels from first to last.
double MeanLightness(const Counts& pixels, int first, int last)
{
    double sum = 0;
    qint64 count = 0;
    for (int i = first; i <= last; ++i)
    {
        sum += double(i) * double(pixels[size_t(i)]);
        count += pixels[size_t(i)];
    }
    return count > 0 ? sum / double(count) : 0;
}

// Otsu's threshold: the lightest value of the darker of the two classes
// whose split sets them apart the most (the largest variance between
// them); -1 when the picture has one lightness alone.
int OtsuThreshold(const Counts& pixels)
{
    const qint64 total = SumUpTo(pixels, 255);
    const double sumAll = MeanLightness(pixels, 0, 255) * double(total);
    double best = 0;
    int threshold = -1;
    qint64 darker = 0;
    double darkerSum = 0;
    for (int t = 0; t < 255; ++t)
    {
        darker += pixels[size_t(t)];
        darkerSum += double(t) * double(pixels[size_t(t)]);
        const qint64 lighter = total - darker;
        if (darker == 0 || lighter == 0)
            continue;
        const double apart = darkerSum / double(darker) - (sumAll - darkerSum) / double(lighter);
        const double between = double(darker) * double(lighter) * apart * apart;
        if (between > best)
        {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

// Whether the darker tone is a background the seal lies on: it holds three
// quarters of the border, and is black or dark grey.
bool IsNearBlackBackground(const Tones& tones, int threshold)
{
    const qint64 darker = SumUpTo(tones.pixels, threshold);
    return SumUpTo(tones.border, threshold) * 4 >= tones.borderPixels * 3 &&
           MeanLightness(tones.pixels, 0, threshold) < kNearBlack &&
           double(SumUpTo(tones.colourfulness, threshold)) < double(kNearBlack) * double(darker);
}
// The ink of a picture in ARGB32 or RGB32.
Ink InkOf(const QImage& colours)
{
    const Tones tones = ToneCount(colours);
    const int threshold = OtsuThreshold(tones.pixels);
    const double contrast = threshold < 0 ? 0
                                          : MeanLightness(tones.pixels, threshold + 1, 255) -
                                                MeanLightness(tones.pixels, 0, threshold);
    if (contrast >= StampColouring::kLeastContrast)
        return Ink{threshold, IsNearBlackBackground(tones, threshold)};
    // One tone: all ink when dark, all paper when light.
    const bool dark =
        SumUpTo(tones.pixels, 255) > 0 && MeanLightness(tones.pixels, 0, 255) < kMidLightness;
    return Ink{dark ? 255 : -1, false};
}
} // namespace

int StampColouring::Opacity(int value)
{
    const int step = std::clamp(value, kPictureValue + 1, kMaxValue) - (kPictureValue + 1);
    const int steps = kMaxValue - (kPictureValue + 1);
    return 255 - (step * (255 - kLeastOpacity) + steps / 2) / steps;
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
    const Ink ink = InkOf(colours);
    const QRgb red =
        qPremultiply(qRgba(qRed(kStampRed), qGreen(kStampRed), qBlue(kStampRed), Opacity(value)));
    for (int y = 0; y < colours.height(); ++y)
    {
        const QRgb* in = reinterpret_cast<const QRgb*>(colours.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(stamp.scanLine(y));
        for (int x = 0; x < colours.width(); ++x)
            out[x] = ink.Covers(Lightness(in[x])) ? red : 0;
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
