#include "CRenderlo.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

namespace
{
constexpr int kGrid = 4;

// Which cells of a 4 x 4 grid over the page hold ink, row by row ("X" ink,
// "." none): coarse enough that a fitted margin does not matter, fine
// enough that a page turned, cut or misplaced shows.
QString InkCells(const QImage& page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QString cells;
    for (int gy = 0; gy < kGrid; ++gy)
        for (int gx = 0; gx < kGrid; ++gx)
        {
            qint64 ink = 0, all = 0;
            for (int y = gy * grey.height() / kGrid; y < (gy + 1) * grey.height() / kGrid; ++y)
            {
                const uchar* row = grey.constScanLine(y);
                for (int x = gx * grey.width() / kGrid; x < (gx + 1) * grey.width() / kGrid; ++x)
                {
                    ++all;
                    ink += row[x] < 128 ? 1 : 0;
                }
            }
            cells += ink * 50 > all ? QLatin1Char('X') : QLatin1Char('.');
        }
    return cells;
}

// The page as a viewer shows it (poppler, its CropBox), turned a quarter
// counter-clockwise when it is landscape, as it is printed on a portrait page.
QImage ShownByViewer(const QString& pdf, const QString& work)
{
    const QString out = work + QStringLiteral("/viewer");
    if (QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-cropbox"), QStringLiteral("-r"), QStringLiteral("30"),
                           QStringLiteral("-gray"), QStringLiteral("-singlefile"), pdf, out}) != 0)
        return QImage();
    QImage shown(out + QStringLiteral(".pgm"));
    if (shown.width() > shown.height())
        shown = shown.transformed(QTransform().rotate(-90));
    return shown;
}
} // namespace

// PDF pages on the fax page as a viewer shows them: the CropBox, turned by
// /Rotate, landscape turned to fit, wherever the MediaBox lies. Pages from
// data/make_rotated_pdfs.py, each with a box at the shown top left, printed
// by the kept Ghostscript and by one of its own (page ranges, PostScript
// and the kept one's failures take that way).
class TestPdfPagesAsShown : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void inkWhereTheViewerShowsIt_data();
    void inkWhereTheViewerShowsIt();

private:
    QTemporaryDir m_work;
};

void TestPdfPagesAsShown::initTestCase()
{
    QVERIFY(m_work.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("poppler-utils is not installed");
}

void TestPdfPagesAsShown::inkWhereTheViewerShowsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keep");
    const std::pair<const char*, const char*> pages[] = {
        {"landscape", "landscape.pdf"},
        {"portrait turned 90", "rotated-90.pdf"},
        {"portrait turned 180", "rotated-180.pdf"},
        {"portrait turned 270", "rotated-270.pdf"},
        {"landscape turned 90", "landscape-rotated-90.pdf"},
        {"negative origin", "negative-origin.pdf"},
        {"turned 90, negative origin", "rotated-90-negative-origin.pdf"},
        {"turned 180, negative origin", "rotated-180-negative-origin.pdf"},
        {"turned 270, negative origin", "rotated-270-negative-origin.pdf"},
        {"turned 270, below the origin", "rotated-270-below-origin.pdf"},
        {"turned 90, left of the origin", "rotated-90-left-of-origin.pdf"},
        {"cropped", "cropped.pdf"},
        {"cropped, turned 270, negative origin", "cropped-rotated-270-negative-origin.pdf"},
    };
    for (const auto& [row, file] : pages)
    {
        QTest::addRow("%s, kept Ghostscript", row) << file << true;
        QTest::addRow("%s, Ghostscript of its own", row) << file << false;
    }
}

void TestPdfPagesAsShown::inkWhereTheViewerShowsIt()
{
    QFETCH(QString, name);
    QFETCH(bool, keep);
    const QString pdf = QStringLiteral(FAX_TEST_DATA_DIR "/") + name;
    const QImage shown = ShownByViewer(pdf, m_work.path());
    QVERIFY(!shown.isNull());
    const QString target = m_work.filePath(QStringLiteral("out.tif"));
    RenderloOptions options;
    options.keepGhostscripts = keep;
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    QCOMPARE(
        renderlo.ConvertDoc(GbkCodec::PathToGbk(pdf).c_str(), GbkCodec::PathToGbk(target).c_str()),
        0);
    FaxImageFile fax;
    QVERIFY(fax.Open(target));
    QCOMPARE(fax.PageCount(), 1);
    QCOMPARE(InkCells(fax.ReadPage(0).image), InkCells(shown));
}

QTEST_GUILESS_MAIN(TestPdfPagesAsShown)
#include "TestPdfPagesAsShown.moc"
