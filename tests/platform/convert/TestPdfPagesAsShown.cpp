#include "CRenderlo.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"

#include <QFile>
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

// A one-page PDF of the page dictionary's entries and the content stream;
// entries of the page tree's root, which the page inherits, in the
// parentheses "inherited ( ... )" of page.
bool WritePdf(const QString& path, QByteArray page, const QByteArray& content)
{
    QByteArray inherited;
    const int from = page.indexOf("inherited (");
    if (from >= 0)
    {
        const int to = page.indexOf(')', from);
        inherited = page.mid(from + 11, to - from - 11);
        page.remove(from, to - from + 1);
    }
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + inherited + " >>",
        "<< /Type /Page /Parent 2 0 R " + page + " /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "\nendstream",
        // What "5 0 R" in the page refers to: a turn kept apart.
        "270",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    int number = 0;
    for (const QByteArray& body : objects)
    {
        offsets << out.size();
        out += QByteArray::number(++number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(number + 1) + "\n0000000000 65535 f \n";
    for (const int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(number + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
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

    void inkWhereTheViewerShowsItOffTheOrigin_data();
    void inkWhereTheViewerShowsItOffTheOrigin();

private:
    QString Printed(const QString& pdf, bool keep);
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

// The ink cells of the single fax page the PDF prints as; empty on failure.
QString TestPdfPagesAsShown::Printed(const QString& pdf, bool keep)
{
    const QString target = m_work.filePath(QStringLiteral("out.tif"));
    RenderloOptions options;
    options.keepGhostscripts = keep;
    CRenderlo renderlo;
    FaxImageFile fax;
    if (renderlo.InitAgent("eFax", options) != 0 ||
        renderlo.ConvertDoc(GbkCodec::PathToGbk(pdf).c_str(),
                            GbkCodec::PathToGbk(target).c_str()) != 0 ||
        !fax.Open(target) || fax.PageCount() != 1)
        return QString();
    return InkCells(fax.ReadPage(0).image);
}

void TestPdfPagesAsShown::inkWhereTheViewerShowsIt()
{
    QFETCH(QString, name);
    QFETCH(bool, keep);
    const QString pdf = QStringLiteral(FAX_TEST_DATA_DIR "/") + name;
    const QImage shown = ShownByViewer(pdf, m_work.path());
    QVERIFY(!shown.isNull());
    QCOMPARE(Printed(pdf, keep), InkCells(shown));
}

// Pages turned 270 whose MediaBox starts up and right of the origin, the
// turn and the box given in the ways PDF writers give them, each with a box
// in one corner and a bar along one side drawn: the fax shows them as the
// viewer does.
void TestPdfPagesAsShown::inkWhereTheViewerShowsItOffTheOrigin_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keep");
    const QByteArray portrait = "/MediaBox [100 200 695 1042]";
    const QByteArray landscape = "/MediaBox [100 200 942 795]";
    // A box near the drawn lower left, a bar along the drawn top.
    const QByteArray portraitInk = "120 220 120 120 re f 100 1000 595 42 re f";
    const QByteArray landscapeInk = "120 220 120 120 re f 100 753 842 42 re f";
    const std::tuple<const char*, QByteArray, QByteArray> pages[] = {
        {"portrait turned 270", portrait + " /Rotate 270", portraitInk},
        {"landscape turned 270", landscape + " /Rotate 270", landscapeInk},
        {"turned 270 by its page tree", portrait + " inherited (/Rotate 270)", portraitInk},
        {"box and turn from the page tree", "inherited (" + portrait + " /Rotate 270)",
         portraitInk},
        {"turned 270 by a reference", portrait + " /Rotate 5 0 R", portraitInk},
        {"turned -90", portrait + " /Rotate -90", portraitInk},
        {"turned 270, corners given upper right first", "/MediaBox [695 1042 100 200] /Rotate 270",
         portraitInk},
    };

    for (const auto& [row, page, content] : pages)
    {
        QTest::addRow("%s, kept Ghostscript", row) << page << content << true;
        QTest::addRow("%s, Ghostscript of its own", row) << page << content << false;
    }
}

void TestPdfPagesAsShown::inkWhereTheViewerShowsItOffTheOrigin()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, content);
    QFETCH(bool, keep);
    const QString pdf = m_work.filePath(QStringLiteral("page.pdf"));
    QVERIFY(WritePdf(pdf, page, content));
    const QImage shown = ShownByViewer(pdf, m_work.path());
    QVERIFY(!shown.isNull());
    QCOMPARE(Printed(pdf, keep), InkCells(shown));
}

QTEST_GUILESS_MAIN(TestPdfPagesAsShown)
#include "TestPdfPagesAsShown.moc"
