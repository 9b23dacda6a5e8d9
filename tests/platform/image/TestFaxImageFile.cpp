/*
 * Tests FaxImageFile, the TIFF page reader, together with FaxRowRuns, and checks that
 * CxImageLite::LoadFrames reports the same problems. Each test writes pages with TiffFixture, or
 * with WriteSamples for unusual sample layouts and ConversionFixtures for a looped directory
 * chain, into a temporary folder recreated by init. It then opens the file once and reads pages by
 * index in any order: whole through ReadPage, scaled through ReadPageScaled, or row by row through
 * ReadPageRows into a FaxPageRows sink. Problem texts from HeaderProblemText, PageProblemText and
 * ChainProblemText are compared with exact expected strings. Damaged files must keep a page count,
 * and each failed page must carry an error.
 */
#include "ConversionFixtures.h"
#include "CxImageLite.h"
#include "FaxImageFile.h"
#include "FaxRowRuns.h"
#include "TiffFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <tiffio.h>

Q_DECLARE_METATYPE(TiffFixture::Page)

namespace
{
using Page = TiffFixture::Page;
using Samples = TiffFixture::Samples;

// Starts from the fixture fax, sets it to 640 x 200, and applies the given compression, polarity
// and Group 3 options; everything else stays as Fax() sets it.
Page Bilevel(int compression, bool minIsBlack = false, int group3Options = 0)
{
    Page page = TiffFixture::Fax();
    page.width = 640;
    page.height = 200;
    page.compression = compression;
    page.minIsBlack = minIsBlack;
    page.group3Options = group3Options;
    return page;
}

// A 101 x 70 uncompressed picture stored in 16 x 16 tiles. Seven tile columns span 112 pixels, so
// the last column reaches 11 pixels past the right edge; five tile rows span 80, reaching 10 rows
// past the bottom.
Page Tiled(TiffFixture::Kind kind, int bitsPerSample)
{
    Page page = TiffFixture::Picture(kind, COMPRESSION_NONE, 101, 70);
    page.bitsPerSample = bitsPerSample;
    page.tileSize = 16;
    return page;
}

// Where a grey or colour page's pixels are not the gradients the fixture
// wrote; empty when they all are.
QString PixelsOff(const QImage& image, const Page& page)
{
    // Red rises from 0 at column 0 to 255 at the last column through integer division; for width
    // 101, x = 50 gives 12750 / 100 = 127. Colour pages add green rising down the rows and a fixed
    // blue of 128. Only the first mismatching pixel is reported.
    const bool grey = page.kind == TiffFixture::Grey;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
        {
            const int red = x * 255 / (page.width - 1);
            const QRgb wanted =
                grey ? qRgb(red, red, red) : qRgb(red, y * 255 / (page.height - 1), 128);
            if (image.pixel(x, y) != wanted)
                return QStringLiteral("pixel %1, %2 is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(image.pixel(x, y), 0, 16)
                    .arg(wanted, 0, 16);
        }
    return QString();
}

// Pages of a file as a text, one letter a page: v decodes, x does not.
QString Outcomes(FaxImageFile& file)
{
    // Calls ReadPage for each index in turn. A failed page with an empty error gets a '?' after
    // its 'x', so the comparison with the expected string fails.
    QString outcomes;
    for (int i = 0; i < file.PageCount(); ++i)
    {
        const FaxImagePage page = file.ReadPage(i);
        outcomes += page.IsValid() ? QLatin1Char('v') : QLatin1Char('x');
        if (!page.IsValid() && page.error.isEmpty())
            outcomes += QLatin1Char('?'); // a failure must say why
    }
    return outcomes;
}

// A page as FaxPageRows takes it, made back into dots (index 1 black), with
// how it came: every row once, in order, its runs adding up to the width.
class RowsTaken final : public FaxPageRows
{
public:
    // The rows rebuilt as dots: index 0 white, index 1 black, sized by Start.
    QImage page;
    // The first inconsistency seen; later ones are ignored, so the message points at where the
    // rows first went wrong.
    QString fault;

    // Creates the page white, since fill(0) selects index 0 of the colour table, so only black
    // runs need drawing.
    bool Start(const QSize& size) override
    {
        page = QImage(size, QImage::Format_Mono);
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        page.fill(0);
        return true;
    }

    void Row(int y, const uint32_t* runs, int count) override
    {
        // Compares and then increments, so rows must arrive as 0, 1, 2 and so on. The message
        // names the row expected, m_nNext - 1, and the row that came instead.
        if (y != m_nNext++ && fault.isEmpty())
            fault = QStringLiteral("row %1 came as row %2").arg(m_nNext - 1).arg(y);
        uint32_t x = 0;
        for (int i = 0; i < count; ++i)
        {
            // Runs alternate white then black, starting with white, so only odd-indexed runs are
            // drawn. Runs {3, 2, 5} on a width of 10 blacken dots 3 and 4.
            for (uint32_t dot = x; i % 2 == 1 && dot < x + runs[i]; ++dot)
                page.setPixel(int(dot), y, 1);
            x += runs[i];
        }
        // The runs of every row must add up to exactly the page width; the first row where they do
        // not is recorded.
        if (x != uint32_t(page.width()) && fault.isEmpty())
            fault = QStringLiteral("the runs of row %1 add up to %2").arg(y).arg(x);
    }

    // The number of Row calls so far, which equals the page height when every row came once.
    int Rows() const { return m_nNext; }

private:
    int m_nNext = 0;
};

} // namespace

// Lets Samples descriptions travel through QTest data columns.
Q_DECLARE_METATYPE(TiffFixture::Samples)

// The fax-image layer's reader: every codec fax files and the editor meet,
// pages in any order from one open file, and broken files read safely with
// an honest page count.
class TestFaxImageFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsEveryCodec_data();
    void readsEveryCodec();
    void turnsPagesWithoutReopening();
    void rowsAreThePage_data();
    void rowsAreThePage();
    void rowRuns_data();
    void rowRuns();
    void damagedFiles_data();
    void damagedFiles();
    void pagesBeyondAFaxPage_data();
    void pagesBeyondAFaxPage();
    void unreadKindsAreNamed_data();
    void unreadKindsAreNamed();
    void loopedChainIsRefusedAlike_data();
    void loopedChainIsRefusedAlike();
    void refusesWhatIsNoTiff();
    void shownResolution_data();
    void shownResolution();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestFaxImageFile::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestFaxImageFile::readsEveryCodec_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<int>("format");
    const int mono = QImage::Format_Mono;
    QTest::newRow("G3 1-D") << Bilevel(COMPRESSION_CCITTFAX3) << mono;
    QTest::newRow("G3 2-D") << Bilevel(COMPRESSION_CCITTFAX3, false, GROUP3OPT_2DENCODING) << mono;
    QTest::newRow("G4") << Bilevel(COMPRESSION_CCITTFAX4) << mono;
    QTest::newRow("modified Huffman") << Bilevel(COMPRESSION_CCITTRLE) << mono;
    QTest::newRow("uncompressed, zero is black") << Bilevel(COMPRESSION_NONE, true) << mono;
    QTest::newRow("PackBits") << Bilevel(COMPRESSION_PACKBITS) << mono;
    QTest::newRow("LZW bilevel") << Bilevel(COMPRESSION_LZW) << mono;
    QTest::newRow("deflate bilevel") << Bilevel(COMPRESSION_ADOBE_DEFLATE) << mono;
    Page strips = Bilevel(COMPRESSION_CCITTFAX4);
    strips.rowsPerStrip = 7; // the last strip is short
    QTest::newRow("G4 in strips of 7 rows") << strips << mono;
    Page odd = Bilevel(COMPRESSION_CCITTFAX3);
    odd.width = 301; // rows not a whole number of 32-bit words
    QTest::newRow("odd width") << odd << mono;
    QTest::newRow("grey LZW") << TiffFixture::Picture(TiffFixture::Grey, COMPRESSION_LZW)
                              << int(QImage::Format_Grayscale8);
    QTest::newRow("colour LZW") << TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_LZW)
                                << int(QImage::Format_RGB32);
    QTest::newRow("colour deflate")
        << TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_ADOBE_DEFLATE)
        << int(QImage::Format_RGB32);
    QTest::newRow("colour PackBits in strips") << []
    {
        Page page = TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_PACKBITS);
        page.rowsPerStrip = 16;
        return page;
    }() << int(QImage::Format_RGB32);
    // Half opaque: laid on white paper, as every page with alpha is.
    QTest::newRow("colour with an alpha sample")
        << TiffFixture::Picture(TiffFixture::ColourAlpha, COMPRESSION_LZW)
        << int(QImage::Format_RGB32);
    // Uncompressed tiles whose byte size is no multiple of 1024, the edge
    // tiles partly beyond the page.
    QTest::newRow("grey 16-bit in 16 x 16 tiles")
        << Tiled(TiffFixture::Grey, 16) << int(QImage::Format_Grayscale8);
    QTest::newRow("colour in 16 x 16 tiles")
        << Tiled(TiffFixture::Colour, 8) << int(QImage::Format_RGB32);
    // JPEG rows are added only when the linked libtiff has the JPEG codec configured, so a build
    // without it still runs the other rows.
    if (TIFFIsCODECConfigured(COMPRESSION_JPEG))
    {
        QTest::newRow("colour JPEG") << TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_JPEG)
                                     << int(QImage::Format_RGB32);
        // Chroma is kept for 2 x 2 pixels: the last column and row are half blocks.
        QTest::newRow("colour JPEG of odd size")
            << TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_JPEG, 321, 239)
            << int(QImage::Format_RGB32);
    }
}

void TestFaxImageFile::readsEveryCodec()
{
    QFETCH(Page, page);
    QFETCH(int, format);
    // Writes the same Page twice; each page is still expected to carry its band at BandTop of its
    // own index.
    QVERIFY(TiffFixture::Write(Path("in.tif"), {page, page}));
    FaxImageFile file;
    QVERIFY2(file.Open(Path("in.tif")), qPrintable(file.ErrorString()));
    QCOMPARE(file.PageCount(), 2);
    // Reads page 1 before page 0, so pages must be reachable in any order from one open file.
    for (int i : {1, 0})
    {
        const FaxImagePage read = file.ReadPage(i);
        QVERIFY2(read.IsValid(), qPrintable(read.error));
        QCOMPARE(int(read.image.format()), format);
        QCOMPARE(read.image.size(), QSize(page.width, page.height));
        QCOMPARE(read.info.xDpi, page.xDpi);
        QCOMPARE(read.info.yDpi, page.yDpi);
        QCOMPARE(read.info.bilevel, format == QImage::Format_Mono);
        // Converts dots per metre back to dpi. For 204 dpi, 204 / 0.0254 ≈ 8031.5 is stored as
        // 8031, and 8031 × 0.0254 ≈ 203.99 rounds to 204.
        QCOMPARE(qRound(read.image.dotsPerMeterX() * 0.0254), page.xDpi);
        if (format == QImage::Format_Mono)
        {
            // The page's own band is ink, the paper around it is not; the
            // last column too, where the row ends inside a byte.
            for (int x : {0, page.width - 1})
            {
                // The checks run at column 0 and at the last column. For width 301 the last dot is
                // bit 4 of byte 37, inside a partly used byte.
                QVERIFY(TiffFixture::IsInk(read.image, x, TiffFixture::BandTop(i)));
                QVERIFY(!TiffFixture::IsInk(read.image, x, TiffFixture::BandTop(i) - 1));
                QVERIFY(!TiffFixture::IsInk(read.image, x, TiffFixture::BandTop(i) + 10));
            }
            // Colour index 0 must be white for every bilevel page, including those stored with
            // zero as black.
            QCOMPARE(read.image.color(0), qRgb(255, 255, 255));
        }
        else
        {
            // Gradients run from dark on the left to light on the right; a
            // half-opaque page's dark is half paper.
            const bool halfOnWhite = page.kind == TiffFixture::ColourAlpha;
            // A black sample half opaque on white paper composes to a middling value, so the alpha
            // row accepts 110 to 145. Opaque pages must be under 40.
            const auto dark = [&](int value)
            { return halfOnWhite ? value > 110 && value < 145 : value < 40; };
            const int y = page.height / 2;
            QVERIFY(dark(qRed(read.image.pixel(2, y))));
            // Checks column width - 3, which must be light.
            QVERIFY(qRed(read.image.pixel(page.width - 3, y)) > 215);
            if (format != QImage::Format_Grayscale8)
            {
                // Green runs from the top down, out to the last row and column.
                const QRgb corner = read.image.pixel(page.width - 1, page.height - 1);
                QVERIFY(dark(qGreen(read.image.pixel(page.width - 1, 0))));
                QVERIFY(qGreen(corner) > 215);
                // Pages with alpha come back with full alpha, so they can be shown without further
                // blending.
                QCOMPARE(qAlpha(corner), 255);
            }
            // Lossless pages without alpha come back exact, tile by tile.
            if (page.compression != COMPRESSION_JPEG && !halfOnWhite)
            {
                const QString off = PixelsOff(read.image, page);
                QVERIFY2(off.isEmpty(), qPrintable(off));
            }
        }
    }
    // A page decoded into the memory of another is that page, whole; memory
    // that something else still holds is left alone.
    const QImage second = file.ReadPage(1).image;
    QImage first = file.ReadPage(0).image;
    const QImage firstCopy = first.copy();
    {
        const QImage shared = first;
        // While shared still refers to first's pixels, reading page 1 into first must not write
        // through to shared; shared must still equal the copy taken before.
        QCOMPARE(file.ReadPage(1, first).image, second);
        QCOMPARE(shared, firstCopy);
    }
    const uchar* memory = first.constBits();
    // Once moved in as the sole owner, first's memory may be reused. For Format_Mono the result
    // must sit at the same address; other formats only have to match.
    const QImage reused = file.ReadPage(1, std::move(first)).image;
    QCOMPARE(reused, second);
    if (format == QImage::Format_Mono)
        QCOMPARE(reused.constBits(), memory);
}

void TestFaxImageFile::turnsPagesWithoutReopening()
{
    // Thirty identical fine-resolution pages in one file.
    QVector<Page> pages(30, TiffFixture::Fax(204, 196));
    QVERIFY(TiffFixture::Write(Path("long.tif"), pages));
    FaxImageFile file;
    QVERIFY(file.Open(Path("long.tif")));
    // The file is held open: gone from its folder, its pages still read.
    QVERIFY(QFile::remove(Path("long.tif")));
    QCOMPARE(file.PageCount(), 30);
    // The order jumps both ways and repeats page 17, so reading never depends on the previous
    // page.
    for (int i : {29, 0, 17, 17, 3, 28})
    {
        const FaxImagePage page = file.ReadPage(i);
        QVERIFY2(page.IsValid(), qPrintable(page.error));
        QVERIFY(TiffFixture::IsInk(page.image, 100, TiffFixture::BandTop(i)));
        QVERIFY(!TiffFixture::IsInk(page.image, 100, TiffFixture::BandTop(i) - 1));
        QCOMPARE(page.info.yDpi, 196);
    }
    // Indexes one past the end and below zero both give an invalid page rather than a crash.
    QVERIFY(!file.ReadPage(30).IsValid());
    QVERIFY(!file.ReadPage(-1).IsValid());
}

void TestFaxImageFile::rowsAreThePage_data()
{
    QTest::addColumn<Page>("page");
    // Same as Bilevel, with the ink replaced by TiffFixture::MixedInk for the page's size.
    const auto mixed = [](int compression, bool minIsBlack = false, int group3Options = 0)
    {
        Page page = Bilevel(compression, minIsBlack, group3Options);
        page.ink = TiffFixture::MixedInk(page.width, page.height);
        return page;
    };
    // The fax codecs hand over their runs; the others their bits.
    QTest::newRow("G3 1-D") << mixed(COMPRESSION_CCITTFAX3);
    QTest::newRow("G3 2-D") << mixed(COMPRESSION_CCITTFAX3, false, GROUP3OPT_2DENCODING);
    QTest::newRow("G4") << mixed(COMPRESSION_CCITTFAX4);
    QTest::newRow("modified Huffman") << mixed(COMPRESSION_CCITTRLE);
    QTest::newRow("G4, zero is black") << mixed(COMPRESSION_CCITTFAX4, true);
    QTest::newRow("uncompressed") << mixed(COMPRESSION_NONE);
    QTest::newRow("LZW, zero is black") << mixed(COMPRESSION_LZW, true);
    Page strips = mixed(COMPRESSION_CCITTFAX3, false, GROUP3OPT_2DENCODING);
    strips.rowsPerStrip = 7;
    QTest::newRow("G3 2-D in strips of 7 rows") << strips;
    Page odd = Bilevel(COMPRESSION_PACKBITS);
    odd.width = 301;
    odd.ink = TiffFixture::MixedInk(odd.width, odd.height);
    QTest::newRow("PackBits, odd width") << odd;
}

void TestFaxImageFile::rowsAreThePage()
{
    QFETCH(Page, page);
    QVERIFY(TiffFixture::Write(Path("rows.tif"), {page, page}));
    FaxImageFile file;
    QVERIFY(file.Open(Path("rows.tif")));
    // Page 0's rows are also compared with this image from page 1, which needs both pages, written
    // from the same Page value, to hold identical dots.
    const QImage whole = file.ReadPage(1).image;
    QVERIFY(!whole.isNull());
    for (int i : {1, 0})
    {
        RowsTaken rows;
        QString error;
        QVERIFY2(file.ReadPageRows(i, rows, &error), qPrintable(error));
        QVERIFY2(rows.fault.isEmpty(), qPrintable(rows.fault));
        QCOMPARE(rows.Rows(), page.height);
        QCOMPARE(rows.page, whole);
    }
    // The codec is left as it was for reading the page whole.
    QCOMPARE(file.ReadPage(1).image, whole);
}

void TestFaxImageFile::rowRuns_data()
{
    QTest::addColumn<QByteArray>("bits");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("setBitIsBlack");
    QTest::addColumn<QVector<uint>>("runs");
    // Each runs vector starts with a white run, which is zero when the row begins black. No
    // zero-length white run is added when the row ends black, as {10, 2} shows.
    QTest::newRow("paper") << QByteArray::fromHex("000000") << 20 << true << QVector<uint>{20};
    QTest::newRow("starts black") << QByteArray::fromHex("80") << 8 << true
                                  << QVector<uint>{0, 1, 7};
    QTest::newRow("ends black") << QByteArray::fromHex("0030") << 12 << true
                                << QVector<uint>{10, 2};
    // Bytes 0x00 0x7f with width 10 set dots 9 to 15. Only dot 9 falls inside the row, giving {9,
    // 1}.
    QTest::newRow("ink after the last dot does not count")
        << QByteArray::fromHex("007f") << 10 << true << QVector<uint>{9, 1};
    QTest::newRow("every other dot")
        << QByteArray::fromHex("aa") << 8 << true << QVector<uint>{0, 1, 1, 1, 1, 1, 1, 1, 1};
    // Nine bytes of 0xff give 72 set bits, but width 70 stops the black run at 70.
    QTest::newRow("black across eight-byte words")
        << QByteArray(9, char(0xff)) << 70 << true << QVector<uint>{0, 70};
    // Byte 12 = 0x08 sets bit 4 of that byte, the dot 12 × 8 + 4 = 100. That gives a white run of
    // 100, one black dot, and 128 - 101 = 27 white dots.
    QByteArray far(16, 0);
    far[12] = 0x08;
    QTest::newRow("one dot after words of paper")
        << far << 128 << true << QVector<uint>{100, 1, 27};
    // With setBitIsBlack false, 0xff is eight white dots and 0x0f gives four black dots and then
    // four white.
    QTest::newRow("zero is black")
        << QByteArray::fromHex("ff0f") << 16 << false << QVector<uint>{8, 4, 4};
}

void TestFaxImageFile::rowRuns()
{
    QFETCH(QByteArray, bits);
    QFETCH(int, width);
    QFETCH(bool, setBitIsBlack);
    QFETCH(QVector<uint>, runs);
    FaxRowRuns rowRuns;
    // Bound as a reference to a vector that rowRuns returns, and compared while rowRuns is still
    // in scope.
    const std::vector<uint32_t>& found =
        rowRuns.Of(reinterpret_cast<const uchar*>(bits.constData()), width, setBitIsBlack);
    QCOMPARE(QVector<uint>(found.begin(), found.end()), runs);
}

void TestFaxImageFile::damagedFiles_data()
{
    QTest::addColumn<QVector<Page>>("pages");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("outcomes");
    const Page fax = TiffFixture::Fax();
    Page cut = fax;
    // keptData keeps only that fraction of the page's image data: half of the second page's strip
    // here.
    cut.keptData = 0.5;
    QTest::newRow("second page's strip ends early") << QVector<Page>{fax, cut} << ""
                                                    << "vx";
    Page cutG4 = Bilevel(COMPRESSION_CCITTFAX4);
    cutG4.keptData = 0.3;
    QTest::newRow("G4 strip ends early") << QVector<Page>{cutG4, fax} << ""
                                         << "xv";
    Page cutColour = TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_LZW);
    cutColour.keptData = 0.4;
    QTest::newRow("colour strip ends early") << QVector<Page>{fax, cutColour} << ""
                                             << "vx";
    QTest::newRow("file cut in its second page") << QVector<Page>{fax, fax} << "truncate"
                                                 << "vx";
    QTest::newRow("file cut in its second page, in tiles")
        << QVector<Page>{Tiled(TiffFixture::Grey, 16), Tiled(TiffFixture::Colour, 8)} << "truncate"
        << "vx";
    // Pages behind a looped chain are still expected to decode one by one, hence "vv";
    // ChainProblemText reports the loop separately.
    QTest::newRow("looped directory chain") << QVector<Page>{fax, fax} << "loop"
                                            << "vv";
    Page hugeBilevel = fax;
    hugeBilevel.claimedWidth = 40000;
    hugeBilevel.claimedHeight = 20000;
    // The claimed size far exceeds the data written, so that page must fail while the page after
    // it still reads.
    QTest::newRow("bilevel page claiming 800 million dots") << QVector<Page>{hugeBilevel, fax} << ""
                                                            << "xv";
    Page hugeColour = TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_LZW);
    hugeColour.claimedWidth = 10000;
    hugeColour.claimedHeight = 10000;
    QTest::newRow("colour page claiming 100 million pixels") << QVector<Page>{hugeColour} << ""
                                                             << "x";
}

void TestFaxImageFile::damagedFiles()
{
    QFETCH(QVector<Page>, pages);
    QFETCH(QString, damage);
    QFETCH(QString, outcomes);
    QString path = Path("in.tif");
    QVERIFY(TiffFixture::Write(path, pages));
    // An empty damage string means the pages themselves carry the damage; "truncate" and "loop"
    // add a step after writing.
    if (damage == "truncate")
    {
        QFile file(path);
        QVERIFY(file.resize(file.size() * 3 / 4));
    }
    else if (damage == "loop")
    {
        // Reads go to the looped copy from here on, so path is reassigned.
        QVERIFY(ConversionFixtures::MakeLoopedCopy(path, Path("looped.tif")));
        path = Path("looped.tif");
    }
    FaxImageFile file;
    QVERIFY2(file.Open(path), qPrintable(file.ErrorString()));
    QCOMPARE(Outcomes(file), outcomes);
    // Reading a page that failed leaves the others readable.
    QCOMPARE(Outcomes(file), outcomes);
    // Row by row, a bilevel page fails as it does whole; any other page is
    // refused.
    for (int i = 0; i < file.PageCount(); ++i)
    {
        RowsTaken rows;
        QString error;
        const bool read = file.ReadPageRows(i, rows, &error);
        // ReadPageRows succeeds only for a bilevel page that also decodes whole. A colour page
        // fails even when undamaged, and the error is filled exactly when the call fails.
        QCOMPARE(read, file.PageInfo(i).bilevel && outcomes[i] == QLatin1Char('v'));
        QCOMPARE(error.isEmpty(), read);
    }
}

void TestFaxImageFile::pagesBeyondAFaxPage_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("refusal");
    // Pages that really hold their size: up to a fax page's size they are
    // read whole; larger ones (a scan at 600 dpi, a roll of five metres) are
    // read scaled a strip at a time, and shown so everywhere.
    Page roll = TiffFixture::Fax(204, 196);
    // A fine-resolution roll 15400 rows long, expected to be read whole. The claims table expects
    // 15401 rows to be refused when backed by little data.
    roll.height = 15400;
    roll.compression = COMPRESSION_CCITTFAX4;
    Page b4 = roll;
    b4.width = 4096;
    b4.height = 5600;
    Page scan = TiffFixture::Fax(600, 600);
    scan.width = 4958;
    scan.height = 7017;
    scan.compression = COMPRESSION_CCITTFAX4;
    Page longRoll = roll;
    longRoll.height = 40000;
    const Page colour = TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_LZW, 2480, 3508);
    Page largeColour = TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_LZW, 6000, 5000);
    // Strips of 16 rows, so the scaled read can take this large page a strip at a time.
    largeColour.rowsPerStrip = 16;
    QTest::newRow("fax page") << TiffFixture::Fax() << true << QString();
    QTest::newRow("two metres of roll at fine resolution") << roll << true << QString();
    QTest::newRow("B4 at 400 lines an inch") << b4 << true << QString();
    QTest::newRow("colour A4 at 300 dpi") << colour << true << QString();
    QTest::newRow("A4 scanned at 600 dpi") << scan << false << QString();
    QTest::newRow("five metres of roll") << longRoll << false << QString();
    QTest::newRow("colour of 30 million pixels") << largeColour << false << QString();
    // Pages whose directory claims a size over the data of a small one (a
    // few bytes a hostile server or file can send): the claim alone must be
    // refused, whatever the size.
    const QString tooSmall = QStringLiteral(
        "第 1 页声称有 %1 x %2 点,但它的图像数据只有 %3 字节,装不下这样大的页(文件已损坏)");
    const QString tooLarge = QStringLiteral("第 1 页声称有 %1 x %2 点,超出了能读取的页面大小");
    const struct
    {
        const char* name;
        int width;
        int height;
        bool bilevel;
        QString refusal;
    } claims[] = {
        {"24000 x 25000 in 17 bytes", 24000, 25000, true, tooSmall},
        {"one row past two metres in 17 bytes", 1728, 15401, true, tooSmall},
        {"one dot wider than A3 in 17 bytes", 4865, 1000, true, tooSmall},
        {"A3 at 400 lines an inch in 17 bytes", 4864, 6468, true, tooSmall},
        {"colour of 25 million pixels in 148 bytes", 5000, 5000, false, tooSmall},
        {"65000 x 65000: more than is ever read", 65000, 65000, true, tooLarge},
        {"1728 x 2000000: longer than is ever read", 1728, 2000000, true, tooLarge},
    };
    for (const auto& claim : claims)
    {
        Page page = claim.bilevel ? TiffFixture::Fax()
                                  : TiffFixture::Picture(TiffFixture::Colour, COMPRESSION_LZW);
        page.claimedWidth = claim.width;
        page.claimedHeight = claim.height;
        // The stored byte counts fill the third placeholder of the refusal text. Only tooSmall has
        // that placeholder, so for tooLarge the extra arg leaves the string as it is.
        const int stored = claim.bilevel ? 17 : 148;
        QTest::newRow(claim.name)
            << page << false
            << QString(claim.refusal).arg(claim.width).arg(claim.height).arg(stored);
    }
}

void TestFaxImageFile::pagesBeyondAFaxPage()
{
    QFETCH(Page, page);
    QFETCH(bool, whole);
    QFETCH(QString, refusal);
    const QString path = Path("page.tif");
    QVERIFY(TiffFixture::Write(path, {page}));
    FaxImageFile file;
    QVERIFY(file.Open(path));
    const FaxPageInfo info = file.PageInfo(0);
    // True when no refusal is expected, meaning the page should be shown at least scaled.
    const bool shown = refusal.isEmpty();
    // Told from the directory alone, as the download check and every
    // program ask it before decoding.
    QCOMPARE(file.HeaderProblemText(), refusal);
    // The second argument is the scaled flag. Even for a scaled read, a size claim that the data
    // cannot back must give the same refusal as the header check.
    QCOMPARE(file.PageProblemText(0, true), refusal);
    // Read whole only within a fax page's bounds, with the reason.
    const FaxImagePage read = file.ReadPage(0);
    QCOMPARE(read.IsValid(), whole);
    if (whole)
        QCOMPARE(read.image.size(), QSize(info.width, info.height));
    else if (shown)
        QCOMPARE(file.PageProblemText(0),
                 QStringLiteral("第 1 页声称有 %1 x %2 点,超出了能读取的页面大小")
                     .arg(info.width)
                     .arg(info.height));
    // Read scaled down a strip at a time, as the converter and the viewers
    // read it, even a page claiming a huge size costs only the rows it reads.
    const FaxImagePage scaled = file.ReadPageScaled(0, QSize(1728, 2292));
    // QSize::boundedTo limits each side on its own without keeping the aspect ratio. A 4958 x 7017
    // scan comes back as 1728 x 2292, and a 1728 x 1143 fax page keeps its size.
    QCOMPARE(scaled.IsValid(), shown);
    if (shown)
        QCOMPARE(scaled.image.size(), QSize(info.width, info.height).boundedTo(QSize(1728, 2292)));
    // Row by row a bilevel page is never held: the page view takes it so.
    if (info.bilevel)
    {
        RowsTaken rows;
        // Row reading must succeed exactly when the page is shown. Refused claims fail here too,
        // while large real pages do not.
        QCOMPARE(file.ReadPageRows(0, rows), shown);
    }
}

void TestFaxImageFile::unreadKindsAreNamed_data()
{
    QTest::addColumn<Samples>("page");
    QTest::addColumn<QString>("problem");
    // Rows built from this text end with a colon, after which libtiff's own reason is expected.
    const QString kind = QStringLiteral("第 1 页是本程序不支持的图像类型(%1),不是文件损坏:");
    Samples cmyk16{PHOTOMETRIC_SEPARATED, 16, 4};
    QTest::newRow("CMYK at 16 bits a sample")
        << cmyk16 << kind.arg(QStringLiteral("CMYK 印刷色,每个样本 16 位"));
    Samples floats{PHOTOMETRIC_MINISBLACK, 32, 1};
    floats.sampleFormat = SAMPLEFORMAT_IEEEFP;
    QTest::newRow("grey in 32-bit floating point")
        << floats << kind.arg(QStringLiteral("灰度,每个样本 32 位,浮点数样本"));
    Samples planarCmyk16{PHOTOMETRIC_SEPARATED, 16, 4};
    planarCmyk16.planar = PLANARCONFIG_SEPARATE;
    QTest::newRow("CMYK at 16 bits in separate planes")
        << planarCmyk16 << kind.arg(QStringLiteral("CMYK 印刷色,每个样本 16 位,各色分平面存放"));
    Samples unknownCodec{PHOTOMETRIC_RGB, 8, 3};
    unknownCodec.compression = 60000;
    QTest::newRow("a compression no reader knows")
        << unknownCodec << kind.arg(QStringLiteral("压缩方式编号 60000"));
    Samples jpeg2000{PHOTOMETRIC_RGB, 8, 3};
    jpeg2000.compression = 34712;
    QTest::newRow("JPEG 2000") << jpeg2000 << kind.arg(QStringLiteral("压缩方式编号 34712"));
    Samples largePlanar{PHOTOMETRIC_RGB, 8, 3};
    largePlanar.planar = PLANARCONFIG_SEPARATE;
    largePlanar.width = 6000;
    largePlanar.height = 5000;
    // Separate planes larger than a whole-page read are still expected to be read scaled, so no
    // problem text is expected.
    QTest::newRow("RGB in separate planes, larger than a page read whole")
        << largePlanar << QString();
    Samples planarScan{PHOTOMETRIC_RGB, 8, 3};
    planarScan.planar = PLANARCONFIG_SEPARATE;
    planarScan.width = 4958;
    planarScan.height = 7017;
    QTest::newRow("an A4 scan at 600 dpi, RGB in separate planes")
        << planarScan << QString();
    Samples beyondWhole{PHOTOMETRIC_RGB, 8, 3};
    beyondWhole.planar = PLANARCONFIG_SEPARATE;
    beyondWhole.width = 7000;
    beyondWhole.height = 6100;
    // This row's expected text is complete, with no colon, so no libtiff reason is required after
    // it.
    QTest::newRow("RGB in separate planes, beyond what is decoded whole")
        << beyondWhole
        << QStringLiteral("第 1 页有 7000 x 6100 点,它的存放方式只能整页读取,"
                          "而整页读取超出了能读取的页面大小");
    // What is read, and what is damage.
    QTest::newRow("CMYK at 8 bits a sample") << Samples{PHOTOMETRIC_SEPARATED, 8, 4} << QString();
    Samples planarCmyk{PHOTOMETRIC_SEPARATED, 8, 4};
    planarCmyk.planar = PLANARCONFIG_SEPARATE;
    QTest::newRow("CMYK at 8 bits in separate planes") << planarCmyk << QString();
    QTest::newRow("grey at 16 bits a sample")
        << Samples{PHOTOMETRIC_MINISBLACK, 16, 1} << QString();
    Samples cut{PHOTOMETRIC_SEPARATED, 8, 4};
    // Only 30% of the CMYK strip is kept, so the problem reported is damage rather than an
    // unsupported kind.
    cut.keptData = 0.3;
    QTest::newRow("CMYK whose strip is cut short")
        << cut << QStringLiteral("第 1 页的图像数据已损坏或不完整");
}

void TestFaxImageFile::unreadKindsAreNamed()
{
    QFETCH(Samples, page);
    QFETCH(QString, problem);
    const QString path = Path("kind.tif");
    QVERIFY(TiffFixture::WriteSamples(path, page));
    FaxImageFile file;
    QVERIFY(file.Open(path));
    QCOMPARE(file.PageCount(), 1);
    // Whole or scaled, the page view, the converter and the editor say the
    // same; a kind not read keeps libtiff's reason after the colon.
    for (bool scaled : {false, true})
    {
        // A page larger than one read whole is read only scaled.
        if (!scaled && problem.isEmpty() && !FaxPageBounds::Holds(page.width, page.height, false))
            continue;
        const QString said = file.PageProblemText(0, scaled);
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.startsWith(problem), qPrintable(said));
        // For texts ending in a colon, what was said must run more than three characters past the
        // expected prefix, so a reason was actually appended.
        if (problem.endsWith(QLatin1Char(':')))
            QVERIFY2(said.size() > problem.size() + 3, qPrintable(said));
    }
    int frames = 0, type = 0;
    QString error;
    const QVector<CxImageLite> read = CxImageLite::LoadFrames(path, &frames, &type, &error);
    // value(0) yields a default-constructed frame when nothing was read, and the test treats that
    // as invalid. The first frame must be valid exactly when no problem is expected.
    QCOMPARE(read.value(0).IsValid(), problem.isEmpty());
    QVERIFY2(problem.isEmpty() || error.startsWith(problem), qPrintable(error));
}

// A chain of page directories that turns back is damage every program
// names alike: the page whose link turns back, never the pages before it
// shown or sent as if they were the whole file.
void TestFaxImageFile::loopedChainIsRefusedAlike_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("one page linked to itself") << 1;
    QTest::newRow("third page back to the first") << 3;
}

void TestFaxImageFile::loopedChainIsRefusedAlike()
{
    QFETCH(int, pages);
    QVERIFY(TiffFixture::Write(Path("sound.tif"), QVector<Page>(pages, TiffFixture::Fax())));
    QVERIFY(ConversionFixtures::MakeLoopedCopy(Path("sound.tif"), Path("looped.tif")));
    const QString damage = QStringLiteral("第 %1 页的目录又指回前面的页,文件已损坏").arg(pages);
    FaxImageFile file;
    QVERIFY(file.Open(Path("looped.tif")));
    // The pages of a looped chain are counted once each, not followed around the loop.
    QCOMPARE(file.PageCount(), pages);
    QCOMPARE(file.ChainProblemText(), damage);
    QCOMPARE(file.HeaderProblemText(), damage);
    // Opening a sound file with the same object must clear the earlier chain problem.
    QVERIFY(file.Open(Path("sound.tif")));
    QCOMPARE(file.HeaderProblemText(), QString());

    int frames = 0, type = 0;
    QString error;
    const QVector<CxImageLite> read =
        CxImageLite::LoadFrames(Path("looped.tif"), &frames, &type, &error);
    // The loop damages the whole file, so not even the pages before the bad link may come back
    // valid from LoadFrames.
    QVERIFY(std::none_of(read.begin(), read.end(),
                         [](const CxImageLite& frame) { return frame.IsValid(); }));
    QCOMPARE(error, damage);
    QCOMPARE(read.value(0).GetLastError(), damage);
}

void TestFaxImageFile::refusesWhatIsNoTiff()
{
    QFile text(Path("notes.tif"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // The length is given explicitly because the text holds a NUL after "II*"; those first four
    // bytes are a little-endian TIFF signature, followed by bytes that are no directory.
    text.write("II*\0 this is no picture at all", 31);
    text.close();
    FaxImageFile file;
    QVERIFY(!file.Open(Path("notes.tif")));
    QVERIFY(!file.ErrorString().isEmpty());
    // A failed Open leaves no pages behind.
    QCOMPARE(file.PageCount(), 0);
    QVERIFY(!file.Open(Path("missing.tif")));
    QVERIFY(!file.ErrorString().isEmpty());
    // ReadPage after a failed Open gives an invalid page rather than touching a missing file.
    QVERIFY(!file.ReadPage(0).IsValid());
}

void TestFaxImageFile::shownResolution_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("bilevel");
    QTest::addColumn<QPoint>("stated");
    QTest::addColumn<QPoint>("shown");
    // A stated resolution is returned unchanged.
    QTest::newRow("stated") << QSize(1728, 1143) << true << QPoint(204, 98) << QPoint(204, 98);
    // For 1728-dot bilevel pages without tags, taller pages (2292 and 2156 rows) are expected at
    // 204 x 196 and shorter ones (1143 and 1372 rows) at 204 x 98.
    QTest::newRow("fine fax page without tags")
        << QSize(1728, 2292) << true << QPoint() << QPoint(204, 196);
    QTest::newRow("normal fax page without tags")
        << QSize(1728, 1143) << true << QPoint() << QPoint(204, 98);
    QTest::newRow("legal page at normal resolution without tags")
        << QSize(1728, 1372) << true << QPoint() << QPoint(204, 98);
    QTest::newRow("letter page at fine resolution without tags")
        << QSize(1728, 2156) << true << QPoint() << QPoint(204, 196);
    // Without tags, a grey page or a bilevel page of another width falls back to the last
    // argument, 96, on both axes.
    QTest::newRow("grey page of fax width keeps the fallback")
        << QSize(1728, 1143) << false << QPoint() << QPoint(96, 96);
    QTest::newRow("other bilevel width keeps the fallback")
        << QSize(400, 300) << true << QPoint() << QPoint(96, 96);
    // A zero counts as unstated, so the one axis given, 200, is used for both.
    QTest::newRow("one axis stated")
        << QSize(1728, 1143) << true << QPoint(0, 200) << QPoint(200, 200);
}

void TestFaxImageFile::shownResolution()
{
    QFETCH(QSize, size);
    QFETCH(bool, bilevel);
    QFETCH(QPoint, stated);
    QFETCH(QPoint, shown);
    QCOMPARE(FaxImageFile::ShownResolution(size, bilevel, stated.x(), stated.y(), 96), shown);
}

QTEST_GUILESS_MAIN(TestFaxImageFile)
#include "TestFaxImageFile.moc"
