/*
 * Exercises CxImageLite's loading and saving against TIFF files that TiffFixture writes into a
 * temporary folder, which init replaces before every test. The loading tests check frame counts,
 * sizes, resolutions, whether pages stay one bit per pixel, and that the type comes from the
 * content rather than the name. They also check that truncated or corrupted input yields frames
 * that are either sound or invalid with an error. The saving tests set codec option 3 on each
 * frame, then write through Save for one frame or EncodeMultiPage for several, and read the tags
 * and pixels back. Failed saves, forced by FileSizeLimit or ReadOnlyFolder, must leave the
 * original file's hash and the folder listing unchanged.
 */
#include "CxImageLite.h"
#include "ReadOnlyFolder.h"
#include "TiffFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

// Lets Page values, and QVectors of them, travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(TiffFixture::Page)

namespace
{
// Lowers the largest file this process may write, the way a full disk or a
// quota stops an encoder half-way; restored when the object goes.
class FileSizeLimit
{
public:
    // Saves the current limit and the SIGXFSZ handler before changing either, so the destructor
    // can put both back. With SIGXFSZ ignored, a write past the limit fails with an error the
    // encoder can report, instead of killing the test process. Only the soft limit rlim_cur is
    // lowered and the hard limit is left as it was, so raising the limit again later is allowed.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the handler, so no write can cross the old limit while the
    // signal's default action is back in force.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limits in force before construction, as getrlimit filled them; written back unchanged.
    rlimit m_old{};
    // The SIGXFSZ disposition that std::signal returned; reinstalled by the destructor.
    void (*m_oldHandler)(int) = nullptr;
};
} // namespace

class TestCxImageLite : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loadsFaxPages_data();
    void loadsFaxPages();
    void typeComesFromContent_data();
    void typeComesFromContent();
    void brokenFileIsRefused();
    void damagedFilesAreReadSafely();
    void savesFaxAsGroup3_data();
    void savesFaxAsGroup3();
    void failedEncodeLeavesOriginal();
    void readOnlyFolderLeavesOriginal();
    void hundredPageFaxStaysOneBit();

private:
    // Every file a test makes sits in m_dir, so short names such as "in.tif" never meet a file
    // left by an earlier test.
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestCxImageLite::init()
{
    // QtTest calls init before each test function, and reset deletes the previous QTemporaryDir,
    // which by default removes that folder with it.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestCxImageLite::loadsFaxPages_data()
{
    using Page = TiffFixture::Page;
    QTest::addColumn<QVector<Page>>("pages");
    QTest::addColumn<int>("xDpi");
    QTest::addColumn<int>("yDpi");
    QTest::addColumn<bool>("oneBit");

    // All three pages use the same Page value, yet each frame is still expected to carry its band
    // at BandTop of its own index, so the pages can be told apart.
    const Page fax = TiffFixture::Fax();
    QTest::newRow("three-page G3 fax, 204x98") << QVector<Page>{fax, fax, fax} << 204 << 98 << true;
    QTest::newRow("fine fax, 204x196")
        << QVector<Page>{TiffFixture::Fax(204, 196)} << 204 << 196 << true;
    Page g4 = fax;
    g4.compression = 4;
    QTest::newRow("G4 fax") << QVector<Page>{g4} << 204 << 98 << true;
    Page blackIsZero = fax;
    blackIsZero.compression = 1;
    blackIsZero.minIsBlack = true;
    QTest::newRow("uncompressed, zero is black") << QVector<Page>{blackIsZero} << 204 << 98 << true;
    Page noResolution = fax;
    // With both resolution tags at zero, the loaded frames are expected to report 0 dpi, not a
    // substituted default.
    noResolution.xDpi = noResolution.yDpi = 0;
    QTest::newRow("no resolution") << QVector<Page>{noResolution} << 0 << 0 << true;
    // A grey 800 x 600 page must not become Format_Mono; with oneBit false the ink checks below
    // are skipped.
    Page grey{800, 600, 200, 200, TiffFixture::Grey};
    QTest::newRow("grey picture") << QVector<Page>{grey} << 200 << 200 << false;
}

void TestCxImageLite::loadsFaxPages()
{
    QFETCH(QVector<TiffFixture::Page>, pages);
    QFETCH(int, xDpi);
    QFETCH(int, yDpi);
    QFETCH(bool, oneBit);
    const QString path = Path("in.tif");
    QVERIFY(TiffFixture::Write(path, pages));

    int frameCount = 0, type = 0;
    // LoadFrames returns every frame and fills the frame count and format type through its pointer
    // arguments.
    const QVector<CxImageLite> frames = CxImageLite::LoadFrames(path, &frameCount, &type);
    QCOMPARE(frameCount, pages.size());
    QCOMPARE(type, int(CXIMAGE_FORMAT_TIF));
    QCOMPARE(frames.size(), pages.size());
    for (int i = 0; i < frames.size(); ++i)
    {
        const CxImageLite& frame = frames[i];
        QCOMPARE(frame.GetWidth(), pages[i].width);
        QCOMPARE(frame.GetHeight(), pages[i].height);
        QCOMPARE(frame.GetXDPI(), xDpi);
        QCOMPARE(frame.GetYDPI(), yDpi);
        QCOMPARE(frame.GetImage().format() == QImage::Format_Mono, oneBit);
        if (oneBit)
        {
            // The page's own band is ink, the paper around it is not.
            QVERIFY(TiffFixture::IsInk(frame.GetImage(), 5, TiffFixture::BandTop(i)));
            // The row just above the band and the row ten below it must both be paper, so the band
            // sits where BandTop says and does not spill over the page.
            QVERIFY(!TiffFixture::IsInk(frame.GetImage(), 5, TiffFixture::BandTop(i) - 1));
            QVERIFY(!TiffFixture::IsInk(frame.GetImage(), 5, TiffFixture::BandTop(i) + 10));
        }
    }

    // One frame alone, as a frame selected and loaded again.
    CxImageLite last;
    // The second argument picks a zero-based frame, so pages.size() - 1 is the last one.
    // GetNumFrames still reports the file's total, not 1.
    QVERIFY(last.Load(path, pages.size() - 1));
    QCOMPARE(last.GetNumFrames(), pages.size());
    QCOMPARE(last.GetImage(), frames.last().GetImage());
}

void TestCxImageLite::typeComesFromContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("qtFormat");
    QTest::addColumn<int>("type");
    // Each name contradicts the bytes Qt writes. The expected type follows qtFormat, so only the
    // content can yield it.
    QTest::newRow("PNG named .tif")
        << "picture.tif" << QByteArray("png") << int(CXIMAGE_FORMAT_PNG);
    QTest::newRow("BMP named .jpg")
        << "picture.jpg" << QByteArray("bmp") << int(CXIMAGE_FORMAT_BMP);
    QTest::newRow("JPEG without extension")
        << "picture" << QByteArray("jpeg") << int(CXIMAGE_FORMAT_JPG);
}

void TestCxImageLite::typeComesFromContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, qtFormat);
    QFETCH(int, type);
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // QImage::save writes in the format passed explicitly, whatever the file's extension says.
    QVERIFY(picture.save(Path(name), qtFormat.constData()));

    CxImageLite image;
    QVERIFY(image.Load(Path(name)));
    QCOMPARE(image.GetType(), type);
    QCOMPARE(image.GetNumFrames(), 1);
    QCOMPARE(image.GetImage().size(), QSize(120, 80));
}

void TestCxImageLite::brokenFileIsRefused()
{
    QFile text(Path("notes.tif"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is no picture at all");
    text.close();
    CxImageLite image;
    // Text with a .tif name fails to load, and the type is reset to CXIMAGE_FORMAT_UNKNOWN rather
    // than guessed from the name.
    QVERIFY(!image.Load(Path("notes.tif")));
    QCOMPARE(image.GetType(), int(CXIMAGE_FORMAT_UNKNOWN));

    // A path with no file behind it also makes Load return false.
    QVERIFY(!image.Load(Path("missing.tif")));

    // A fax cut off in its second page keeps the page that is whole, and
    // still counts the lost one, which comes back invalid with the reason.
    const QString fax = Path("cut.tif");
    QVERIFY(TiffFixture::Write(fax, {TiffFixture::Fax(), TiffFixture::Fax()}));
    QFile file(fax);
    // Keeps three quarters of the bytes: a 1000-byte file becomes 750.
    QVERIFY(file.resize(file.size() * 3 / 4));
    int frameCount = 0, type = 0;
    const QVector<CxImageLite> frames = CxImageLite::LoadFrames(fax, &frameCount, &type);
    QCOMPARE(frameCount, 2);
    QCOMPARE(frames.size(), 2);
    QVERIFY(TiffFixture::IsInk(frames[0].GetImage(), 5, TiffFixture::BandTop(0)));
    QVERIFY(!frames[1].IsValid());
    QVERIFY(!frames[1].GetLastError().isEmpty());

    // Nothing of a fax is left but its header.
    QVERIFY(file.resize(16));
    QString error;
    QVERIFY(CxImageLite::LoadFrames(fax, &frameCount, &type, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestCxImageLite::damagedFilesAreReadSafely()
{
    // Small pages keep the many variants quick; the sanitizer build runs this.
    TiffFixture::Page page = TiffFixture::Fax();
    // Shrinks the fixture fax to 300 x 120 while keeping its other settings.
    page.width = 300;
    page.height = 120;
    const QString good = Path("good.tif");
    QVERIFY(TiffFixture::Write(good, {page, page}));
    QFile source(good);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString damaged = Path("damaged.tif");
    quint32 seed = 12345;
    // A linear congruential step with a fixed seed, so the same 400 variants are produced on every
    // run. It stores the new value back in seed and returns it, and unsigned wraparound is well
    // defined.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // Variants 0, 4, 8 and so on truncate the file to a pseudo-random length below its full size,
    // which may be zero. All other variants overwrite four pseudo-random positions with bits 16 to
    // 23 of the next value.
    for (int variant = 0; variant < 400; ++variant)
    {
        QByteArray copy = bytes;
        if (variant % 4 == 0)
            copy.truncate(int(next() % quint32(bytes.size())));
        else
            for (int i = 0; i < 4; ++i)
                copy[int(next() % quint32(copy.size()))] = char(next() >> 16);
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(copy);
        out.close();
        int frameCount = 0, type = 0;
        const QVector<CxImageLite> frames = CxImageLite::LoadFrames(damaged, &frameCount, &type);
        // Even for damaged input, the returned vector and the reported count must agree. Each
        // frame must then either have a positive size or carry error text.
        QCOMPARE(frames.size(), frameCount);
        for (const CxImageLite& frame : frames)
            QVERIFY(frame.IsValid() ? frame.GetWidth() > 0 && frame.GetHeight() > 0
                                    : !frame.GetLastError().isEmpty());
    }
}

void TestCxImageLite::savesFaxAsGroup3_data()
{
    using Page = TiffFixture::Page;
    QTest::addColumn<QVector<Page>>("pages");
    // A grey page among the fax pages checks that a page which is not bilevel still comes out as
    // one bit per pixel.
    const Page grey{1728, 400, 204, 196, TiffFixture::Grey};
    QTest::newRow("one page 204x98") << QVector<Page>{TiffFixture::Fax()};
    QTest::newRow("three pages 204x98") << QVector<Page>(3, TiffFixture::Fax());
    QTest::newRow("mixed resolutions and a grey page")
        << QVector<Page>{TiffFixture::Fax(204, 196), grey, TiffFixture::Fax(204, 98)};
}

void TestCxImageLite::savesFaxAsGroup3()
{
    QFETCH(QVector<TiffFixture::Page>, pages);
    const QString in = Path("in.tif");
    const QString out = Path("out.tif");
    QVERIFY(TiffFixture::Write(in, pages));
    int frameCount = 0, type = 0;
    QVector<CxImageLite> frames = CxImageLite::LoadFrames(in, &frameCount, &type);
    QCOMPARE(frames.size(), pages.size());
    for (CxImageLite& frame : frames)
        frame.SetCodecOption(3);

    QString error;
    // One frame goes through the single-image Save and several go through EncodeMultiPage, so both
    // writers are covered.
    const bool saved = frames.size() == 1 ? frames[0].Save(out, type, &error)
                                          : CxImageLite::EncodeMultiPage(out, frames, type, &error);
    QVERIFY2(saved, qPrintable(error));

    // Reads each page's directory from the written file, independently of CxImageLite, so the
    // checks see what was actually stored.
    const QList<TiffFixture::Tags> tags = TiffFixture::ReadTags(out);
    QCOMPARE(tags.size(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
    {
        QCOMPARE(tags[i].compression, 3);
        QCOMPARE(tags[i].bitsPerSample, 1);
        QCOMPARE(tags[i].samplesPerPixel, 1);
        QCOMPARE(tags[i].photometric, 0); // white is zero, as fax pages are
        QCOMPARE(tags[i].width, pages[i].width);
        QCOMPARE(tags[i].height, pages[i].height);
        QVERIFY(tags[i].hasResolution);
        // Resolution unit 2 is inches in TIFF. The stored x and y values must equal the source
        // page's dpi as floats.
        QCOMPARE(tags[i].resolutionUnit, 2);
        QCOMPARE(tags[i].xResolution, float(pages[i].xDpi));
        QCOMPARE(tags[i].yResolution, float(pages[i].yDpi));
    }
    const QVector<CxImageLite> again = CxImageLite::LoadFrames(out, &frameCount, &type);
    QCOMPARE(again.size(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
    {
        QCOMPARE(again[i].GetImage().format(), QImage::Format_Mono);
        // Bilevel pages must survive the round trip exactly. The grey page only has to turn its
        // dark left end into ink and its light right end into paper, tested on row 10.
        if (pages[i].kind == TiffFixture::Bilevel)
            QCOMPARE(again[i].GetImage(), frames[i].GetImage());
        else // the dark end of the gradient is ink, the light end paper
            QVERIFY(TiffFixture::IsInk(again[i].GetImage(), 0, 10) &&
                    !TiffFixture::IsInk(again[i].GetImage(), pages[i].width - 1, 10));
    }
}

void TestCxImageLite::failedEncodeLeavesOriginal()
{
    const QString fax = Path("fax.tif");
    QVERIFY(TiffFixture::Write(fax, QVector<TiffFixture::Page>(3, TiffFixture::Fax())));
    // The hash taken before the failed save is the reference the original file must still match
    // afterwards.
    const QByteArray before = TiffFixture::FileHash(fax);
    int frameCount = 0, type = 0;
    QVector<CxImageLite> frames = CxImageLite::LoadFrames(fax, &frameCount, &type);
    // A page of noise does not compress; 200 bytes of room is not enough.
    QImage noise(1728, 400, QImage::Format_Mono);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.bytesPerLine(); ++x)
            noise.scanLine(y)[x] = uchar((x * 7919 + y * 104729) >> 3);
    // Appends a fourth frame built straight from a QImage, so the file would have to grow past the
    // three pages it holds.
    frames.append(CxImageLite(noise, CXIMAGE_FORMAT_TIF));
    for (CxImageLite& frame : frames)
        frame.SetCodecOption(3);

    QString error;
    bool saved = true;
    {
        // The block scope restores the limit and the signal handler as soon as the encode returns,
        // before the hash and the listing are taken.
        FileSizeLimit limit(200);
        saved = CxImageLite::EncodeMultiPage(fax, frames, type, &error);
    }
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    QCOMPARE(TiffFixture::FileHash(fax), before);
    // The listing includes hidden files and must hold only fax.tif, so the failed encode may leave
    // no temporary or partial file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"fax.tif"});
}

void TestCxImageLite::readOnlyFolderLeavesOriginal()
{
    const QString fax = Path("fax.tif");
    QVERIFY(TiffFixture::Write(fax, {TiffFixture::Fax(), TiffFixture::Fax()}));
    const QByteArray before = TiffFixture::FileHash(fax);
    int frameCount = 0, type = 0;
    const QVector<CxImageLite> frames = CxImageLite::LoadFrames(fax, &frameCount, &type);

    ReadOnlyFolder readOnly(m_dir->path());
    // ReadOnlyFolder can fail to take effect, as it does for root. The test is then skipped,
    // because the failure it needs cannot be forced.
    if (!readOnly.IsActive())
        QSKIP("the file system cannot make the folder read-only for root");
    QString error;
    // Both the multi-page writer and the single-frame Save must fail in the read-only folder. The
    // error checked below is the one from the last call.
    QVERIFY(!CxImageLite::EncodeMultiPage(fax, frames, type, &error));
    QVERIFY(!frames[0].Save(fax, type, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(TiffFixture::FileHash(fax), before);
}

void TestCxImageLite::hundredPageFaxStaysOneBit()
{
    const QString fax = Path("long.tif");
    // One hundred fine-resolution fax pages in one file.
    QVERIFY(TiffFixture::Write(fax, QVector<TiffFixture::Page>(100, TiffFixture::Fax(204, 196))));
    QElapsedTimer timer;
    timer.start();
    int frameCount = 0, type = 0;
    const QVector<CxImageLite> frames = CxImageLite::LoadFrames(fax, &frameCount, &type);
    // The elapsed time is only logged; no assertion depends on it.
    qInfo("100 fax pages loaded in %lld ms", timer.elapsed());
    QCOMPARE(frames.size(), 100);
    qint64 bytes = 0;
    for (const CxImageLite& frame : frames)
    {
        QCOMPARE(frame.GetImage().format(), QImage::Format_Mono);
        bytes += frame.GetImage().sizeInBytes();
    }
    // An eighth of a byte a pixel, row padding aside: about 25 MB, not 790 MB.
    QVERIFY(bytes < 100LL * 1728 * 1143 / 8 * 11 / 10);
}

// Supplies main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCxImageLite)
#include "TestCxImageLite.moc"
