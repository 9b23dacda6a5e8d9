#include "CRenderlo.h"
#include "FaxImageFile.h"
#include "FaxPageCutter.h"
#include "FaxPicture.h"
#include "FaxTiff.h"
#include "GbkCodec.h"
#include "TiffFixture.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <tiffio.h>
#include <vector>

// TIFF pictures read scaled down a strip or a row of tiles at a time,
// against the same pages decoded whole and scaled: every colour model,
// sample size, codec and layout gives the same picture within rounding,
// transparent parts on white; converted, the same fax pages come out.
class TestScaledTiffPages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void scaledReadMatchesWholeRead_data();
    void scaledReadMatchesWholeRead();
    void convertsToTheSamePages();
    void convertsPagesTooLargeToDecodeWhole();
    void refusesADamagedLargePage();
    void standardPagesAreMadeFineByDoublingRows_data();
    void standardPagesAreMadeFineByDoublingRows();
    void longPagesAreCutAtFullWidth_data();
    void longPagesAreCutAtFullWidth();
    void longPagesOfEveryCodingAreCut_data();
    void longPagesOfEveryCodingAreCut();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace
{
enum class Model
{
    Bilevel,
    Grey4,
    Grey,
    GreyAlpha,
    Rgb,
    RgbUnassociatedAlpha,
    RgbAssociatedAlpha,
    Palette4,
    Palette8,
    Cmyk,
    CmykAlpha,
};

struct Layout
{
    Model model = Model::Rgb;
    int bits = 8; // 16: Grey, GreyAlpha and the RGB models only
    int compression = COMPRESSION_NONE;
    int rowsPerStrip = 16; // 0: the whole page in one strip
    int tile = 0;          // square tiles of this side in place of strips
    int orientation = ORIENTATION_TOPLEFT;
};

int SamplesOf(Model model)
{
    switch (model)
    {
    case Model::GreyAlpha:
        return 2;
    case Model::Rgb:
        return 3;
    case Model::RgbUnassociatedAlpha:
    case Model::RgbAssociatedAlpha:
    case Model::Cmyk:
        return 4;
    case Model::CmykAlpha:
        return 5;
    default:
        return 1;
    }
}

bool HasAlpha(Model model)
{
    return model == Model::GreyAlpha || model == Model::RgbUnassociatedAlpha ||
           model == Model::RgbAssociatedAlpha || model == Model::CmykAlpha;
}

int BitsOf(const Layout& layout)
{
    if (layout.model == Model::Bilevel)
        return 1;
    if (layout.model == Model::Grey4 || layout.model == Model::Palette4)
        return 4;
    return layout.bits;
}

// Bars like lines of text, a colour gradient and a transparent corner.
QImage Picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int y = height / 10; y < height * 9 / 10; y += 37)
        painter.fillRect(width / 12, y, width * 5 / 6, 13, QColor(25, 25, 25));
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    painter.fillRect(width / 8, height / 2, width * 3 / 4, height / 4, gradient);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, width / 4, height / 5, QColor(0, 0, 0, 0));
    painter.fillRect(width / 4, 0, width / 4, height / 5, QColor(0, 0, 200, 120));
    return picture;
}

uint8_t GreyOf(QRgb pixel)
{
    return uint8_t(qGray(pixel));
}

// Index into the 3-3-2 colour map of the 8-bit palette; the 4-bit one is
// sixteen greys.
uint8_t PaletteIndexOf(QRgb pixel, bool small)
{
    if (small)
        return uint8_t(GreyOf(pixel) >> 4);
    return uint8_t((qRed(pixel) & 0xe0) | ((qGreen(pixel) >> 3) & 0x1c) | (qBlue(pixel) >> 6));
}

// Samples of one row as the page stores them, before packing to bits.
std::vector<int> RowSamples(const QImage& picture, const Layout& layout, int row)
{
    std::vector<int> samples;
    const QRgb* pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
    for (int x = 0; x < picture.width(); ++x)
    {
        QRgb pixel = pixels[x];
        const int alpha = qAlpha(pixel);
        // Models without alpha show the picture as it lies on white paper.
        if (!HasAlpha(layout.model))
        {
            const auto onWhite = [&](int c) { return (c * alpha + 255 * (255 - alpha)) / 255; };
            pixel = qRgb(onWhite(qRed(pixel)), onWhite(qGreen(pixel)), onWhite(qBlue(pixel)));
        }
        switch (layout.model)
        {
        case Model::Bilevel:
            samples.push_back(GreyOf(pixel) < 128 ? 1 : 0); // white is zero
            break;
        case Model::Grey4:
            samples.push_back(GreyOf(pixel) >> 4);
            break;
        case Model::Grey:
            samples.push_back(GreyOf(pixel));
            break;
        case Model::GreyAlpha:
            samples.insert(samples.end(), {GreyOf(pixel), alpha});
            break;
        case Model::Rgb:
        case Model::RgbUnassociatedAlpha:
            samples.insert(samples.end(), {qRed(pixel), qGreen(pixel), qBlue(pixel)});
            if (layout.model == Model::RgbUnassociatedAlpha)
                samples.push_back(alpha);
            break;
        case Model::RgbAssociatedAlpha:
            samples.insert(samples.end(), {qRed(pixel) * alpha / 255, qGreen(pixel) * alpha / 255,
                                           qBlue(pixel) * alpha / 255, alpha});
            break;
        case Model::Palette4:
        case Model::Palette8:
            samples.push_back(PaletteIndexOf(pixel, layout.model == Model::Palette4));
            break;
        case Model::Cmyk:
        case Model::CmykAlpha:
            samples.insert(samples.end(),
                           {255 - qRed(pixel), 255 - qGreen(pixel), 255 - qBlue(pixel), 0});
            if (layout.model == Model::CmykAlpha)
                samples.push_back(alpha);
            break;
        }
    }
    return samples;
}

// The samples packed as the file keeps them: bits from the high end of a
// byte, sixteen-bit samples in the host's order (as libtiff takes them).
QByteArray Packed(const std::vector<int>& samples, int bits)
{
    if (bits == 16)
    {
        QByteArray wide(int(samples.size()) * 2, '\0');
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const uint16_t value = uint16_t(samples[i] * 257);
            std::memcpy(wide.data() + i * 2, &value, 2);
        }
        return wide;
    }
    QByteArray bytes(int((samples.size() * size_t(bits) + 7) / 8), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const size_t bit = i * size_t(bits);
        bytes[int(bit / 8)] =
            char(uchar(bytes[int(bit / 8)]) | uchar(samples[i] << (8 - bits - int(bit % 8))));
    }
    return bytes;
}

void SetTags(TIFF* tif, const QImage& picture, const Layout& layout)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(BitsOf(layout)));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(SamplesOf(layout.model)));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(layout.compression));
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(layout.orientation));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0f);
    const bool rgb = layout.model == Model::Rgb || layout.model == Model::RgbUnassociatedAlpha ||
                     layout.model == Model::RgbAssociatedAlpha;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (layout.model == Model::Bilevel)
        photometric = PHOTOMETRIC_MINISWHITE;
    else if (layout.model == Model::Palette4 || layout.model == Model::Palette8)
        photometric = PHOTOMETRIC_PALETTE;
    else if (layout.model == Model::Cmyk || layout.model == Model::CmykAlpha)
        photometric = PHOTOMETRIC_SEPARATED;
    else if (rgb && layout.compression == COMPRESSION_JPEG)
        photometric = PHOTOMETRIC_YCBCR;
    else if (rgb)
        photometric = PHOTOMETRIC_RGB;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (HasAlpha(layout.model))
    {
        const uint16_t extra = layout.model == Model::RgbAssociatedAlpha ? EXTRASAMPLE_ASSOCALPHA
                                                                         : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (photometric == PHOTOMETRIC_PALETTE)
    {
        const int entries = 1 << BitsOf(layout);
        std::vector<uint16_t> red(static_cast<size_t>(entries));
        std::vector<uint16_t> green(red.size()), blue(red.size());
        for (int i = 0; i < entries; ++i)
        {
            const bool small = entries == 16;
            red[size_t(i)] = uint16_t((small ? i << 4 : (i & 0xe0)) * 257);
            green[size_t(i)] = uint16_t((small ? i << 4 : (i & 0x1c) << 3) * 257);
            blue[size_t(i)] = uint16_t((small ? i << 4 : (i & 0x03) << 6) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (layout.tile > 0)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(layout.tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(layout.tile));
    }
    else
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     uint32_t(layout.rowsPerStrip > 0 ? layout.rowsPerStrip : picture.height()));
}

// Appends the picture as a page in the layout.
bool WritePage(TIFF* tif, const QImage& picture, const Layout& layout)
{
    SetTags(tif, picture, layout);
    QVector<QByteArray> rows;
    for (int y = 0; y < picture.height(); ++y)
        rows.append(Packed(RowSamples(picture, layout, y), BitsOf(layout)));
    bool ok = true;
    if (layout.tile > 0)
        ok = TiffFixture::WriteTiles(tif, rows, picture.width(), layout.tile);
    else
        for (int y = 0; y < rows.size() && ok; ++y)
            ok = TIFFWriteScanline(tif, rows[y].data(), uint32_t(y), 0) == 1;
    return ok && TIFFWriteDirectory(tif);
}

bool WriteTiff(const QString& path, const QImage& picture, const QVector<Layout>& pages)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (const Layout& layout : pages)
        ok = ok && WritePage(tif, picture, layout);
    TIFFClose(tif);
    return ok;
}

// The mean difference of the channels over two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
        {
            const QRgb p = reinterpret_cast<const QRgb*>(x.constScanLine(row))[column];
            const QRgb q = reinterpret_cast<const QRgb*>(y.constScanLine(row))[column];
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// A fax page as its share of ink in blocks of 8 x 8 dots: dithering places
// dots differently for pictures a shade apart, their blocks stay alike.
QImage InkShares(const QImage& page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    return grey.scaled(grey.width() / 8, grey.height() / 8, Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);
}

int Convert(const QString& source, const QString& target)
{
    CRenderlo renderlo;
    renderlo.InitAgent("eFax");
    return renderlo.ConvertDoc(GbkCodec::PathToGbk(source).c_str(),
                               GbkCodec::PathToGbk(target).c_str());
}

// Converts source into out.tif beside it and opens that.
bool ConvertAndOpen(const QString& source, FaxImageFile& converted)
{
    const QString target = QFileInfo(source).dir().filePath(QStringLiteral("out.tif"));
    return Convert(source, target) == 0 && converted.Open(target);
}
} // namespace

void TestScaledTiffPages::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestScaledTiffPages::scaledReadMatchesWholeRead_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("rowsPerStrip");
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("orientation");
    const auto row = [](const char* name, Model model, int bits, int compression,
                        int rowsPerStrip = 16, int tile = 0, int orientation = ORIENTATION_TOPLEFT)
    {
        QTest::newRow(name) << int(model) << bits << compression << rowsPerStrip << tile
                            << orientation;
    };
    row("bilevel, G4, one strip", Model::Bilevel, 1, COMPRESSION_CCITTFAX4, 0);
    row("bilevel, none", Model::Bilevel, 1, COMPRESSION_NONE);
    row("grey 4-bit, PackBits", Model::Grey4, 4, COMPRESSION_PACKBITS);
    row("grey, none, one strip", Model::Grey, 8, COMPRESSION_NONE, 0);
    row("grey, LZW", Model::Grey, 8, COMPRESSION_LZW);
    row("grey, JPEG", Model::Grey, 8, COMPRESSION_JPEG);
    row("grey 16-bit, Deflate, one strip", Model::Grey, 16, COMPRESSION_ADOBE_DEFLATE, 0);
    row("grey 16-bit, tiles past the edges", Model::Grey, 16, COMPRESSION_NONE, 0, 64);
    row("grey 16-bit, small tiles", Model::Grey, 16, COMPRESSION_NONE, 0, 16);
    row("grey + alpha, LZW", Model::GreyAlpha, 8, COMPRESSION_LZW);
    row("RGB, none", Model::Rgb, 8, COMPRESSION_NONE);
    row("RGB, JPEG (YCbCr)", Model::Rgb, 8, COMPRESSION_JPEG);
    row("RGB, JPEG tiles", Model::Rgb, 8, COMPRESSION_JPEG, 0, 64);
    row("RGB 16-bit, LZW", Model::Rgb, 16, COMPRESSION_LZW);
    row("RGB 16-bit, Deflate tiles", Model::Rgb, 16, COMPRESSION_ADOBE_DEFLATE, 0, 128);
    row("RGBA unassociated, Deflate", Model::RgbUnassociatedAlpha, 8, COMPRESSION_ADOBE_DEFLATE);
    row("RGBA associated, tiles", Model::RgbAssociatedAlpha, 8, COMPRESSION_LZW, 0, 64);
    row("palette 4-bit, none", Model::Palette4, 4, COMPRESSION_NONE);
    row("palette 8-bit, LZW", Model::Palette8, 8, COMPRESSION_LZW);
    row("CMYK, PackBits", Model::Cmyk, 8, COMPRESSION_PACKBITS);
    row("CMYK, tiles", Model::Cmyk, 8, COMPRESSION_ADOBE_DEFLATE, 0, 64);
    row("CMYK + alpha, LZW", Model::CmykAlpha, 8, COMPRESSION_LZW);
    // Rows stored bottom first are left to whole-page decoding.
    row("RGB, bottom row first", Model::Rgb, 8, COMPRESSION_LZW, 16, 0, ORIENTATION_BOTLEFT);
}

void TestScaledTiffPages::scaledReadMatchesWholeRead()
{
    QFETCH(int, model);
    QFETCH(int, bits);
    QFETCH(int, compression);
    QFETCH(int, rowsPerStrip);
    QFETCH(int, tile);
    QFETCH(int, orientation);
    // Odd sizes: the last strip, the edge tiles and the boxes are partial.
    static const QImage picture = Picture(901, 643);
    const QString path = m_dir->filePath(QStringLiteral("page.tif"));
    const Layout layout{Model(model), bits, compression, rowsPerStrip, tile, orientation};
    QVERIFY(WriteTiff(path, picture, {layout}));
    FaxImageFile file;
    QVERIFY(file.Open(path));
    const FaxImagePage whole = file.ReadPage(0);
    QVERIFY2(whole.IsValid(), qPrintable(whole.error));
    for (const QSize size : {QSize(300, 214), QSize(901, 643), QSize(97, 301)})
    {
        const FaxImagePage scaled = file.ReadPageScaled(0, size);
        QVERIFY2(scaled.IsValid(), qPrintable(scaled.error));
        QCOMPARE(scaled.image.size(), size);
        QVERIFY(!scaled.image.hasAlphaChannel());
        // 600 dpi scaled with each axis.
        QCOMPARE(qRound(scaled.image.dotsPerMeterX() * 0.0254 * 901 / size.width()), 600);
        QCOMPARE(qRound(scaled.image.dotsPerMeterY() * 0.0254 * 643 / size.height()), 600);
        const QImage reference = FaxPicture::OnWhite(whole.image)
                                     .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Box averaging and smooth scaling differ a little at edges only.
        const double difference = MeanDifference(scaled.image, reference);
        QVERIFY2(difference < 4.0, qPrintable(QStringLiteral("%1 at %2 x %3")
                                                  .arg(difference)
                                                  .arg(size.width())
                                                  .arg(size.height())));
        if (!HasAlpha(Model(model)))
            continue;
        // The transparent corner is paper; the blue at 120 of 255 beside it
        // lies on white, its grey 150 whatever the colour model.
        QVERIFY(qGray(scaled.image.pixel(size.width() / 10, size.height() / 20)) > 240);
        for (const QImage& read : {scaled.image, reference})
        {
            const int grey = qGray(read.pixel(size.width() * 3 / 8, size.height() / 10));
            QVERIFY2(std::abs(grey - 150) <= 4, qPrintable(QString::number(grey)));
        }
    }
}

void TestScaledTiffPages::convertsToTheSamePages()
{
    // A fax page (copied as it is), pages wider than the fax (scaled down
    // as they are read), one narrower (scaled up, read whole) and one a
    // little longer than a page (shrunk onto it), in one file.
    const QString path = m_dir->filePath(QStringLiteral("scan.tif"));
    QVERIFY(TiffFixture::Write(path, {TiffFixture::Fax(204, 196)}));
    const QImage scan = Picture(2001, 2807);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "a");
    QVERIFY(tif);
    const bool written =
        WritePage(tif, scan, {Model::Grey, 8, COMPRESSION_LZW, 64, 0}) &&
        WritePage(tif, scan, {Model::Rgb, 8, COMPRESSION_JPEG, 0, 256}) &&
        WritePage(tif, Picture(900, 640), {Model::Palette8, 8, COMPRESSION_LZW, 16, 0}) &&
        WritePage(tif, Picture(1800, 2900), {Model::Bilevel, 1, COMPRESSION_CCITTFAX4, 0, 0});
    TIFFClose(tif);
    QVERIFY(written);
    FaxImageFile converted;
    QVERIFY(ConvertAndOpen(path, converted));
    FaxImageFile source;
    QVERIFY(source.Open(path));
    QCOMPARE(source.PageCount(), 5);
    QCOMPARE(converted.PageCount(), source.PageCount());
    for (int i = 0; i < source.PageCount(); ++i)
    {
        const QImage original = source.ReadPage(i).image;
        const QImage page = converted.ReadPage(i).image;
        if (FaxTiff::IsFaxPage(source.SelectPage(i)))
        {
            QCOMPARE(page, original);
            continue;
        }
        // The page as whole-page decoding made it.
        const QImage expected = FaxPicture::ToFaxPage(original);
        QCOMPARE(page.size(), expected.size());
        const double difference = MeanDifference(InkShares(page), InkShares(expected));
        QVERIFY2(difference < 6.0,
                 qPrintable(QStringLiteral("page %1: %2").arg(i + 1).arg(difference)));
    }
}

void TestScaledTiffPages::convertsPagesTooLargeToDecodeWhole()
{
    // 66 million grey pixels, more than a page decoded whole may have: white
    // with a dark block in the middle third, written a row at a time.
    constexpr uint32_t kWidth = 8200, kHeight = 8100;
    const QString path = m_dir->filePath(QStringLiteral("poster.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    QVERIFY(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(32));
    std::vector<uint8_t> row(kWidth);
    bool written = true;
    for (uint32_t y = 0; y < kHeight && written; ++y)
    {
        const bool band = y >= kHeight / 3 && y < kHeight * 2 / 3;
        for (uint32_t x = 0; x < kWidth; ++x)
            row[x] = band && x >= kWidth / 3 && x < kWidth * 2 / 3 ? 10 : 250;
        written = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    QVERIFY(written);
    FaxImageFile converted;
    QVERIFY(ConvertAndOpen(path, converted));
    QCOMPARE(converted.PageCount(), 1);
    const QImage page = converted.ReadPage(0).image;
    // Square pixels, the width spanning the page: 8100 rows are 1640 at
    // 204 x 196 dpi.
    QCOMPARE(page.size(), QSize(1728, 1640));
    const QImage shares = InkShares(page);
    QVERIFY(qGray(shares.pixel(shares.width() / 2, shares.height() / 2)) < 32);
    QVERIFY(qGray(shares.pixel(shares.width() / 6, shares.height() / 2)) > 224);
}

void TestScaledTiffPages::refusesADamagedLargePage()
{
    // A fax page, then a large grey page whose only strip ends halfway.
    TiffFixture::Page cut = TiffFixture::Picture(TiffFixture::Grey, COMPRESSION_LZW, 3000, 2000);
    cut.keptData = 0.5;
    const QString path = m_dir->filePath(QStringLiteral("cut.tif"));
    QVERIFY(TiffFixture::Write(path, {TiffFixture::Fax(), cut}));
    CRenderlo renderlo;
    renderlo.InitAgent("eFax");
    const QString target = m_dir->filePath(QStringLiteral("out.tif"));
    QCOMPARE(
        renderlo.ConvertDoc(GbkCodec::PathToGbk(path).c_str(), GbkCodec::PathToGbk(target).c_str()),
        int(RENDERLO_DAMAGED));
    QCOMPARE(
        GbkCodec::ToUnicode(renderlo.TakeFailureDetail()),
        QStringLiteral("文件“cut.tif”第 2 页的图像数据已损坏或不完整。请检查原文件后再添加。"));
    QVERIFY(!QFile::exists(target));
}

void TestScaledTiffPages::standardPagesAreMadeFineByDoublingRows_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("group3Options");
    QTest::addColumn<int>("rows");
    QTest::newRow("G3, one-dimensional") << COMPRESSION_CCITTFAX3 << 0 << 1143;
    QTest::newRow("G3, two-dimensional") << COMPRESSION_CCITTFAX3 << 1 << 1143;
    QTest::newRow("uncompressed") << COMPRESSION_NONE << 0 << 1143;
    QTest::newRow("as long as a fine A4 page allows") << COMPRESSION_CCITTFAX3 << 0 << 1146;
}

// A fax page at 204 x 98 dpi becomes a fine page with each of its rows
// twice, exactly: not a dot is moved or lost by scaling and dithering.
void TestScaledTiffPages::standardPagesAreMadeFineByDoublingRows()
{
    QFETCH(int, compression);
    QFETCH(int, group3Options);
    QFETCH(int, rows);
    TiffFixture::Page page = TiffFixture::Fax(204, 98);
    page.height = rows;
    page.compression = compression;
    page.group3Options = group3Options;
    // Dots scattered at random, with runs of every length: any smoothing shows.
    page.ink = QImage(page.width, page.height, QImage::Format_Mono);
    QRandomGenerator random(58);
    for (int row = 0; row < page.height; ++row)
        for (int byte = 0; byte < page.width / 8; ++byte)
            page.ink.scanLine(row)[byte] = uchar(random.bounded(256) & random.bounded(256));
    const QString path = m_dir->filePath(QStringLiteral("standard.tif"));
    QVERIFY(TiffFixture::Write(path, {page}));

    FaxImageFile converted;
    QVERIFY(ConvertAndOpen(path, converted));
    QCOMPARE(converted.PageCount(), 1);
    QVERIFY(FaxTiff::IsFaxPage(converted.SelectPage(0)));
    FaxImageFile source;
    QVERIFY(source.Open(path));
    const QImage standard = source.ReadPage(0).image;
    const QImage fine = converted.ReadPage(0).image;
    QCOMPARE(fine.size(), QSize(standard.width(), 2 * standard.height()));
    const int rowBytes = standard.width() / 8;
    int differing = 0;
    for (int row = 0; row < standard.height(); ++row)
        for (int twice = 0; twice < 2; ++twice)
            differing += std::memcmp(fine.constScanLine(2 * row + twice),
                                     standard.constScanLine(row), size_t(rowBytes)) != 0;
    QCOMPARE(differing, 0);
}

namespace
{
// What a long page's rows hold.
enum class RollInk
{
    // Every row inked with its own number, in 14 cells across the page,
    // between edges inked on every row: a row of a fax page tells which row
    // of the roll it is, and no row is blank.
    NumberedRows,
    // Lines of text: 30 rows of ink, 20 blank.
    TextLines,
};
constexpr int kNumberCells = 14;
constexpr int kCellDots = 100;

bool CellInked(int row, int cell)
{
    return ((row + 1) >> cell) & 1;
}

// A bilevel page of width x height dots written a row at a time.
bool WriteRoll(const QString& path, int width, int height, int xDpi, int yDpi, RollInk ink,
               int compression = COMPRESSION_CCITTFAX4, int group3Options = 0)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(group3Options));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(xDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(yDpi));
    std::vector<uchar> row(size_t(width + 7) / 8);
    const auto black = [&row](int from, int to)
    {
        for (int x = from; x < to; ++x)
            row[size_t(x / 8)] |= uchar(0x80 >> (x % 8));
    };
    bool written = true;
    for (int y = 0; y < height && written; ++y)
    {
        std::fill(row.begin(), row.end(), 0);
        if (ink == RollInk::NumberedRows)
        {
            for (int cell = 0; cell < kNumberCells; ++cell)
                if (CellInked(y, cell))
                    black(cell * kCellDots + 10, cell * kCellDots + 90);
            black(0, 10); // the page's edges, on every row
            black(width - 10, width);
        }
        else if (y % 50 < 30)
            black(width / 20, width - width / 20);
        written = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return written;
}

// The row of a numbered roll that a row of a fax page shows.
int RollRowOf(const QImage& page, int row)
{
    int number = 0;
    for (int cell = 0; cell < kNumberCells; ++cell)
        if (TiffFixture::IsInk(page, cell * kCellDots + kCellDots / 2, row))
            number |= 1 << cell;
    return number - 1;
}

// The columns between the first and the last ink of a page.
int InkWidth(const QImage& page)
{
    int first = page.width(), last = -1;
    for (int y = 0; y < page.height(); y += 7)
        for (int x = 0; x < page.width(); ++x)
            if (TiffFixture::IsInk(page, x, y))
            {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return last - first + 1;
}
} // namespace

void TestScaledTiffPages::longPagesAreCutAtFullWidth_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("dpi");
    QTest::addColumn<int>("ink");
    QTest::addColumn<int>("pages");
    const int numbered = int(RollInk::NumberedRows);
    const int text = int(RollInk::TextLines);
    // 1.55 metres of fax roll: 12000 rows at 196 lines an inch; cut into
    // A4 pages overlapping by a quarter inch: 6 pages.
    QTest::newRow("roll of 1.55 m, every row inked")
        << QSize(1728, 12000) << QPoint(204, 196) << numbered << 6;
    QTest::newRow("roll of 1.55 m of text lines")
        << QSize(1728, 12000) << QPoint(204, 196) << text << 6;
    QTest::newRow("the same roll at standard resolution")
        << QSize(1728, 6000) << QPoint(204, 98) << text << 6;
    QTest::newRow("a long receipt scanned at 400 dpi")
        << QSize(3456, 24000) << QPoint(400, 400) << text << 6;
    // Not much longer than A4: shrunk onto one page, still legible.
    QTest::newRow("legal paper") << QSize(1728, 2744) << QPoint(204, 196) << text << 1;
    QTest::newRow("A4 scanned at 600 dpi") << QSize(4958, 7017) << QPoint(600, 600) << text << 1;
}

// A page much longer than A4, in a file that is no fax file: it is cut
// into A4 pages at the full width, never shrunk into a strip, and the
// converter makes as many pages as the attachment check counts.
void TestScaledTiffPages::longPagesAreCutAtFullWidth()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, dpi);
    QFETCH(int, ink);
    QFETCH(int, pages);
    const QString path = m_dir->filePath(QStringLiteral("roll.tif"));
    QVERIFY(WriteRoll(path, size.width(), size.height(), dpi.x(), dpi.y(), RollInk(ink)));
    CRenderlo renderlo;
    renderlo.InitAgent("eFax");
    QString refusal;
    QCOMPARE(renderlo.InspectDoc(path, &refusal), pages);
    QCOMPARE(refusal, QString());

    FaxImageFile converted;
    QVERIFY(ConvertAndOpen(path, converted));
    QCOMPARE(converted.PageCount(), pages);
    int nextRow = 0; // of a numbered roll: the first row no page showed yet
    int rowsShown = 0;
    for (int i = 0; i < converted.PageCount(); ++i)
    {
        QVERIFY(FaxTiff::IsFaxPage(converted.SelectPage(i)));
        const QImage page = converted.ReadPage(i).image;
        QVERIFY(page.height() <= FaxTiff::kA4Rows);
        // Legible: the lines span the page as they spanned the roll.
        QVERIFY2(InkWidth(page) > (pages == 1 ? 1728 * 3 / 4 : 1728 * 85 / 100),
                 qPrintable(QString::number(InkWidth(page))));
        const bool last = i + 1 == converted.PageCount();
        if (RollInk(ink) == RollInk::NumberedRows)
        {
            // Row by row the roll itself, each page starting where the one
            // before ended or up to a quarter inch above.
            const int first = RollRowOf(page, 0);
            QVERIFY2(first <= nextRow && first >= nextRow - FaxPageCutter::kOverlapRows,
                     qPrintable(QStringLiteral("page %1 starts at row %2").arg(i + 1).arg(first)));
            const int shown = last ? size.height() - first : page.height();
            for (int row = 0; row < shown; ++row)
                QCOMPARE(RollRowOf(page, row), first + row);
            nextRow = first + shown;
        }
        else if (pages > 1 && !last)
        {
            // Cut between two lines, where a blank row allowed it.
            for (int x = 0; x < page.width(); x += 8)
                QVERIFY(!TiffFixture::IsInk(page, x, page.height() - 1));
            rowsShown += page.height();
        }
    }
    if (RollInk(ink) == RollInk::NumberedRows)
        QCOMPARE(nextRow, size.height());
    else if (pages > 1 && dpi == QPoint(204, 196))
        // No row twice: the cuts fell between lines.
        QVERIFY(rowsShown + FaxTiff::kA4Rows >= size.height() && rowsShown < size.height());
}

// A roll of 1.55 m, every row numbered, in every bilevel coding and at
// either fax resolution: a page in the fax format already (G3 at 204 x 196)
// is cut as any other, into A4 pages whose rows, overlaps taken out, are
// the roll's rows in order, each once; the page limit counts those pages.
void TestScaledTiffPages::longPagesOfEveryCodingAreCut_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("group3Options");
    QTest::addColumn<int>("yDpi");
    for (const int yDpi : {196, 98})
    {
        QTest::addRow("G3, 204 x %d", yDpi) << COMPRESSION_CCITTFAX3 << 0 << yDpi;
        QTest::addRow("two-dimensional G3, 204 x %d", yDpi)
            << COMPRESSION_CCITTFAX3 << int(GROUP3OPT_2DENCODING) << yDpi;
        QTest::addRow("G4, 204 x %d", yDpi) << COMPRESSION_CCITTFAX4 << 0 << yDpi;
        QTest::addRow("uncompressed, 204 x %d", yDpi) << COMPRESSION_NONE << 0 << yDpi;
    }
}

void TestScaledTiffPages::longPagesOfEveryCodingAreCut()
{
    QFETCH(int, compression);
    QFETCH(int, group3Options);
    QFETCH(int, yDpi);
    const int doubled = yDpi == 98 ? 2 : 1; // fax rows a row of the roll takes
    const int rows = 12000 / doubled;
    const int pages = 6;
    const QString path = m_dir->filePath(QStringLiteral("roll.tif"));
    QVERIFY(
        WriteRoll(path, 1728, rows, 204, yDpi, RollInk::NumberedRows, compression, group3Options));
    CRenderlo renderlo;
    renderlo.InitAgent("eFax");
    QString refusal;
    QCOMPARE(renderlo.InspectDoc(path, &refusal), pages);
    QCOMPARE(refusal, QString());
    QVERIFY(!renderlo.IsFaxFileAsIs(GbkCodec::PathToGbk(path).c_str()));

    FaxImageFile converted;
    QVERIFY(ConvertAndOpen(path, converted));
    QCOMPARE(converted.PageCount(), pages);
    int nextRow = 0; // the first row of the roll no page showed yet
    for (int i = 0; i < pages; ++i)
    {
        QVERIFY(FaxTiff::IsFaxPage(converted.SelectPage(i)));
        const QImage page = converted.ReadPage(i).image;
        QVERIFY(page.height() <= FaxTiff::kA4Rows);
        const int first = RollRowOf(page, 0);
        QVERIFY2(first <= nextRow && first >= nextRow - FaxPageCutter::kOverlapRows,
                 qPrintable(QStringLiteral("page %1 starts at row %2").arg(i + 1).arg(first)));
        const int shown = i + 1 == pages ? (rows - first) * doubled : page.height();
        // Rows of the roll at standard resolution are doubled by smooth
        // scaling, which blends the numbers of neighbours on every other
        // row: there the pages' starts tell the cuts.
        if (doubled == 1)
            for (int row = 0; row < shown; ++row)
                QCOMPARE(RollRowOf(page, row), first + row);
        nextRow = first + shown / doubled;
    }
    QCOMPARE(nextRow, rows);
}

QTEST_MAIN(TestScaledTiffPages)
#include "TestScaledTiffPages.moc"
