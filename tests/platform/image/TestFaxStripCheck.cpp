#include "FaxImageFile.h"
#include "FaxStripCheck.h"
#include "FaxTiffPages.h"
#include "TiffFixture.h"

#include <QFile>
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
    void endsOfLineAtAnyBit();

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
    QTest::newRow("two-dimensional G3") << twoD << Verdict::NeedsDecoding;
    QTest::newRow("G4") << g4 << Verdict::NeedsDecoding;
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

QTEST_GUILESS_MAIN(TestFaxStripCheck)
#include "TestFaxStripCheck.moc"
