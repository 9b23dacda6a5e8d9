// Every program shows the same pages and refuses the same: the fax client's
// page view, the image editor and the converter that --send and the compose
// window hand attachments to all take a page exactly where the one home of
// the page bounds (FaxPageBounds) says a page of its size is read, so that
// no page is sent that no viewer shows, nor shown and then refused.

#include "CPictavoView.h"
#include "CRenderlo.h"
#include "CdlgImgwidget.h"
#include "FaxImageFile.h"
#include "FaxPageBounds.h"
#include "GbkCodec.h"
#include "MessageBoxRecorder.h"
#include "TiffFixture.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(TiffFixture::Page)
Q_DECLARE_METATYPE(TiffFixture::Samples)

class TestPageReadersAgree : public QObject
{
    Q_OBJECT
private slots:
    void sizes_data();
    void sizes();
};

void TestPageReadersAgree::sizes_data()
{
    QTest::addColumn<TiffFixture::Page>("page");       // written through the fixture
    QTest::addColumn<TiffFixture::Samples>("samples"); // else, when its width is above 0
    QTest::addColumn<bool>("inRows");                  // its layout is read a strip at a time
    QTest::addColumn<bool>("shown");                   // what the page bounds say of it
    const auto bilevel = [](int width, int height, int dpi)
    {
        TiffFixture::Page page{width, height, dpi, dpi};
        page.compression = 4;
        return page;
    };
    const TiffFixture::Samples none{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("a fax page") << bilevel(1728, 2292, 196) << none << true << true;
    QTest::newRow("A4 scanned at 600 dpi") << bilevel(4958, 7017, 600) << none << true << true;
    QTest::newRow("A3 scanned at 1200 dpi") << bilevel(14031, 19843, 1200) << none << true << true;
    QTest::newRow("five metres of fax roll") << bilevel(1728, 40000, 196) << none << true << true;
    QTest::newRow("25000 x 25000 dots: more than is ever read")
        << bilevel(25000, 25000, 600) << none << true << false;
    QTest::newRow("70000 dots wide: wider than is ever read")
        << bilevel(70000, 100, 600) << none << true << false;
    TiffFixture::Page poster = TiffFixture::Picture(TiffFixture::Colour, 5, 6000, 5000);
    poster.rowsPerStrip = 16;
    QTest::newRow("a colour poster of 30 million pixels") << poster << none << true << true;
    TiffFixture::Samples planar;
    planar.planar = 2;
    planar.width = 6000;
    planar.height = 5000;
    QTest::newRow("the poster with its colours in planes apart")
        << TiffFixture::Page() << planar << false << true;
    TiffFixture::Samples largePlanar = planar;
    largePlanar.width = 7000;
    largePlanar.height = 6100;
    QTest::newRow("planes apart, beyond what is decoded whole")
        << TiffFixture::Page() << largePlanar << false << false;
}

void TestPageReadersAgree::sizes()
{
    QFETCH(TiffFixture::Page, page);
    QFETCH(TiffFixture::Samples, samples);
    QFETCH(bool, inRows);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.tif"));
    if (samples.width > 0)
        QVERIFY(TiffFixture::WriteSamples(path, samples));
    else
        QVERIFY(TiffFixture::Write(path, {page}));
    FaxImageFile file;
    QVERIFY(file.Open(path));
    const FaxPageInfo info = file.PageInfo(0);
    const bool read = FaxPageBounds::Reads(info.width, info.height, info.bilevel, inRows);
    QCOMPARE(read, shown);

    CdlgImgwidget view;
    view.ShowImage(path);
    QCOMPARE(view.IsLoaded(), read);

    MessageBoxRecorder boxes;
    CPictavoView editor;
    QCOMPARE(editor.OpenImageFile(path) && !editor.HasUnreadablePage(), read);

    // What --send and the compose window do with an attachment: checked,
    // then converted.
    CRenderlo converter;
    QCOMPARE(converter.InitAgent("eFax"), 0);
    QString refusal;
    const int counted = converter.InspectDoc(path, &refusal);
    const QString target = dir.filePath(QStringLiteral("fax.tif"));
    const int converted = converter.ConvertDoc(GbkCodec::PathToGbk(path).c_str(),
                                               GbkCodec::PathToGbk(target).c_str());
    QCOMPARE(converted == 0, read);
    if (read)
        QCOMPARE(FaxImageFile::CountPages(target), counted);
    else
        QVERIFY(GbkCodec::ToUnicode(converter.TakeFailureDetail())
                    .contains(QStringLiteral("超出了能")));
}

QTEST_MAIN(TestPageReadersAgree)
#include "TestPageReadersAgree.moc"
