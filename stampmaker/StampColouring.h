#pragma once

#include <QImage>
#include <QRgb>

// How a picture becomes a stamp: the ink of the picture turns stamp red, the
// paper transparent. The transparency slider sets only how opaque the red
// is: the colour stays red at every value, and the stamp never fades out
// altogether, so a red seal stays a red seal. The value 1 brings back the
// picture as it was.
//
// What is ink follows the picture's own tones (Otsu's threshold on the
// lightness of its pixels, as they show on white paper): the darker of its
// two tones is ink and the lighter paper, so a pale seal on white keeps its
// shape and grey paper in a photo stays paper. On a near-black background
// (three quarters of the border of the dark tone, which is grey or black)
// the lighter marks are the ink. A picture of one tone (its two tones
// closer than kLeastContrast) is all ink when dark and all paper when light.
class StampColouring
{
public:
    static constexpr int kPictureValue = 1;
    static constexpr int kMaxValue = 255;
    // The stamp's alpha at the highest transparency: a quarter opaque.
    static constexpr int kLeastOpacity = 64;
    // Two tones whose mean lightness differs less are one: the grain of
    // paper and the noise of a photo, not ink on paper.
    static constexpr int kLeastContrast = 32;

    // The stamp's alpha for a slider value from 2 (opaque) to 255.
    static int Opacity(int value);
    // The stamp of a picture of any format, premultiplied ARGB; null when
    // there is no memory for it.
    static QImage Stamped(const QImage& picture, int value);
    // Whether anything of the image would show on a page: a pixel that is
    // not fully transparent.
    static bool HasVisiblePixel(const QImage& image);
};
