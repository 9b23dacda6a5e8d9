/*
 * Checks the paintAreas canvas on its own, without a window around it. Each test opens a picture
 * written into one temporary folder and changes the canvas through zoom, turn, mirror, resize, cut
 * and transparency calls or synthetic mouse events. It then checks workingImage, imageSize,
 * cropRect or the saved file. ApplySteps turns a string of letters into such calls, so a data row
 * can state a whole sequence of operations. StampPattern reduces a coloured stamp to one character
 * per pixel. init rewrites the gradient picture before every test, so each test opens it fresh.
 */
#include "StampColouring.h"
#include "paintAreas.h"

#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// The frame and handle colour that frameAndHandlesArePainted expects on the grabbed widget; qRgb
// gives it full alpha, as the grabbed pixels have.
const QRgb kBlue = qRgb(0, 0, 255);

// A picture whose pixels show where they went: a 4 x 3 grid of colours.
QImage Grid400x300()
{
    QImage image(400, 300, QImage::Format_RGB32);
    // Red climbs with x from 0 at x 0 to 255 at x 399 and green with y from 0 to 255, while blue
    // stays at 128, so a pixel's colour tells where it came from; at x 200, red is 200 * 255 / 399
    // = 127 after integer division.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 399, y * 255 / 299, 128));
    return image;
}

// One row of pixels, each a colour the stamp threshold is tested against.
QImage Swatches(const QVector<QRgb>& colours)
{
    // ARGB32 keeps each colour's alpha, so transparent and half-transparent swatches reach the
    // saved PNG as given; pixel x holds colours[x].
    QImage image(colours.size(), 1, QImage::Format_ARGB32);
    for (int x = 0; x < colours.size(); ++x)
        image.setPixel(x, 0, colours[x]);
    return image;
}

// 'R' for a pixel of stamp red at the opacity `value` gives, '.' for a fully
// transparent one, '?' for anything else.
QString StampPattern(const QImage& stamp, int value)
{
    // pixel() gives a premultiplied image's values as stored.
    const QImage image = stamp.convertToFormat(QImage::Format_ARGB32);
    QString pattern;
    // Characters come row by row from the top-left, so a 1 x 2 stamp gives its top pixel first and
    // a 2 x 2 stamp reads as its two rows joined.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == qRgba(255, 0, 0, StampColouring::Opacity(value)))
                pattern += QLatin1Char('R');
            else if (qAlpha(pixel) == 0)
                pattern += QLatin1Char('.');
            else
                pattern += QLatin1Char('?');
        }
    return pattern;
}

// Runs the canvas operations one letter stands for each: + zoom in, - zoom
// out, l/r turn left/right, m/u mirror left-right/up-down, s resize to
// 250 x 120, 2 resize to 2 x 2, c begin a cut, f finish it, x cancel it.
void ApplySteps(paintAreas& canvas, const QString& steps)
{
    // Steps run in string order, and order matters: a turn after a zoom swaps the already scaled
    // sides, so "+r" gives 360 x 480.
    for (QChar step : steps)
    {
        switch (step.toLatin1())
        {
        case '+':
            canvas.zoomIn();
            break;
        case '-':
            canvas.zoomOut();
            break;
        case 'l':
            canvas.turnLeft();
            break;
        case 'r':
            canvas.turnRight();
            break;
        case 'm':
            canvas.mirrorLeftRight();
            break;
        case 'u':
            canvas.mirrorUpDown();
            break;
        case 's':
            canvas.resizeImage(250, 120);
            break;
        case '2':
            canvas.resizeImage(2, 2);
            break;
        case 'c':
            canvas.beginCut();
            break;
        case 'f':
            canvas.finishCut();
            break;
        case 'x':
            canvas.cancelCut();
            break;
        default:
            // QFAIL records the failure and returns from this helper, so the remaining steps are
            // skipped while the calling test keeps running.
            QFAIL("unknown step");
        }
    }
}

void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button)
{
    // No button is held any more on a release; for a hover move the caller passes Qt::NoButton, so
    // both button and held state are empty then.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so the canvas has handled the event before the next check
    // runs.
    QCoreApplication::sendEvent(widget, &event);
}
} // namespace

class TestPaintAreas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void emptyCanvas();
    void sizes_data();
    void sizes();
    void beginCutRescales_data();
    void beginCutRescales();
    void finishKeepsBothCorners_data();
    void finishKeepsBothCorners();
    void cancelRestoresTheWholePicture();
    void finishTakesOnlyWhatLiesOnThePicture();
    void colouring_data();
    void colouring();
    void redSealStaysRed_data();
    void redSealStaysRed();
    void colouringReadsEveryPictureKind_data();
    void colouringReadsEveryPictureKind();
    void colouringOneRestores();
    void colouringFollowsTurnsAndMirrors_data();
    void colouringFollowsTurnsAndMirrors();
    void unreadableFileLeavesThePicture_data();
    void unreadableFileLeavesThePicture();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void mouseDragsTheRectangle();
    void otherButtonsAndNormalModeIgnoreTheMouse();
    void frameAndHandlesArePainted();
    void canvasSizeFollowsThePicture_data();
    void canvasSizeFollowsThePicture();

private:
    // Saves into the shared folder and returns the path even when saving failed.
    QString WritePicture(const QImage& image, const QString& name);

    // One folder for the whole test object: files written by earlier tests or rows stay, so a test
    // that needs a missing file removes it first.
    QTemporaryDir m_dir;
    QString m_strGrid;
};

void TestPaintAreas::init()
{
    QVERIFY(m_dir.isValid());
    // Rewritten before every test, so a test always opens the plain gradient.
    m_strGrid = WritePicture(Grid400x300(), QStringLiteral("grid.png"));
}

QString TestPaintAreas::WritePicture(const QImage& image, const QString& name)
{
    const QString path = m_dir.filePath(name);
    // A failed write only warns here; the test that then opens the path fails on its own QVERIFY.
    if (!image.save(path))
        qWarning("cannot write the test picture %s", qPrintable(path));
    return path;
}

void TestPaintAreas::emptyCanvas()
{
    paintAreas canvas;
    // With nothing opened the canvas still holds a 400 x 300 image, fully transparent.
    QCOMPARE(canvas.workingImage().size(), QSize(400, 300));
    QCOMPARE(canvas.workingImage().pixel(200, 150), qRgba(0, 0, 0, 0));
    // Mouse tracking lets moves without a pressed button reach the canvas, which the cursor checks
    // in mouseDragsTheRectangle rely on.
    QVERIFY(canvas.hasMouseTracking());

    // Nothing opened yet: colouring has nothing to work from and keeps the
    // empty canvas.
    canvas.setTransparency(1);
    // Both value 1 and a colouring value are tried, and neither may change the blank canvas's
    // size.
    canvas.setTransparency(128);
    QCOMPARE(canvas.workingImage().size(), QSize(400, 300));
}

void TestPaintAreas::sizes_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("saved");
    QTest::newRow("as opened") << "" << QSize(400, 300) << QSize(400, 300);
    // Expected sizes follow a factor of 1.2 per zoom step: 400 * 1.2 = 480 and 300 * 1.2 = 360;
    // one step out gives 400 / 1.2 = 333.33 and 300 / 1.2 = 250.
    QTest::newRow("one zoom-in") << "+" << QSize(480, 360) << QSize(480, 360);
    QTest::newRow("one zoom-out: 333.33 and 250 cut") << "-" << QSize(333, 250) << QSize(333, 250);
    QTest::newRow("two zoom-ins") << "++" << QSize(576, 432) << QSize(576, 432);
    // 1.2 cubed is 1.728, giving 691.2 x 518.4, so rounding and cutting agree on 691 x 518.
    QTest::newRow("three zoom-ins: shown rounded, saved cut")
        << "+++" << QSize(691, 518) << QSize(691, 518);
    // 1.2 squared is 1.44: 400 / 1.44 = 277.78 is shown rounded to 278 but saved cut to 277, while
    // 300 / 1.44 = 208.33 gives 208 either way.
    QTest::newRow("two zoom-outs: shown rounded, saved cut")
        << "--" << QSize(278, 208) << QSize(277, 208);
    QTest::newRow("in and out again") << "+-" << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("turned left") << "l" << QSize(300, 400) << QSize(300, 400);
    // The turn comes after the zoom, so the zoomed 480 x 360 becomes 360 x 480.
    QTest::newRow("zoomed and turned right") << "+r" << QSize(360, 480) << QSize(360, 480);
    QTest::newRow("mirrored") << "m" << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("resized") << "s" << QSize(250, 120) << QSize(250, 120);
    // The expected 250 x 120 shows that the two earlier zoom-ins do not scale the resized picture.
    QTest::newRow("zoomed, then resized: zoom back to 1")
        << "++s" << QSize(250, 120) << QSize(250, 120);
}

void TestPaintAreas::sizes()
{
    QFETCH(QString, steps);
    QFETCH(QSize, shown);
    QFETCH(QSize, saved);
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    ApplySteps(canvas, steps);
    // imageSize is the shown size, which a row may expect to differ from the saved one.
    QCOMPARE(canvas.imageSize(), shown);
    const QString path = m_dir.filePath(QStringLiteral("sized.png"));
    QVERIFY(canvas.saveImage(path));
    // The saved file is read back from disk, so this measures the written pixels, not the canvas.
    QCOMPARE(QImage(path).size(), saved);
    // A stamp is its owner's alone from the start.
    QCOMPARE(int(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther)), 0);
}

void TestPaintAreas::beginCutRescales_data()
{
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<int>("zoomOuts");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    // The rectangle starts at a quarter and ends at three quarters of each side: 400 / 4 = 100 and
    // 400 * 3 / 4 = 300, 300 / 4 = 75 and 300 * 3 / 4 = 225.
    QTest::newRow("zoom 1") << 0 << 0 << QSize(400, 300) << QPoint(100, 75) << QPoint(300, 225);
    // Two zoom-ins give 576 x 432; a quarter of that is 144 x 108 and three quarters is 432 x 324.
    QTest::newRow("two zoom-ins") << 2 << 0 << QSize(576, 432) << QPoint(144, 108)
                                  << QPoint(432, 324);
    // One zoom-out gives 333 x 250; 333 / 4 = 83.25 and 250 / 4 = 62.5 become 83 and 62.
    QTest::newRow("one zoom-out") << 0 << 1 << QSize(333, 250) << QPoint(83, 62)
                                  << QPoint(249, 186);
}

void TestPaintAreas::beginCutRescales()
{
    QFETCH(int, zoomIns);
    QFETCH(int, zoomOuts);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    for (int i = 0; i < zoomIns; ++i)
        canvas.zoomIn();
    for (int i = 0; i < zoomOuts; ++i)
        canvas.zoomOut();
    // The checks below expect beginCut to take any zoom into the pixels: the factor reads 1
    // afterwards and the working image already has the zoomed size.
    canvas.beginCut();
    QVERIFY(canvas.isCutting());
    QCOMPARE(canvas.zoomFactor(), 1.0);
    QCOMPARE(canvas.workingImage().size(), size);
    QCOMPARE(canvas.imageSize(), size);
    QCOMPARE(canvas.cropRect().TopLeft(), topLeft);
    QCOMPARE(canvas.cropRect().BottomRight(), bottomRight);
}

void TestPaintAreas::finishKeepsBothCorners_data()
{
    QTest::addColumn<int>("zoomIns");
    QTest::addColumn<QSize>("size");
    // Both corners are inclusive: (100,75) to (300,225) spans 300 - 100 + 1 = 201 by 225 - 75 + 1
    // = 151.
    QTest::newRow("400x300 gives 201x151") << 0 << QSize(201, 151);
    // (144,108) to (432,324) gives 432 - 144 + 1 = 289 by 324 - 108 + 1 = 217.
    QTest::newRow("576x432 gives 289x217") << 2 << QSize(289, 217);
}

void TestPaintAreas::finishKeepsBothCorners()
{
    QFETCH(int, zoomIns);
    QFETCH(QSize, size);
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    for (int i = 0; i < zoomIns; ++i)
        canvas.zoomIn();
    canvas.beginCut();
    // Taken after beginCut, so it holds the rescaled picture that the crop rectangle refers to.
    const QImage before = canvas.workingImage();
    const QPoint topLeft = canvas.cropRect().TopLeft();
    canvas.finishCut();
    QVERIFY(!canvas.isCutting());
    QCOMPARE(canvas.workingImage().size(), size);
    // The corner pixels of the result must be the rectangle's corners in the picture as it was
    // before the cut.
    QCOMPARE(canvas.workingImage().pixel(0, 0), before.pixel(topLeft));
    const QPoint last(size.width() - 1, size.height() - 1);
    // cropRect is read after finishCut; the test expects it still to hold the rectangle the cut
    // used.
    QCOMPARE(canvas.workingImage().pixel(last), before.pixel(canvas.cropRect().BottomRight()));

    // The colouring source was cut with it: value 1 gives the same part back.
    const QImage cut = canvas.workingImage();
    canvas.setTransparency(1);
    // Compared as RGB32 so that only colour counts, not the format setTransparency(1) hands back.
    QCOMPARE(canvas.workingImage().convertToFormat(QImage::Format_RGB32),
             cut.convertToFormat(QImage::Format_RGB32));
}

void TestPaintAreas::cancelRestoresTheWholePicture()
{
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    canvas.zoomIn();
    canvas.beginCut();
    canvas.cancelCut();
    QVERIFY(!canvas.isCutting());
    // Cut mode took the zoom into the pixels; cancelling keeps that.
    QCOMPARE(canvas.workingImage().size(), QSize(480, 360));
    QCOMPARE(canvas.zoomFactor(), 1.0);
}

void TestPaintAreas::finishTakesOnlyWhatLiesOnThePicture()
{
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    paintAreas canvas;
    QVERIFY(canvas.openImage(WritePicture(white, QStringLiteral("white.png"))));
    canvas.beginCut();
    // Moved by 110 to the right: the rectangle ends at x 410, past the width.
    SendMouse(&canvas, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton);
    // The press lands inside the rectangle, away from the corners; moving 110 to the right shifts
    // both corners, the top-left to 210 and the bottom-right to 300 + 110 = 410.
    SendMouse(&canvas, QEvent::MouseMove, QPoint(310, 150), Qt::LeftButton);
    SendMouse(&canvas, QEvent::MouseButtonRelease, QPoint(310, 150), Qt::LeftButton);
    QCOMPARE(canvas.cropRect().BottomRight(), QPoint(410, 225));
    canvas.finishCut();
    // Clipped to the picture: x 210 to 399 is 190 wide, and y 75 to 225 is 151 high.
    QCOMPARE(canvas.workingImage().size(), QSize(190, 151));

    // No black band from beyond the picture turns red in the stamp.
    canvas.setTransparency(128);
    // The picture is white paper throughout, so every one of the 190 x 151 pixels must be
    // transparent.
    QCOMPARE(StampPattern(canvas.workingImage(), 128), QString(190 * 151, QLatin1Char('.')));
}

void TestPaintAreas::colouring_data()
{
    // The ink: black, pure blue, a red seal, mid grey; the paper: grey 240,
    // white, the lighter of the picture's two tones. Second picture: transparent
    // black, half-transparent black (mid grey on white), opaque black.
    // The slider changes how opaque the red is, never which pixels it
    // covers nor its colour.
    QTest::addColumn<int>("value");
    // Rows span the slider from 2 to 255 and all expect the same pattern; only the opacity
    // StampPattern compares with changes, and value 1 is left to colouringOneRestores.
    QTest::newRow("2: opaque") << 2;
    QTest::newRow("128") << 128;
    QTest::newRow("190: three quarters") << 190;
    QTest::newRow("254") << 254;
    QTest::newRow("255: the most transparent") << 255;
}

void TestPaintAreas::colouring()
{
    QFETCH(int, value);
    const QImage swatches =
        Swatches({qRgb(0, 0, 0), qRgb(0, 0, 255), qRgb(200, 20, 30), qRgb(128, 128, 128),
                  qRgb(240, 240, 240), qRgb(255, 255, 255)});
    paintAreas canvas;
    QVERIFY(canvas.openImage(WritePicture(swatches, QStringLiteral("swatches.png"))));
    canvas.setTransparency(value);
    // Six swatches give six characters: the four ink colours turn red and the two paper ones
    // transparent.
    QCOMPARE(StampPattern(canvas.workingImage(), value), QStringLiteral("RRRR.."));
    // The coloured result must carry alpha, whatever format the opened picture had.
    QVERIFY(canvas.workingImage().hasAlphaChannel());

    // A transparent pixel is paper, whatever colour its bytes hold; a
    // half-transparent black shows as mid grey, which is ink.
    const QImage clear = Swatches({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 128), qRgb(0, 0, 0)});
    QVERIFY(canvas.openImage(WritePicture(clear, QStringLiteral("clear.png"))));
    canvas.setTransparency(value);
    QCOMPARE(StampPattern(canvas.workingImage(), value), QStringLiteral(".RR"));
}

// A red seal photographed on white paper stays a red seal at every value of
// the slider: never emptied, never turned brown or black.
void TestPaintAreas::redSealStaysRed_data()
{
    QTest::addColumn<int>("value");
    // Values run from the opaque end to the most transparent, including 40 and 220 near the ends
    // of the range.
    for (int value : {2, 40, 128, 190, 220, 255})
        QTest::newRow(qPrintable(QString::number(value))) << value;
}

void TestPaintAreas::redSealStaysRed()
{
    QFETCH(int, value);
    // Paper is an off-white and the ink a dark red, as in a photograph, rather than the pure
    // colours of the other tests.
    QImage seal(40, 40, QImage::Format_RGB32);
    seal.fill(qRgb(245, 242, 236)); // paper
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            seal.setPixel(x, y, qRgb(214, 38, 45)); // seal ink
    paintAreas canvas;
    QVERIFY(canvas.openImage(WritePicture(seal, QStringLiteral("seal.png"))));
    canvas.setTransparency(value);
    const QImage stamp = canvas.workingImage().convertToFormat(QImage::Format_ARGB32);
    // (20,20) lies inside the ink square, which covers x and y from 10 to 29.
    const QRgb ink = stamp.pixel(20, 20);
    QCOMPARE(qRed(ink), 255);
    QCOMPARE(qGreen(ink), 0);
    QCOMPARE(qBlue(ink), 0);
    // However transparent the slider makes it, the ink keeps at least kLeastOpacity, so the seal
    // never vanishes; the message shows the alpha found.
    QVERIFY2(qAlpha(ink) >= StampColouring::kLeastOpacity,
             qPrintable(QString::number(qAlpha(ink))));
    // (2,2) lies on the paper outside the square.
    QCOMPARE(qAlpha(stamp.pixel(2, 2)), 0);
}

void TestPaintAreas::colouringReadsEveryPictureKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    // The format column is the form the picture is built in; the canvas must keep that format
    // after opening, as checked below.
    QTest::newRow("PNG without alpha") << "pair.png" << int(QImage::Format_RGB32);
    QTest::newRow("PNG with alpha") << "pair-alpha.png" << int(QImage::Format_ARGB32);
    QTest::newRow("PNG with a palette") << "pair-palette.png" << int(QImage::Format_Indexed8);
    QTest::newRow("BMP") << "pair.bmp" << int(QImage::Format_RGB32);
}

void TestPaintAreas::colouringReadsEveryPictureKind()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    // Black on the left, white on the right, stored in the file's own form.
    QImage pair(4, 2, QImage::Format(format));
    // An indexed image needs its two-entry colour table before pixels can name entries 0 and 1.
    if (pair.format() == QImage::Format_Indexed8)
        pair.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool black = x < 2;
            if (pair.format() == QImage::Format_Indexed8)
                pair.setPixel(x, y, black ? 0 : 1);
            else
                pair.setPixel(x, y, black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    paintAreas canvas;
    QVERIFY(canvas.openImage(WritePicture(pair, name)));
    // The opened picture keeps its own format, so colouring must cope with RGB32, ARGB32 and
    // Indexed8 inputs.
    QCOMPARE(int(canvas.workingImage().format()), format);
    canvas.setTransparency(200);
    // Eight characters for the 4 x 2 picture, row by row: two black then two white on each row.
    QCOMPARE(StampPattern(canvas.workingImage(), 200), QStringLiteral("RR..RR.."));
}

void TestPaintAreas::colouringOneRestores()
{
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    // A snapshot of the opened picture: after colouring at 200 and then 90, value 1 must give it
    // back exactly.
    const QImage original = canvas.workingImage();
    canvas.setTransparency(200);
    canvas.setTransparency(90);
    canvas.setTransparency(1);
    QCOMPARE(canvas.workingImage(), original);
}

void TestPaintAreas::colouringFollowsTurnsAndMirrors_data()
{
    // A 2 x 1 picture, black on the left and white on the right.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("pattern");
    // Black is ink and white is paper, so "R." reads left to right.
    QTest::newRow("as opened") << "" << QSize(2, 1) << "R.";
    // Turning left brings the white right end to the top, so the 1 x 2 stamp reads paper, then
    // ink.
    QTest::newRow("turned left: the right end on top") << "l" << QSize(1, 2) << ".R";
    QTest::newRow("turned right: the left end on top") << "r" << QSize(1, 2) << "R.";
    QTest::newRow("mirrored left-right") << "m" << QSize(2, 1) << ".R";
    // After the left turn the ink is at the bottom; the up-down mirror brings it back to the top.
    QTest::newRow("turned left, mirrored up-down") << "lu" << QSize(1, 2) << "R.";
    // Stretching to 2 x 2 repeats the black-then-white row, which is read twice.
    QTest::newRow("resized to 2 x 2") << "2" << QSize(2, 2) << "R.R.";
}

void TestPaintAreas::colouringFollowsTurnsAndMirrors()
{
    QFETCH(QString, step);
    QFETCH(QSize, size);
    QFETCH(QString, pattern);
    paintAreas canvas;
    const QImage picture = Swatches({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    QVERIFY(canvas.openImage(WritePicture(picture, QStringLiteral("pair.png"))));
    ApplySteps(canvas, step);
    // Colouring runs after the steps, so the colouring source must have been turned, mirrored or
    // resized along with the picture.
    canvas.setTransparency(200);
    QCOMPARE(canvas.workingImage().size(), size);
    QCOMPARE(StampPattern(canvas.workingImage(), 200), pattern);
}

void TestPaintAreas::unreadableFileLeavesThePicture_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("text named .png") << QByteArray("not a picture");
    // The explicit 16 is the byte count, needed because the literal contains zero bytes that would
    // otherwise end it as a C string.
    QTest::newRow("PNG cut after its header") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
}

void TestPaintAreas::unreadableFileLeavesThePicture()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("broken.png"));
    // Removed first because the folder is shared across rows, so the missing-file row must not
    // find an earlier row's file.
    QFile::remove(path);
    // Empty content stands for the missing file: nothing is written.
    if (!content.isEmpty())
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    // Zooming in before the failed open lets the check below see that the zoom survives too, at
    // 480 x 360.
    canvas.zoomIn();
    const QImage before = canvas.workingImage();
    QVERIFY(!canvas.openImage(path));
    // A failed open must leave both the pixels and the shown size as they were.
    QCOMPARE(canvas.workingImage(), before);
    QCOMPARE(canvas.imageSize(), QSize(480, 360));
}

void TestPaintAreas::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("format nobody writes") << "stamp.xyz";
    QTest::newRow("no suffix at all") << "stamp";
}

void TestPaintAreas::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    {
        // Scoped so that the file is closed and its bytes flushed before saveImage runs.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier stamp");
    }
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    // Neither name gives a format that can be written, so the save fails and the earlier content
    // must remain untouched.
    QVERIFY(!canvas.saveImage(path));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("earlier stamp"));

    // A folder that does not exist also makes saveImage report failure.
    QVERIFY(!canvas.saveImage(m_dir.filePath(QStringLiteral("no-such-folder/stamp.png"))));
}

void TestPaintAreas::mouseDragsTheRectangle()
{
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    canvas.beginCut();

    // Hovering at (99,74), next to the top-left corner at (100,75), shows the diagonal resize
    // cursor; inside the rectangle the move cursor shows.
    SendMouse(&canvas, QEvent::MouseMove, QPoint(99, 74), Qt::NoButton);
    QCOMPARE(canvas.cursor().shape(), Qt::SizeFDiagCursor);
    SendMouse(&canvas, QEvent::MouseMove, QPoint(200, 150), Qt::NoButton);
    QCOMPARE(canvas.cursor().shape(), Qt::SizeAllCursor);

    // Pressing on that corner handle and dragging to (50,40) moves only the top-left corner; the
    // bottom-right stays at (300,225).
    SendMouse(&canvas, QEvent::MouseButtonPress, QPoint(99, 74), Qt::LeftButton);
    SendMouse(&canvas, QEvent::MouseMove, QPoint(50, 40), Qt::LeftButton);
    SendMouse(&canvas, QEvent::MouseButtonRelease, QPoint(50, 40), Qt::LeftButton);
    QCOMPARE(canvas.cropRect().TopLeft(), QPoint(50, 40));
    // Releasing ends the drag and brings the arrow cursor back.
    QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!canvas.cropRect().IsDragging());

    // A move without a press only changes the cursor.
    SendMouse(&canvas, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);
    QCOMPARE(canvas.cropRect().TopLeft(), QPoint(50, 40));

    canvas.finishCut();
    // (50,40) to (300,225) inclusive: 300 - 50 + 1 = 251 by 225 - 40 + 1 = 186.
    QCOMPARE(canvas.workingImage().size(), QSize(251, 186));
}

void TestPaintAreas::otherButtonsAndNormalModeIgnoreTheMouse()
{
    paintAreas canvas;
    QVERIFY(canvas.openImage(m_strGrid));
    // Outside cut mode a press on where the handle would be does nothing.
    SendMouse(&canvas, QEvent::MouseButtonPress, QPoint(100, 75), Qt::LeftButton);
    QVERIFY(!canvas.cropRect().IsDragging());

    canvas.beginCut();
    // In cut mode a right-button press on the handle starts no drag either.
    SendMouse(&canvas, QEvent::MouseButtonPress, QPoint(99, 74), Qt::RightButton);
    QVERIFY(!canvas.cropRect().IsDragging());
    // A double-click is not taken as a press.
    SendMouse(&canvas, QEvent::MouseButtonDblClick, QPoint(99, 74), Qt::LeftButton);
    QVERIFY(!canvas.cropRect().IsDragging());
}

void TestPaintAreas::frameAndHandlesArePainted()
{
    paintAreas canvas;
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QVERIFY(canvas.openImage(WritePicture(white, QStringLiteral("white.png"))));
    // Sized to the picture so that grab() pixels map one to one onto picture pixels.
    canvas.resize(400, 300);
    // At zoom 1, beginCut puts the rectangle at (100,75) to (300,225).
    canvas.beginCut();
    const QImage shown = canvas.grab().toImage();
    QCOMPARE(shown.pixel(100, 75), kBlue);  // the top-left corner
    QCOMPARE(shown.pixel(300, 225), kBlue); // the bottom-right corner
    QCOMPARE(shown.pixel(200, 75), kBlue);  // the top edge
    // The handle is a 5 x 5 square from (97,72) to (101,76); the pixels just outside it must stay
    // white.
    QCOMPARE(shown.pixel(97, 72), kBlue);   // the top-left handle's first pixel
    QCOMPARE(shown.pixel(101, 76), kBlue);  // and its last
    QCOMPARE(shown.pixel(96, 71), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(102, 77), qRgb(255, 255, 255));
    // The inside stays white: only the outline and the handles are drawn.
    QCOMPARE(shown.pixel(200, 150), qRgb(255, 255, 255));
    // The frame is drawn over the picture, not into it.
    canvas.cancelCut();
    QCOMPARE(canvas.workingImage().pixel(100, 75), qRgb(255, 255, 255));
}

void TestPaintAreas::canvasSizeFollowsThePicture_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QSize>("size");
    QTest::newRow("as opened") << "" << QSize(400, 300);
    // Two zoom-outs give 277.78 x 208.33, cut to 277 x 208: the widget follows the saved size, not
    // the rounded shown one.
    QTest::newRow("two zoom-outs: sides cut") << "--" << QSize(277, 208);
    QTest::newRow("turned") << "--l" << QSize(208, 277);
    // Cut from 208 x 277: (52,69) to (156,207), 105 x 139.
    QTest::newRow("cut finished: the size stays") << "--lcf" << QSize(208, 277);
    QTest::newRow("cut cancelled: the size stays") << "--lcx" << QSize(208, 277);
    // Turning the cut 105 x 139 picture does not resize the widget either.
    QTest::newRow("turned after a cut: the size still stays") << "--lcfr" << QSize(208, 277);
    // Zooming does: the turned picture is 139 x 105, and 139 * 1.2 = 166.8 is cut to 166 while 105
    // * 1.2 = 126.
    QTest::newRow("zoomed after a cut: follows again") << "--lcfr+" << QSize(166, 126);
    // A resize also makes the widget follow, to 250 x 120.
    QTest::newRow("resized after a cut: follows again") << "--lcfs" << QSize(250, 120);
}

void TestPaintAreas::canvasSizeFollowsThePicture()
{
    QFETCH(QString, steps);
    QFETCH(QSize, size);
    // Inside a scroll area, as in the window, so a resize takes at once.
    QScrollArea area;
    // setWidget makes the scroll area the canvas's owner, so the canvas is deleted along with the
    // area.
    auto* pCanvas = new paintAreas;
    area.setWidget(pCanvas);
    area.resize(800, 600);
    // Started at 10 x 10 so that the final size can only come from the canvas adjusting itself.
    pCanvas->resize(10, 10);
    QVERIFY(pCanvas->openImage(m_strGrid));
    area.show();
    // Waits until the window is on screen, so paint events are delivered.
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    pCanvas->repaint();
    for (QChar step : steps)
    {
        // One step at a time with a repaint after each, so every size change is processed before
        // the next step.
        ApplySteps(*pCanvas, step);
        pCanvas->repaint();
    }
    QCOMPARE(pCanvas->size(), size);
}

QTEST_MAIN(TestPaintAreas)
#include "TestPaintAreas.moc"
