#include "CExFun.h"
#include "CRenderlo.h"
#include "CxImageLite.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// pages-with-thumbnail.tif (make_thumbnail_tiff.py): two fax pages with a
// thumbnail of the first between them.
const QString kFixture = QStringLiteral(FAX_TEST_DATA_DIR "/pages-with-thumbnail.tif");

std::string Gbk(const QString& path)
{
    return GbkCodec::PathToGbk(path);
}

// The share of black in the top half of a page: 1 for page 1, 0 for page 2.
double TopHalfBlack(const QImage& page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    qint64 black = 0;
    for (int y = 0; y < grey.height() / 2; ++y)
        for (int x = 0; x < grey.width(); ++x)
            black += qGray(grey.pixel(x, y)) < 128 ? 1 : 0;
    return double(black) / (grey.width() * (grey.height() / 2));
}
} // namespace

// Thumbnails are no pages: the page view, the editor, the converter and the
// page counts all see the file's two pages.
class TestTiffThumbnails : public QObject
{
    Q_OBJECT
private slots:
    void everyReaderCountsTwoPages_data();
    void everyReaderCountsTwoPages();
    void pagesAreTheFullOnesInOrder();
    void convertedFileHoldsOnlyThePages();
};

void TestTiffThumbnails::everyReaderCountsTwoPages_data()
{
    QTest::addColumn<int>("pages");
    int frames = 0, type = 0;
    CxImageLite::LoadFrames(kFixture, &frames, &type);
    FaxImageFile file;
    QVERIFY(file.Open(kFixture));
    QTest::newRow("page view and converter") << file.PageCount();
    QTest::newRow("editor") << frames;
    QTest::newRow("converter's page count") << CRenderlo().GetTiffPageCount(Gbk(kFixture).c_str());
    QTest::newRow("fax list's page count") << CExFun::CountTiffPages(Gbk(kFixture));
}

void TestTiffThumbnails::everyReaderCountsTwoPages()
{
    QFETCH(int, pages);
    QCOMPARE(pages, 2);
}

void TestTiffThumbnails::pagesAreTheFullOnesInOrder()
{
    FaxImageFile file;
    QVERIFY(file.Open(kFixture));
    QCOMPARE(file.SkippedSubfiles(), 1);
    const FaxImagePage first = file.ReadPage(0);
    const FaxImagePage second = file.ReadPage(1);
    QVERIFY(first.IsValid() && second.IsValid());
    QCOMPARE(first.image.width(), 1728);
    QCOMPARE(second.image.width(), 1728);
    QVERIFY(TopHalfBlack(first.image) > 0.99);
    QVERIFY(TopHalfBlack(second.image) < 0.01);
}

void TestTiffThumbnails::convertedFileHoldsOnlyThePages()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.tif"));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    // A fax file with a thumbnail is not sent as it is: the thumbnail would go along.
    QVERIFY(!renderlo.IsFaxFileAsIs(Gbk(kFixture).c_str()));
    QCOMPARE(renderlo.ConvertDoc(Gbk(kFixture).c_str(), Gbk(target).c_str()), 0);
    FaxImageFile out;
    QVERIFY(out.Open(target));
    QCOMPARE(out.PageCount(), 2);
    QCOMPARE(out.SkippedSubfiles(), 0);
    QVERIFY(TopHalfBlack(out.ReadPage(1).image) < 0.01);
}

QTEST_GUILESS_MAIN(TestTiffThumbnails)
#include "TestTiffThumbnails.moc"
