// The fax page view: pages at their paper size, turned without reading the
// file again, rotated; and the averaging of one-bit pages into grey.

#include "CdlgImgwidget.h"
#include "ConversionFixtures.h"
#include "FaxPageScaler.h"
#include "FaxTiffWriter.h"
#include "TiffFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace
{
constexpr int kScreenDpi = 96;

// A one-bit page: index 0 white, index 1 black unless whiteIsSet.
QImage MonoPage(int width, int height, bool whiteIsSet = false)
{
    QImage page(width, height, QImage::Format_Mono);
    page.setColorTable(whiteIsSet ? QVector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                  : QVector<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(whiteIsSet ? 1 : 0);
    return page;
}

void Ink(QImage& page, const QRect& area, bool whiteIsSet = false)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            page.setPixel(x, y, whiteIsSet ? 0 : 1);
}

// Blocks of the shown picture holding every count of black pixels; the same
// picture with the bits the other way round when whiteIsSet.
QImage MixedPage(int width, int height, bool whiteIsSet = false)
{
    QImage page = TiffFixture::MixedInk(width, height);
    if (whiteIsSet)
    {
        page.invertPixels();
        page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    return page;
}

// The plain definition of the shown picture: each shown pixel the share of
// paper among the page pixels that fall into it, page pixel (x, y) falling
// into shown pixel (x * shown width / width, y * shown height / height).
QImage BlockAverage(const QImage& page, const QSize& size)
{
    const int columns = size.width();
    std::vector<int> black(size_t(columns * size.height()), 0);
    std::vector<int> area(black.size(), 0);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
        {
            const size_t cell =
                size_t(y * size.height() / page.height() * columns + x * columns / page.width());
            ++area[cell];
            if (qGray(page.pixel(x, y)) < 128)
                ++black[cell];
        }
    QImage average(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < columns; ++x)
        {
            const size_t cell = size_t(y * columns + x);
            const int grey = qRound(255.0 * (area[cell] - black[cell]) / area[cell]);
            average.setPixel(x, y, qRgb(grey, grey, grey));
        }
    return average;
}

// Empty when the pictures agree to a grey level of rounding; else where not.
QString Difference(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qAbs(qGray(shown.pixel(x, y)) - qGray(expected.pixel(x, y))) > 1)
                return QStringLiteral("(%1, %2): grey %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(qGray(shown.pixel(x, y)))
                    .arg(qGray(expected.pixel(x, y)));
    return QString();
}

// The darkest grey of a row of the shown picture.
int DarkestInRow(const QImage& shown, int row)
{
    int darkest = 255;
    for (int x = 0; x < shown.width(); ++x)
        darkest = qMin(darkest, qGray(shown.pixel(x, row)));
    return darkest;
}
} // namespace

Q_DECLARE_METATYPE(TiffFixture::Page)

class TestCdlgImgwidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void scalesBitsToGrey_data();
    void scalesBitsToGrey();
    void scaledPageIsTheBlockAverage_data();
    void scaledPageIsTheBlockAverage();
    void shownFaxPageIsTheBlockAverage_data();
    void shownFaxPageIsTheBlockAverage();
    void showsPageAtPaperSize_data();
    void showsPageAtPaperSize();
    void shownPictureIsBounded_data();
    void shownPictureIsBounded();
    void pagesBeyondAFaxPageAreShownScaled_data();
    void pagesBeyondAFaxPageAreShownScaled();
    void unreadKindIsNamed();
    void turnsPages();
    void pagesComeFromTheOpenFile();
    void missingFileShowsNothing();
    void loopedPagesAreRefusedWithTheirReason();
    void rotation();
    void paintsRotatedAboutTheCentre();

private:
    QString WriteFax(const QString& name, int pages, int xDpi = 204, int yDpi = 196);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCdlgImgwidget::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestCdlgImgwidget::WriteFax(const QString& name, int pages, int xDpi, int yDpi)
{
    const QString path = m_dir->filePath(name);
    const QVector<TiffFixture::Page> list(pages, TiffFixture::Fax(xDpi, yDpi));
    return TiffFixture::Write(path, list) ? path : QString();
}

void TestCdlgImgwidget::scalesBitsToGrey_data()
{
    QTest::addColumn<bool>("whiteIsSet");
    QTest::newRow("index 1 black") << false;
    QTest::newRow("index 0 black") << true;
}

void TestCdlgImgwidget::scalesBitsToGrey()
{
    QFETCH(bool, whiteIsSet);
    // 203 x 100 halves to 101 x 50: blocks of 2 or 3 columns and 2 rows.
    QImage page = MonoPage(203, 100, whiteIsSet);
    Ink(page, QRect(0, 0, 203, 10), whiteIsSet);  // shown rows 0..4 black
    Ink(page, QRect(0, 20, 203, 1), whiteIsSet);  // shown row 10 half black
    Ink(page, QRect(201, 40, 2, 60), whiteIsSet); // the last pixels of the rows...
    for (int y = 0; y < page.height(); ++y)       // ...and ink in the padding after them
    {
        uchar& last = page.scanLine(y)[25];
        last = whiteIsSet ? uchar(last & ~0x1F) : uchar(last | 0x1F);
    }
    QImage shown;
    QVERIFY(FaxPageScaler::Scale(page, QSize(101, 50), &shown));
    QCOMPARE(shown.size(), QSize(101, 50));
    QCOMPARE(shown.format(), QImage::Format_RGB32);
    QCOMPARE(DarkestInRow(shown, 2), 0);
    QCOMPARE(qGray(shown.pixel(50, 2)), 0);
    QVERIFY(qAbs(qGray(shown.pixel(50, 10)) - 128) <= 1);
    QCOMPARE(qGray(shown.pixel(0, 30)), 255);
    QCOMPARE(qGray(shown.pixel(99, 30)), 255);
    QCOMPARE(qGray(shown.pixel(100, 30)), 0);
    // The picture is written over in place for the next page of its size.
    const uchar* memory = shown.constBits();
    QVERIFY(FaxPageScaler::Scale(MonoPage(203, 100, whiteIsSet), QSize(101, 50), &shown));
    QCOMPARE(shown.constBits(), memory);
    QCOMPARE(DarkestInRow(shown, 2), 255);
    // Enlarging leaves the bits to Qt.
    QVERIFY(FaxPageScaler::Scale(page, QSize(406, 200), &shown));
    QCOMPARE(shown.size(), QSize(406, 200));
    QVERIFY(!FaxPageScaler::Scale(QImage(), QSize(10, 10), &shown));
    QVERIFY(shown.isNull());
}

void TestCdlgImgwidget::scaledPageIsTheBlockAverage_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("whiteIsSet");
    QTest::newRow("204 x 196 at 96 dpi") << QSize(1728, 2292) << QSize(813, 1122) << false;
    QTest::newRow("204 x 98 at 96 dpi, rows doubled")
        << QSize(1728, 1143) << QSize(813, 1119) << false;
    QTest::newRow("204 x 98 at 72 dpi, rows doubled")
        << QSize(1728, 1143) << QSize(609, 839) << false;
    QTest::newRow("index 0 black, odd width") << QSize(203, 100) << QSize(101, 50) << true;
    QTest::newRow("blocks of 15 pixels") << QSize(1728, 300) << QSize(400, 100) << false;
    QTest::newRow("blocks of 72 pixels") << QSize(1728, 300) << QSize(200, 40) << true;
    QTest::newRow("one column") << QSize(13, 40) << QSize(1, 40) << false;
    QTest::newRow("as it is") << QSize(77, 30) << QSize(77, 30) << true;
}

void TestCdlgImgwidget::scaledPageIsTheBlockAverage()
{
    QFETCH(QSize, page);
    QFETCH(QSize, shown);
    QFETCH(bool, whiteIsSet);
    const QImage bits = MixedPage(page.width(), page.height(), whiteIsSet);
    QImage picture;
    QVERIFY(FaxPageScaler::Scale(bits, shown, &picture));
    const QString difference = Difference(picture, BlockAverage(bits, shown));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestCdlgImgwidget::shownFaxPageIsTheBlockAverage_data()
{
    QTest::addColumn<int>("yDpi");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("compression");
    // Fax-coded pages are scaled from the codec's runs, others from their bits.
    QTest::newRow("204 x 196") << 196 << 2292 << 3;
    QTest::newRow("204 x 98: rows doubled") << 98 << 1143 << 3;
    QTest::newRow("204 x 196, G4") << 196 << 2292 << 4;
    QTest::newRow("204 x 196, uncompressed") << 196 << 2292 << 1;
    QTest::newRow("204 x 98, LZW: rows doubled") << 98 << 1143 << 5;
}

void TestCdlgImgwidget::shownFaxPageIsTheBlockAverage()
{
    QFETCH(int, yDpi);
    QFETCH(int, rows);
    QFETCH(int, compression);
    const QImage page = MixedPage(1728, rows);
    const QString path = m_dir->filePath(QStringLiteral("mixed.tif"));
    FaxTiffWriter writer(QFile::encodeName(path).toStdString());
    FaxTiffWriter::PageFormat format;
    format.compression = compression;
    format.xDpi = 204;
    format.yDpi = yDpi;
    QVERIFY(writer.AddPage(page, format));
    QVERIFY(writer.Commit());

    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    const QSize shown = view.ShowImage(path);
    // Each page row stands 1/yDpi inch tall on the screen.
    QCOMPARE(shown, QSize(1728 * kScreenDpi / 204, rows * kScreenDpi / yDpi));
    const QString difference = Difference(view.Picture(), BlockAverage(page, shown));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestCdlgImgwidget::showsPageAtPaperSize_data()
{
    QTest::addColumn<int>("xDpi");
    QTest::addColumn<int>("yDpi");
    QTest::addColumn<QSize>("shown");
    // 1728 x 1143 pixels.
    QTest::newRow("204 x 98: rows stand twice as tall") << 204 << 98 << QSize(813, 1119);
    QTest::newRow("204 x 196") << 204 << 196 << QSize(813, 559);
    QTest::newRow("no resolution, fax width: a fax page") << 0 << 0 << QSize(813, 1119);
    QTest::newRow("no resolution, other width: 96 dpi") << 0 << 0 << QSize(800, 600);
}

void TestCdlgImgwidget::showsPageAtPaperSize()
{
    QFETCH(int, xDpi);
    QFETCH(int, yDpi);
    QFETCH(QSize, shown);
    const QString path = m_dir->filePath(QStringLiteral("fax.tif"));
    TiffFixture::Page page = TiffFixture::Fax(xDpi, yDpi);
    if (shown.width() == 800) // a picture, not a fax
        page = TiffFixture::Page{800, 600, 0, 0};
    QVERIFY(TiffFixture::Write(path, {page}));
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    QCOMPARE(view.ShowImage(path), shown);
    QVERIFY(view.IsLoaded());
    QCOMPARE(view.Picture().size(), shown);
    QCOMPARE(view.GetImageSize(), shown);
    QCOMPARE(view.GetPageCount(), 1);
    QCOMPARE(view.GetCurPage(), 0);
    QCOMPARE(view.GetPath(), path);
}

void TestCdlgImgwidget::shownPictureIsBounded_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("percent");
    // A fax page (1728 x 2292) at paper size would be 813 x 1078 here.
    QTest::newRow("stating 1 dpi") << 1 << 100;
    QTest::newRow("stating 3 dpi, zoomed 800%") << 3 << 800;
    QTest::newRow("a fax page zoomed 800%") << 204 << 800;
}

// Whatever a page states and however far it is zoomed, the picture the view
// holds (four bytes a pixel) stays within 16 million pixels, in the page's
// proportions.
void TestCdlgImgwidget::shownPictureIsBounded()
{
    QFETCH(int, dpi);
    QFETCH(int, percent);
    const QString path = m_dir->filePath(QStringLiteral("page.tif"));
    TiffFixture::Page page = TiffFixture::Fax(dpi, dpi);
    page.height = 2292;
    QVERIFY(TiffFixture::Write(path, {page}));
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    view.SetZoom(CdlgImgwidget::Zoom::Percent, percent);
    const QSize shown = view.ShowImage(path);
    QVERIFY(view.IsLoaded());
    QCOMPARE(view.Picture().size(), shown);
    QVERIFY(qint64(shown.width()) * shown.height() <= 16LL * 1024 * 1024);
    QVERIFY(qAbs(double(shown.height()) / shown.width() - 2292.0 / 1728) < 0.01);
}

void TestCdlgImgwidget::pagesBeyondAFaxPageAreShownScaled_data()
{
    QTest::addColumn<TiffFixture::Page>("page");
    QTest::addColumn<int>("percent"); // 0: fitted to the width of a room of its paper size
    // An A4 page scanned at 600 dpi, 4958 x 7017 dots (more than a page
    // read whole may have), inked in one block.
    TiffFixture::Page scan = TiffFixture::Fax(600, 600);
    scan.width = 4958;
    scan.height = 7017;
    scan.compression = 4;
    scan.ink = MonoPage(scan.width, scan.height);
    Ink(scan.ink, QRect(1000, 2000, 2000, 2000));
    QTest::newRow("A4 scanned at 600 dpi, fitted to the width") << scan << 0;
    QTest::newRow("A4 scanned at 600 dpi, at 25%") << scan << 25;
    // Colour of 30 million pixels, at 300 dpi: half a metre square.
    TiffFixture::Page poster = TiffFixture::Picture(TiffFixture::Colour, 5, 6000, 5000);
    poster.xDpi = poster.yDpi = 300;
    poster.rowsPerStrip = 16;
    QTest::newRow("a colour poster") << poster << 100;
}

// A page larger than a fax page (a scan at 600 dpi) is shown at its size on
// paper as any page is, scaled down as it is read: before, it was refused.
void TestCdlgImgwidget::pagesBeyondAFaxPageAreShownScaled()
{
    QFETCH(TiffFixture::Page, page);
    QFETCH(int, percent);
    const QString path = m_dir->filePath(QStringLiteral("large.tif"));
    QVERIFY(TiffFixture::Write(path, {page, TiffFixture::Fax()}));
    const QSize paper(page.width * kScreenDpi / page.xDpi, page.height * kScreenDpi / page.yDpi);
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    if (percent > 0)
        view.SetZoom(CdlgImgwidget::Zoom::Percent, percent);
    else
        view.SetRoom(QSize(paper.width(), 600));
    const QSize shown = view.ShowImage(path);
    QVERIFY(view.IsLoaded());
    QCOMPARE(view.Hint(), QString());
    const QSize expected = percent > 0 ? paper * (percent / 100.0) : paper;
    QVERIFY2(qAbs(shown.width() - expected.width()) <= 1 &&
                 qAbs(shown.height() - expected.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    const QImage picture = view.Picture();
    QCOMPARE(picture.size(), shown);
    const auto at = [&](double x, double y)
    { return picture.pixel(int(x * shown.width()), int(y * shown.height())); };
    if (page.kind == TiffFixture::Bilevel)
    {
        // The block, and paper around it.
        QVERIFY(qGray(at(2000.0 / page.width, 3000.0 / page.height)) < 64);
        QVERIFY(qGray(at(500.0 / page.width, 3000.0 / page.height)) > 240);
        QVERIFY(qGray(at(4000.0 / page.width, 6000.0 / page.height)) > 240);
    }
    else
    {
        // The gradient: red across, green down.
        const QRgb middle = at(0.5, 0.5);
        QVERIFY(qAbs(qRed(middle) - 128) < 8 && qAbs(qGreen(middle) - 128) < 8);
        QVERIFY(qRed(at(0.9, 0.5)) > 220);
    }
    // The fax page after it is shown as before.
    QVERIFY(view.NextPage());
    QCOMPARE(view.GetCurPage(), 1);
}

// A page of a kind of TIFF that is not read (CMYK at 16 bits a sample)
// is named as such, never called damaged.
void TestCdlgImgwidget::unreadKindIsNamed()
{
    const QString path = m_dir->filePath(QStringLiteral("cmyk.tif"));
    TiffFixture::Samples cmyk;
    cmyk.photometric = 5; // separated
    cmyk.bitsPerSample = 16;
    cmyk.samplesPerPixel = 4;
    QVERIFY(TiffFixture::WriteSamples(path, cmyk));
    CdlgImgwidget view;
    view.ShowImage(path);
    QVERIFY(!view.IsLoaded());
    QVERIFY2(view.Hint().startsWith(QStringLiteral(
                 "第 1 页是本程序不支持的图像类型(CMYK 印刷色,每个样本 16 位),不是文件损坏:")),
             qPrintable(view.Hint()));
}

void TestCdlgImgwidget::turnsPages()
{
    const QString path = WriteFax(QStringLiteral("three.tif"), 3);
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    view.ShowImage(path);
    QVERIFY(!view.BackPage());
    QCOMPARE(view.GetCurPage(), 0);
    view.Rotate(90);
    QVERIFY(view.NextPage());
    QCOMPARE(view.GetAngle(), 0); // a new page starts upright
    QVERIFY(view.NextPage());
    QCOMPARE(view.GetCurPage(), 2);
    // The band of page n marks it: rows BandTop(n)..+9 at 196 lpi.
    const QImage shown = view.Picture();
    const int bandRow = (TiffFixture::BandTop(2) + 5) * kScreenDpi / 196;
    QVERIFY(DarkestInRow(shown, bandRow) < 64);
    QCOMPARE(DarkestInRow(shown, TiffFixture::BandTop(0) * kScreenDpi / 196 + 2), 255);

    view.Rotate(-90);
    const qint64 pictureKey = view.Picture().cacheKey();
    QVERIFY(!view.NextPage());
    QCOMPARE(view.GetCurPage(), 2);
    QCOMPARE(view.GetAngle(), 270);
    QCOMPARE(view.Picture().cacheKey(), pictureKey);
    QVERIFY(view.BackPage());
    QCOMPARE(view.GetCurPage(), 1);
    QCOMPARE(view.GetPageCount(), 3);
}

void TestCdlgImgwidget::pagesComeFromTheOpenFile()
{
    const QString path = WriteFax(QStringLiteral("open.tif"), 2);
    CdlgImgwidget view;
    view.ShowImage(path);
    // The file is gone from its folder, yet its pages still turn: they are
    // read from the file opened once.
    QVERIFY(QFile::remove(path));
    QVERIFY(view.NextPage());
    QCOMPARE(view.GetCurPage(), 1);
    QVERIFY(view.IsLoaded());

    // A fax downloaded again is a new file: its pages are read from it.
    QCOMPARE(WriteFax(QStringLiteral("open.tif"), 3), path);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadWrite));
    QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                QFileDevice::FileModificationTime));
    written.close();
    QVERIFY(view.NextPage());
    QCOMPARE(view.GetCurPage(), 2);
    QCOMPARE(view.GetPageCount(), 3);
}

void TestCdlgImgwidget::missingFileShowsNothing()
{
    const QString first = WriteFax(QStringLiteral("first.tif"), 2);
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    const QSize size = view.ShowImage(first);
    QCOMPARE(view.ShowImage(m_dir->filePath(QStringLiteral("none.tif"))), size);
    QVERIFY(!view.IsLoaded());
    QCOMPARE(view.GetPath(), first);

    QFile broken(m_dir->filePath(QStringLiteral("broken.tif")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("II*\0garbage", 11);
    broken.close();
    view.ShowImage(broken.fileName());
    QVERIFY(!view.IsLoaded());

    // The next page is the next page of the last file shown.
    QVERIFY(view.NextPage());
    QVERIFY(view.IsLoaded());
    QCOMPARE(view.GetCurPage(), 1);
    view.ClearImage();
    QVERIFY(!view.IsLoaded());
    QVERIFY(view.Picture().isNull());
}

// Pages whose chain turns back are refused as the converter refuses them,
// and the view says which page is damaged rather than show part silently.
void TestCdlgImgwidget::loopedPagesAreRefusedWithTheirReason()
{
    const QString sound = WriteFax(QStringLiteral("sound.tif"), 2);
    const QString looped = m_dir->filePath(QStringLiteral("looped.tif"));
    QVERIFY(ConversionFixtures::MakeLoopedCopy(sound, looped));
    CdlgImgwidget view;
    view.ShowImage(looped);
    QVERIFY(!view.IsLoaded());
    QCOMPARE(view.Hint(), QStringLiteral("第 2 页的目录又指回前面的页,文件已损坏"));
    view.ShowImage(sound);
    QVERIFY(view.IsLoaded());
    QCOMPARE(view.Hint(), QString());
}

void TestCdlgImgwidget::rotation()
{
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    view.ShowImage(WriteFax(QStringLiteral("r.tif"), 1));
    const QSize upright = view.GetImageSize();
    view.Rotate(-90);
    QCOMPARE(view.GetAngle(), 270);
    QCOMPARE(view.GetImageSize(), upright.transposed());
    view.Rotate(90);
    QCOMPARE(view.GetAngle(), 0);
    for (int i = 0; i < 4; ++i)
        view.Rotate(90);
    QCOMPARE(view.GetAngle(), 0);
    view.Rotate(180);
    QCOMPARE(view.GetImageSize(), upright);
    view.Rotate(-450);
    QCOMPARE(view.GetAngle(), 90);
}

void TestCdlgImgwidget::paintsRotatedAboutTheCentre()
{
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(kScreenDpi, kScreenDpi));
    view.ShowImage(WriteFax(QStringLiteral("p.tif"), 1));
    const QSize page = view.GetImageSize(); // 813 x 559
    view.resize(1000, 1000);
    const int bandRow = (TiffFixture::BandTop(0) + 5) * kScreenDpi / 196;
    const QPoint topLeft((1000 - page.width()) / 2, (1000 - page.height()) / 2);

    QImage upright = view.grab().toImage();
    QVERIFY(qGray(upright.pixel(500, topLeft.y() + bandRow)) < 64);

    view.Rotate(90);
    QImage turned = view.grab().toImage();
    // Turned clockwise about the centre, the band stands at the right.
    const int bandColumn = 500 + page.height() / 2 - bandRow;
    QVERIFY(qGray(turned.pixel(bandColumn, 500)) < 64);
    QVERIFY(qGray(turned.pixel(500, topLeft.y() + bandRow)) > 128);
}

QTEST_MAIN(TestCdlgImgwidget)
#include "TestCdlgImgwidget.moc"
