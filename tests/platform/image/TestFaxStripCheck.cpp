#include "FaxImageFile.h"
#include "FaxStripCheck.h"
#include "FaxTiffPages.h"
#include "TiffFixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// The quick check a merge of fax files relies on instead of decoding every
// page: it must never call a cut page whole, and must call the common
// whole G3 page whole (or the merge decodes every page again).
class TestFaxStripCheck : public QObject
{
    Q_OBJECT

private slots:
    void verdictOnPage_data();
    void verdictOnPage();
    void changedCodesAreNotWhole_data();
    void changedCodesAreNotWhole();
    void endsOfLineAtAnyBit();
    void endsOfLineAsBitByBit_data();
    void endsOfLineAsBitByBit();

private:
    QTemporaryDir m_dir;
};

using Verdict = FaxStripCheck::Verdict;
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(TiffFixture::Page)

void TestFaxStripCheck::verdictOnPage_data()
{
    QTest::addColumn<TiffFixture::Page>("page");
    QTest::addColumn<Verdict>("verdict");
    const TiffFixture::Page fax = TiffFixture::Fax(204, 196);
    TiffFixture::Page strips = fax;
    strips.rowsPerStrip = 64;
    TiffFixture::Page fillBits = fax;
    fillBits.group3Options = 4;
    TiffFixture::Page half = fax;
    half.keptData = 0.5;
    // Cut through the last row's EOL. (Cut after it, a white row's codes
    // missing are filled white by the decoder too: the page decodes whole.)
    TiffFixture::Page lastRow = fax;
    lastRow.cutBytes = 3;
    TiffFixture::Page lastStrip = strips;
    lastStrip.keptData = 0.7;
    TiffFixture::Page twoD = fax;
    twoD.group3Options = 1;
    TiffFixture::Page g4 = fax;
    g4.compression = 4;
    QTest::newRow("whole, one strip") << fax << Verdict::Whole;
    QTest::newRow("whole, strips of 64 rows") << strips << Verdict::Whole;
    QTest::newRow("whole, EOLs byte-aligned") << fillBits << Verdict::Whole;
    QTest::newRow("strip cut in half") << half << Verdict::NotWhole;
    QTest::newRow("cut through the last row") << lastRow << Verdict::NotWhole;
    QTest::newRow("last of many strips cut") << lastStrip << Verdict::NotWhole;
    QTest::newRow("whole, two-dimensional G3") << twoD << Verdict::Whole;
    QTest::newRow("whole, G4") << g4 << Verdict::Whole;
}

void TestFaxStripCheck::verdictOnPage()
{
    QFETCH(TiffFixture::Page, page);
    QFETCH(Verdict, verdict);
    const QString path = m_dir.filePath(QStringLiteral("page.tif"));
    QVERIFY(TiffFixture::Write(path, {page}));
    FaxImageFile file;
    QVERIFY(file.Open(path));
    TIFF* tif = file.SelectPage(0);
    QVERIFY(tif);
    QCOMPARE(FaxStripCheck::Check(tif), verdict);
    // Read by its directories alone, the page gets the same verdict.
    FaxTiffPages stored;
    QCOMPARE(stored.Open(QFile::encodeName(path).toStdString()), FaxTiffPages::Status::Read);
    QCOMPARE(FaxStripCheck::Check(stored, 0), verdict);
    // The check agrees with decoding the page wherever it gives a verdict.
    if (verdict != Verdict::NeedsDecoding)
        QCOMPARE(file.ReadPage(0).IsValid(), verdict == Verdict::Whole);
}

// A page of ink of every kind: rows of many codes, a strip of many
// kilobytes.
TiffFixture::Page InkedPage(int compression, int group3Options)
{
    TiffFixture::Page page = TiffFixture::Fax(204, 196);
    page.height = 2292;
    page.compression = compression;
    page.group3Options = group3Options;
    page.ink = TiffFixture::MixedInk(page.width, page.height);
    return page;
}

// Bytes of a page's codes changed where a cut does not show: the page
// still has its strips, its size and its ends of line, and libtiff decodes
// it with warnings alone (rows padded or cut to the width). It must never
// be called whole.
void TestFaxStripCheck::changedCodesAreNotWhole_data()
{
    QTest::addColumn<TiffFixture::Page>("page");
    QTest::addColumn<int>("at"); // from the strip's start; negative: from its end
    QTest::addColumn<int>("bytes");
    const struct
    {
        const char* name;
        TiffFixture::Page page;
    } codings[] = {
        {"G3", InkedPage(3, 0)}, {"two-dimensional G3", InkedPage(3, 1)}, {"G4", InkedPage(4, 0)}};
    for (const auto& coding : codings)
    {
        QTest::addRow("%s, 64 bytes at the start", coding.name) << coding.page << 0 << 64;
        QTest::addRow("%s, 64 bytes in the middle", coding.name) << coding.page << 1000 << 64;
        QTest::addRow("%s, 64 bytes at the end", coding.name) << coding.page << -64 << 64;
        QTest::addRow("%s, one byte in the middle", coding.name) << coding.page << 1000 << 1;
    }
}

void TestFaxStripCheck::changedCodesAreNotWhole()
{
    QFETCH(TiffFixture::Page, page);
    QFETCH(int, at);
    QFETCH(int, bytes);
    const QString path = m_dir.filePath(QStringLiteral("changed.tif"));
    QVERIFY(TiffFixture::Write(path, {page}));
    {
        FaxImageFile whole;
        QVERIFY(whole.Open(path));
        QCOMPARE(FaxStripCheck::Check(whole.SelectPage(0)), Verdict::Whole);
    }
    QVERIFY(TiffFixture::ChangeStripBytes(path, 0, at, bytes));
    FaxImageFile file;
    QVERIFY(file.Open(path));
    TIFF* tif = file.SelectPage(0);
    QVERIFY(tif);
    QCOMPARE(FaxStripCheck::Check(tif), Verdict::NotWhole);
    FaxTiffPages stored;
    QCOMPARE(stored.Open(QFile::encodeName(path).toStdString()), FaxTiffPages::Status::Read);
    QCOMPARE(FaxStripCheck::Check(stored, 0), Verdict::NotWhole);
}

// An EOL (eleven zeros, then a one) is found wherever it starts in a byte,
// also after zero bits that end the byte before, and zeros split by ones
// are none.
void TestFaxStripCheck::endsOfLineAtAnyBit()
{
    std::vector<qint64> starts;
    // 0xff, then 0x00 0x10: zeros from bit 8 to bit 18, the one at bit 19.
    FaxStripCheck::FindEndsOfLine(QByteArray("\xff\x00\x10", 3), &starts);
    QCOMPARE(starts, std::vector<qint64>({8}));
    // 0x80: its seven low zeros and 0x10's three leading zeros are ten.
    FaxStripCheck::FindEndsOfLine(QByteArray("\x80\x10", 2), &starts);
    QVERIFY(starts.empty());
    // 0x80 0x08: seven and four zeros, an EOL from bit 1.
    FaxStripCheck::FindEndsOfLine(QByteArray("\x80\x08", 2), &starts);
    QCOMPARE(starts, std::vector<qint64>({1}));
}

namespace
{
// Every one bit after eleven zero bits or more, the EOL taken to start
// eleven bits before it: bit by bit, as plainly as it can be said.
std::vector<qint64> EndsOfLineBitByBit(const QByteArray& data)
{
    std::vector<qint64> starts;
    qint64 zeros = 0;
    for (qint64 bit = 0; bit < qint64(data.size()) * 8; ++bit)
    {
        const bool one = (uchar(data[int(bit / 8)]) >> (7 - bit % 8)) & 1;
        if (one && zeros >= 11)
            starts.push_back(bit - 11);
        zeros = one ? 0 : zeros + 1;
    }
    return starts;
}
} // namespace

void TestFaxStripCheck::endsOfLineAsBitByBit_data()
{
    QTest::addColumn<QByteArray>("data");
    // Bytes whose bits are zero with the given odds: sparse ones make runs
    // of zeros of every length, across bytes and eight-byte words.
    QRandomGenerator random(20261215);
    for (const int zeroPercent : {50, 80, 90, 95, 99})
    {
        QByteArray bytes(4099, '\0');
        for (char& byte : bytes)
            for (int bit = 0; bit < 8; ++bit)
                if (int(random.bounded(100)) >= zeroPercent)
                    byte = char(uchar(byte) | (1 << bit));
        QTest::addRow("%d%% zero bits", zeroPercent) << bytes;
    }
    QTest::newRow("zero words between ones") << QByteArray("\x01") + QByteArray(16, '\0') +
                                                    QByteArray("\x80\x00\x10", 3) +
                                                    QByteArray(7, '\0') + QByteArray("\x01", 1);
    QTest::newRow("EOL across a word boundary")
        << QByteArray("\xff\xff\xff\xff\xff\xff\xff\xe0\x01\xff\xff\xff\xff\xff\xff\xff", 16);
    QTest::newRow("shorter than a word") << QByteArray("\x00\x10\x80", 3);
    // A real page's strip: the band's black rows and white ones.
    const QString path = m_dir.filePath(QStringLiteral("strip.tif"));
    QVERIFY(TiffFixture::Write(path, {TiffFixture::Fax(204, 196)}));
    FaxTiffPages stored;
    QByteArray strip;
    QVERIFY(stored.Open(QFile::encodeName(path).toStdString()) == FaxTiffPages::Status::Read &&
            stored.ReadStrip(0, 0, &strip));
    QTest::newRow("a fax page's strip") << strip;
}

// The scan that passes over whole words finds exactly the EOLs a bit by
// bit reading finds.
void TestFaxStripCheck::endsOfLineAsBitByBit()
{
    QFETCH(QByteArray, data);
    std::vector<qint64> starts;
    FaxStripCheck::FindEndsOfLine(data, &starts);
    QCOMPARE(starts, EndsOfLineBitByBit(data));
}

QTEST_GUILESS_MAIN(TestFaxStripCheck)
#include "TestFaxStripCheck.moc"
