// How a picture's pixels become a stamp's, without a window: ink turns
// stamp red, paper transparent, and the slider sets only the red's opacity.
// What is ink follows the picture's own tones.

#include "StampColouring.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

namespace
{
// QImage::pixel gives a premultiplied image's values as stored.
QImage Straight(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A 12 x 12 picture of white paper with a 4 x 4 mark of one colour in the
// middle.
QImage MarkOnWhite(QRgb mark)
{
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            image.setPixel(x, y, mark);
    return image;
}

// A seal's shape as a mask: a ring and a bar across it, drawn without
// smoothing so that each pixel is seal or not.
QImage SealMask(int size)
{
    QImage mask(size, size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(QPen(QColor(255, 255, 255), size / 12));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(size / 6, size / 6, size * 2 / 3, size * 2 / 3));
    painter.fillRect(QRect(size / 3, size * 9 / 20, size / 3, size / 10), QColor(255, 255, 255));
    return mask;
}

QImage Inverted(QImage mask)
{
    mask.invertPixels();
    return mask;
}

bool InSeal(const QImage& mask, int x, int y)
{
    return qGray(mask.pixel(x, y)) > 0;
}

// Fixed noise of a photo: each channel moved by up to spread either way.
QRgb Noisy(QRandomGenerator& random, QRgb colour, int spread)
{
    const auto move = [&](int channel)
    { return std::clamp(channel + random.bounded(2 * spread + 1) - spread, 0, 255); };
    return qRgb(move(qRed(colour)), move(qGreen(colour)), move(qBlue(colour)));
}

// The seal of the mask in ink on paper; a photo's paper is lit unevenly
// (lighter to the right) and both carry noise.
QImage Seal(const QImage& mask, QRgb ink, QRgb paper, bool photo)
{
    QRandomGenerator random(8);
    QImage image(mask.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const int light = photo ? 40 * x / image.width() - 20 : 0;
            const QRgb lit = qRgb(std::clamp(qRed(paper) + light, 0, 255),
                                  std::clamp(qGreen(paper) + light, 0, 255),
                                  std::clamp(qBlue(paper) + light, 0, 255));
            const QRgb colour = InSeal(mask, x, y) ? ink : lit;
            image.setPixel(x, y, photo ? Noisy(random, colour, 12) : colour);
        }
    return image;
}

// Of the stamp's pixels, the share of the seal's that are ink and of the
// rest that are.
QPair<double, double> InkShares(const QImage& stamp, const QImage& mask)
{
    const QImage straight = Straight(stamp);
    int seal = 0, sealInk = 0, rest = 0, restInk = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
        {
            const bool ink = qAlpha(straight.pixel(x, y)) > 0;
            if (InSeal(mask, x, y))
                ++seal, sealInk += ink;
            else
                ++rest, restInk += ink;
        }
    return {double(sealInk) / seal, double(restInk) / rest};
}
} // namespace

class TestStampColouring : public QObject
{
    Q_OBJECT

private slots:
    void pixel_data();
    void pixel();
    void inkFollowsThePicture_data();
    void inkFollowsThePicture();
    void photoWithoutASealIsNoBlock();
    void opacityFallsButNeverVanishes();
    void visible_data();
    void visible();
};

void TestStampColouring::pixel_data()
{
    QTest::addColumn<QRgb>("picture");
    QTest::addColumn<int>("value");
    QTest::addColumn<QRgb>("stamp"); // straight alpha, as QImage::pixel gives it
    const QRgb none = qRgba(0, 0, 0, 0);
    QTest::newRow("black ink, opaque") << qRgb(0, 0, 0) << 2 << qRgba(255, 0, 0, 255);
    QTest::newRow("red seal at three quarters stays red")
        << qRgb(214, 38, 45) << 190 << qRgba(255, 0, 0, 113);
    QTest::newRow("red seal at the most transparent still shows")
        << qRgb(214, 38, 45) << 255 << qRgba(255, 0, 0, StampColouring::kLeastOpacity);
    QTest::newRow("blue pen") << qRgb(20, 40, 200) << 128 << qRgba(255, 0, 0, 160);
    QTest::newRow("pale pink rim of a seal") << qRgb(255, 160, 160) << 2 << qRgba(255, 0, 0, 255);
    QTest::newRow("grey a third of the way to black")
        << qRgb(170, 170, 170) << 2 << qRgba(255, 0, 0, 255);
    QTest::newRow("paper a shade darker than white") << qRgb(240, 232, 220) << 2 << none;
    QTest::newRow("white") << qRgb(255, 255, 255) << 2 << none;
    QTest::newRow("transparent black is paper") << qRgba(0, 0, 0, 0) << 2 << none;
    QTest::newRow("half-transparent black shows as grey ink")
        << qRgba(0, 0, 0, 128) << 2 << qRgba(255, 0, 0, 255);
    QTest::newRow("a value beyond the slider counts as its end")
        << qRgb(0, 0, 0) << 300 << qRgba(255, 0, 0, StampColouring::kLeastOpacity);
}

void TestStampColouring::pixel()
{
    QFETCH(QRgb, picture);
    QFETCH(int, value);
    QFETCH(QRgb, stamp);
    // The colour as a mark on white paper, whatever the picture's format;
    // the paper never shows.
    const QImage image = MarkOnWhite(picture);
    QList<QImage> forms{image};
    if (qAlpha(picture) == 255)
        forms << image.convertToFormat(QImage::Format_RGB888);
    for (const QImage& form : forms)
    {
        const QImage stamped = Straight(StampColouring::Stamped(form, value));
        QCOMPARE(stamped.pixel(5, 5), stamp);
        QCOMPARE(stamped.pixel(0, 0), qRgba(0, 0, 0, 0));
    }
}

// Seals as users bring them: each keeps its shape in the stamp, never a
// blank nor a whole red square.
void TestStampColouring::inkFollowsThePicture_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage>("seal"); // the pixels that are ink
    const QImage mask = SealMask(120);
    const QRgb white = qRgb(255, 255, 255);
    // Pale enough that a rule of its own (a third of the way from white)
    // found no ink at all.
    QTest::newRow("pale red on white") << Seal(mask, qRgb(255, 190, 190), white, false) << mask;
    QTest::newRow("red on white") << Seal(mask, qRgb(214, 38, 45), white, false) << mask;
    QTest::newRow("dark red on white") << Seal(mask, qRgb(120, 0, 0), white, false) << mask;
    QTest::newRow("black on white") << Seal(mask, qRgb(0, 0, 0), white, false) << mask;
    QTest::newRow("red on black") << Seal(mask, qRgb(220, 30, 30), qRgb(20, 20, 20), false) << mask;
    QTest::newRow("white on black") << Seal(mask, white, qRgb(0, 0, 0), false) << mask;
    // Grey paper, unevenly lit, and noise: the paper stays paper.
    QTest::newRow("photo of a red seal on grey paper")
        << Seal(mask, qRgb(190, 50, 50), qRgb(170, 160, 150), true) << mask;
    QTest::newRow("photo of a pale seal") << Seal(mask, qRgb(235, 170, 165), white, true) << mask;
    // A seal of white characters cut out of red, cropped to its edge: the
    // red is the ink, though it covers the border.
    QTest::newRow("white characters in a red seal, cropped to its edge")
        << Seal(mask, white, qRgb(200, 30, 40), false) << Inverted(mask);
}

void TestStampColouring::inkFollowsThePicture()
{
    QFETCH(QImage, picture);
    QFETCH(QImage, seal);
    for (int value : {2, 128, 255})
    {
        const QPair<double, double> shares =
            InkShares(StampColouring::Stamped(picture, value), seal);
        QVERIFY2(shares.first > 0.98, qPrintable(QString::number(shares.first)));
        QVERIFY2(shares.second < 0.01, qPrintable(QString::number(shares.second)));
    }
}

// A photo of colours and shadows alone turns into patches, not one red
// block.
void TestStampColouring::photoWithoutASealIsNoBlock()
{
    QRandomGenerator random(65);
    QImage photo(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, Noisy(random, qRgb(2 * x, 120, 2 * y), 60));
    const QImage stamp = Straight(StampColouring::Stamped(photo, 100));
    int ink = 0;
    for (int y = 0; y < stamp.height(); ++y)
        for (int x = 0; x < stamp.width(); ++x)
            ink += qAlpha(stamp.pixel(x, y)) > 0;
    QVERIFY2(ink > 1000 && ink < 9000, qPrintable(QString::number(ink)));
}

void TestStampColouring::opacityFallsButNeverVanishes()
{
    QCOMPARE(StampColouring::Opacity(2), 255);
    QCOMPARE(StampColouring::Opacity(255), StampColouring::kLeastOpacity);
    for (int value = 3; value <= 255; ++value)
        QVERIFY2(StampColouring::Opacity(value) <= StampColouring::Opacity(value - 1),
                 qPrintable(QString::number(value)));
}

void TestStampColouring::visible_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("visible");
    QImage clear(8, 8, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    QImage onePixel = clear;
    onePixel.setPixel(7, 7, qPremultiply(qRgba(255, 0, 0, 1)));
    QImage opaque(8, 8, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QTest::newRow("all transparent") << clear << false;
    QTest::newRow("one faint pixel in the corner") << onePixel << true;
    QTest::newRow("a picture without alpha") << opaque << true;
    QTest::newRow("no picture") << QImage() << false;
}

void TestStampColouring::visible()
{
    QFETCH(QImage, image);
    QFETCH(bool, visible);
    QCOMPARE(StampColouring::HasVisiblePixel(image), visible);
}

QTEST_GUILESS_MAIN(TestStampColouring)
#include "TestStampColouring.moc"
