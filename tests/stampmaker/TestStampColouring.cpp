// How a picture's pixels become a stamp's, without a window: ink turns
// stamp red, paper transparent, and the slider sets only the red's opacity.

#include "StampColouring.h"

#include <QtTest>

namespace
{
// QImage::pixel gives a premultiplied image's values as stored.
QImage Straight(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

class TestStampColouring : public QObject
{
    Q_OBJECT

private slots:
    void pixel_data();
    void pixel();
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
    QCOMPARE(qUnpremultiply(StampColouring::StampPixel(picture, value)), stamp);
    // The whole picture gives the same pixel, whatever its format.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, picture);
    QCOMPARE(Straight(StampColouring::Stamped(image, value)).pixel(0, 0), stamp);
    if (qAlpha(picture) == 255)
        QCOMPARE(
            Straight(StampColouring::Stamped(image.convertToFormat(QImage::Format_RGB888), value))
                .pixel(0, 0),
            stamp);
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
