#include "PdfRangePlan.h"

#include <QtTest>

// How many Ghostscripts a PDF is split between: a range a kept Ghostscript
// waits for costs no start, and one that starts a Ghostscript cold must
// carry enough pages to be worth it.
class TestPdfRangePlan : public QObject
{
    Q_OBJECT
private slots:
    void ranges_data();
    void ranges();
    void onlyLargePdfsAreCounted_data();
    void onlyLargePdfsAreCounted();
};

namespace
{
constexpr qint64 kKiB = 1024;
constexpr qint64 kScanPage = 100 * kKiB; // a scanned page
constexpr qint64 kTextPage = 4 * kKiB;
} // namespace

void TestPdfRangePlan::ranges_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("ranges");
    // Cold: only the Ghostscript that counted the pages waits.
    QTest::newRow("16 scans, cold: the counter and one more, 8 pages each")
        << 16 << 16 * kScanPage << 8 << 1 << 2;
    QTest::newRow("16 scans, none kept: two starts of 8 pages each")
        << 16 << 16 * kScanPage << 8 << 0 << 2;
    QTest::newRow("6 scans, cold: one Ghostscript does them all")
        << 6 << 6 * kScanPage << 3 << 1 << 1;
    QTest::newRow("6 scans, none kept: still one") << 6 << 6 * kScanPage << 3 << 0 << 1;
    QTest::newRow("64 scans, cold: every core, 8 pages a range")
        << 64 << 64 * kScanPage << 8 << 1 << 8;
    QTest::newRow("40 scans, cold: 5 ranges worth a start") << 40 << 40 * kScanPage << 8 << 1 << 5;
    // Warm: kept Ghostscripts wait, ranges of two scanned pages pay.
    QTest::newRow("16 scans, 8 kept: ranges of two") << 16 << 16 * kScanPage << 8 << 8 << 8;
    QTest::newRow("6 scans, 3 kept: ranges of two") << 6 << 6 * kScanPage << 3 << 3 << 3;
    QTest::newRow("16 scans, 3 kept: those 3, no start") << 16 << 16 * kScanPage << 8 << 3 << 3;
    QTest::newRow("5 scans, 8 kept: ranges of two at least") << 5 << 5 * kScanPage << 8 << 8 << 2;
    // Text pages take little each: only very long documents are split.
    QTest::newRow("100 text pages, 8 kept: ranges of 32") << 100 << 100 * kTextPage << 8 << 8 << 3;
    QTest::newRow("100 text pages, cold: one") << 100 << 100 * kTextPage << 8 << 1 << 1;
    QTest::newRow("600 text pages, cold: two long ranges") << 600 << 600 * kTextPage << 8 << 1 << 2;
    QTest::newRow("one job: never split") << 64 << 64 * kScanPage << 1 << 8 << 1;
    QTest::newRow("one page") << 1 << kScanPage * 4 << 8 << 8 << 1;
    QTest::newRow("no page counted") << 0 << 16 * kScanPage << 8 << 8 << 1;
}

void TestPdfRangePlan::ranges()
{
    QFETCH(int, pages);
    QFETCH(qint64, bytes);
    QFETCH(int, jobs);
    QFETCH(int, waiting);
    QFETCH(int, ranges);
    QCOMPARE(PdfRangePlan::Ranges(pages, bytes, jobs, size_t(waiting)), ranges);
}

void TestPdfRangePlan::onlyLargePdfsAreCounted_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("counted");
    QTest::newRow("small") << 100 * kKiB << 8 << false;
    QTest::newRow("large") << 300 * kKiB << 8 << true;
    QTest::newRow("large, one job") << 300 * kKiB << 1 << false;
}

void TestPdfRangePlan::onlyLargePdfsAreCounted()
{
    QFETCH(qint64, bytes);
    QFETCH(int, jobs);
    QFETCH(bool, counted);
    QCOMPARE(PdfRangePlan::WorthCounting(bytes, jobs), counted);
}

QTEST_GUILESS_MAIN(TestPdfRangePlan)
#include "TestPdfRangePlan.moc"
