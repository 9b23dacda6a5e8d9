/*
 * Exercises CRenderlo against the real conversion tools and checks both its return codes and the
 * files it leaves behind. Before each test function, init gives a fresh temporary folder, and
 * every path goes through GbkCodec so CRenderlo receives GBK bytes. Conversions call InitAgent,
 * then ConvertDoc, then optionally CleanAgent. TiffMerge and GetTiffPageCount are called on
 * objects that were never initialised. Results are read back with the ConversionFixtures helpers,
 * and Leftovers checks that only the expected files remain in the folder.
 */
#include "CRenderlo.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace ConversionFixtures;

// The converter on real tools: Ghostscript, LibreOffice and libtiff.
class TestRenderlo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void convertsToFaxPages_data();
    void convertsToFaxPages();
    void refusesBadDocuments_data();
    void refusesBadDocuments();
    void keepsOldTargetOnFailure();
    void stopsToolsAtTheTimeLimit();
    void missingTools();
    void convertBeforeInit();
    void awkwardTargetNames();
    void merges_data();
    void merges();
    void mergeFailures_data();
    void mergeFailures();
    void pageCounts();

private:
    // The returned std::string is a temporary; callers pass its c_str() inside the same full
    // expression, so the bytes stay alive until CRenderlo returns.
    std::string Gbk(const QString& path) const { return GbkCodec::PathToGbk(path); }
    // Each merge runs on its own CRenderlo without InitAgent. All three names are relative to the
    // test folder, so "no/such/out.tif" points into a folder that does not exist.
    int Merge(const QString& first, const QString& second, const QString& output)
    {
        CRenderlo renderlo;
        return renderlo.TiffMerge(Gbk(m_work + first).c_str(), Gbk(m_work + second).c_str(),
                                  Gbk(m_work + output).c_str());
    }
    // Takes full paths, unlike Merge, because some sources such as ExampleXls() lie outside the
    // test folder.
    int Convert(CRenderlo& renderlo, const QString& source, const QString& target)
    {
        return renderlo.ConvertDoc(Gbk(source).c_str(), Gbk(target).c_str());
    }

    // Held by pointer so init can replace it: assigning a new directory destroys the old one,
    // which removes the files left by the previous test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_work;
};

void TestRenderlo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The trailing slash lets tests build paths by plain concatenation, e.g. m_work + "out.tif".
    m_work = m_dir->path() + '/';
}

// Each row names the source kind and the page count the fax output must have.
void TestRenderlo::convertsToFaxPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pages");
    QTest::newRow("PDF of three pages") << "pdf" << 3;
    QTest::newRow("PNG photo") << "png" << 1;
    QTest::newRow("JPEG photo") << "jpg" << 1;
    QTest::newRow("fax TIFF of two pages") << "tif" << 2;
    QTest::newRow("colour TIFF") << "colour.tif" << 1;
    QTest::newRow("text document") << "txt" << 1;
    QTest::newRow("spreadsheet example.xls") << "xls" << 1;
}

void TestRenderlo::convertsToFaxPages()
{
    QFETCH(QString, kind);
    QFETCH(int, pages);
    // The kind becomes the extension, so "colour.tif" gives document.colour.tif. The spreadsheet
    // row replaces the path with the shared example file.
    QString source = m_work + "document." + kind;
    if (kind == "pdf")
        QVERIFY(MakePdf(source, pages));
    else if (kind == "png" || kind == "jpg")
        QVERIFY(MakePhoto(source, 1200, 900));
    else if (kind == "tif")
        QVERIFY(MakeFaxTiff(source, pages, 500));
    else if (kind == "colour.tif")
        QVERIFY(MakeColourTiff(source, 640, 480));
    else if (kind == "txt")
        QVERIFY(MakeText(source, "Fax test\n传真测试\nThird line\n"));
    else if (kind == "xls")
        source = ExampleXls();

    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    const QString target = m_work + "out.tif";
    // A zero return means success, and the output must then pass the fax-format checks below.
    QCOMPARE(Convert(renderlo, source, target), 0);
    renderlo.CleanAgent();

    const std::vector<PageInfo> info = ReadPages(target);
    QString why;
    // IsFaxDocument fills why with the reason, which QVERIFY2 prints when the check fails.
    QVERIFY2(IsFaxDocument(info, &why), qPrintable(why));
    QCOMPARE(int(info.size()), pages);
    // Readable like any other file the user saves, not only by its owner.
    QVERIFY(QFileInfo(target).permission(QFile::ReadGroup | QFile::ReadOther));
    if (kind == "png" || kind == "jpg")
    {
        // 1200 x 900 square pixels over 1728 dots: 1296 dots down at 204 dpi,
        // 1245 rows at 196 dpi.
        QCOMPARE(info[0].rows, 1245);
    }
    if (kind == "tif")
    {
        // Pages already in the fax format keep their exact data.
        QCOMPARE(RawStrips(target), RawStrips(source));
    }
    // Nothing but the source and the target may remain, so any scratch file left by the tools
    // fails the test.
    QCOMPARE(Leftovers(m_work, {QFileInfo(source).fileName(), "out.tif"}), QStringList());
}

// Each row pairs a file name with the error code ConvertDoc must return for it.
void TestRenderlo::refusesBadDocuments_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("corrupt PDF") << "broken.pdf" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("encrypted PDF") << "locked.pdf" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("empty file") << "empty.pdf" << int(RENDERLO_EMPTY_FILE);
    QTest::newRow("unknown type") << "notes.xyz" << int(RENDERLO_UNSUPPORTED);
    QTest::newRow("picture that is not one") << "fake.png" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("TIFF that is not one") << "fake.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("missing document") << "gone.pdf" << int(RENDERLO_OPEN_ERROR);
}

void TestRenderlo::refusesBadDocuments()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    const QString source = m_work + name;
    // Content depends on the row: gone.pdf is never written, while notes.xyz, fake.png and
    // fake.tif all get plain text under their extensions.
    if (name == "broken.pdf")
        QVERIFY(MakeCorruptPdf(source));
    else if (name == "locked.pdf")
        QVERIFY(MakeEncryptedPdf(source));
    else if (name == "empty.pdf")
        QVERIFY(MakeText(source, QByteArray()));
    else if (name != "gone.pdf")
        QVERIFY(MakeText(source, "just some words, no document format"));

    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, source, m_work + "out.tif"), code);
    // A failed conversion must not create the target at all.
    QVERIFY(!QFile::exists(m_work + "out.tif"));
    QCOMPARE(Leftovers(m_work, {name}), QStringList());
}

// A target that already exists must keep its exact bytes when later conversions into it fail.
void TestRenderlo::keepsOldTargetOnFailure()
{
    QVERIFY(MakeFaxTiff(m_work + "out.tif", 2, 300));
    QFile old(m_work + "out.tif");
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    QVERIFY(MakeCorruptPdf(m_work + "broken.pdf"));
    QVERIFY(MakeText(m_work + "fake.png", "not a picture"));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, m_work + "broken.pdf", m_work + "out.tif"),
             int(RENDERLO_OPEN_ERROR));
    QCOMPARE(Convert(renderlo, m_work + "fake.png", m_work + "out.tif"), int(RENDERLO_OPEN_ERROR));
    QFile after(m_work + "out.tif");
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestRenderlo::stopsToolsAtTheTimeLimit()
{
    // A Ghostscript that hangs, and a LibreOffice that hangs in a helper it
    // started itself: both must be stopped, helpers included.
    QVERIFY(MakeScript(m_work + "gs", "sleep 30\n"));
    // The soffice script starts a sleep in the background, writes that process id to helper.pid
    // next to itself, then waits. Stopping only the script would therefore leave the sleep
    // running.
    QVERIFY(MakeScript(m_work + "soffice",
                       "sleep 30 &\necho $! > \"$(dirname \"$0\")/helper.pid\"\nwait\n"));
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    QVERIFY(MakeText(m_work + "doc.txt", "hello"));

    RenderloOptions options;
    options.ghostscript = (m_work + "gs").toStdString();
    options.office = (m_work + "soffice").toStdString();
    // Each script would sleep 30 s, but with a 300 ms limit both conversions should end well
    // inside the 5000 ms checked below.
    options.timeoutMs = 300;
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), int(RENDERLO_TIMEOUT));
    QCOMPARE(Convert(renderlo, m_work + "doc.txt", m_work + "out.tif"), int(RENDERLO_TIMEOUT));
    QVERIFY2(clock.elapsed() < 5000, "the time limit was not kept");
    QVERIFY(!QFile::exists(m_work + "out.tif"));

    QFile pidFile(m_work + "helper.pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    // The id read from helper.pid must be positive. kill with signal 0 sends nothing and succeeds
    // only while such a process exists, so the retry waits up to 2000 ms for it to disappear.
    const pid_t helper = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(helper > 0);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(helper, 0) != 0, 2000);
    QCOMPARE(Leftovers(m_work, {"gs", "soffice", "helper.pid", "doc.pdf", "doc.txt"}),
             QStringList());
}

void TestRenderlo::missingTools()
{
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    // A missing Ghostscript makes InitAgent return RENDERLO_NO_PRINTER and leaves the object
    // unready, so ConvertDoc then answers RENDERLO_NOT_READY.
    RenderloOptions noGhostscript;
    noGhostscript.ghostscript = (m_work + "no-such-gs").toStdString();
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", noGhostscript), int(RENDERLO_NO_PRINTER));
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), int(RENDERLO_NOT_READY));

    // Without LibreOffice only office documents fail; PDFs still print.
    RenderloOptions noOffice;
    // Calling InitAgent again on the same object succeeds when only the office path is bad; the
    // failure shows only when a spreadsheet is converted.
    noOffice.office = "no-such-office-suite";
    QCOMPARE(renderlo.InitAgent("eFax", noOffice), 0);
    QCOMPARE(Convert(renderlo, ExampleXls(), m_work + "out.tif"), int(RENDERLO_NO_OFFICE));
    QVERIFY(!QFile::exists(m_work + "out.tif"));
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), 0);
    // The one-page PDF gives a one-page TIFF.
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "out.tif").c_str()), 1);
}

void TestRenderlo::convertBeforeInit()
{
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    CRenderlo renderlo;
    // ConvertDoc must return RENDERLO_NOT_READY both before InitAgent and after CleanAgent.
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), int(RENDERLO_NOT_READY));
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    renderlo.CleanAgent();
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), int(RENDERLO_NOT_READY));
}

void TestRenderlo::awkwardTargetNames()
{
    // Chinese names arrive as GBK bytes; '%d' must not become a page number
    // and a leading '-' must not become an option.
    QVERIFY(MakePdf(m_work + "-报告 %d.pdf", 2));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    // The target name also carries '%d' and a bare '%', and the file must be produced under
    // exactly that name.
    const QString target = m_work + "传真 %d 100%.tif";
    QCOMPARE(Convert(renderlo, m_work + "-报告 %d.pdf", target), 0);
    // Two PDF pages give two TIFF pages, counted both by reading the file and through
    // GetTiffPageCount.
    QCOMPARE(ReadPages(target).size(), size_t(2));
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(target).c_str()), 2);
}

void TestRenderlo::merges_data()
{
    // Fax files keep their compressed pages byte for byte, whatever their byte
    // order; pages that are not bilevel are redrawn as fax pages.
    QTest::addColumn<QString>("first");
    // Expected heights follow the files built in merges(). "two" has pages of 100 and 101 rows and
    // "three" has pages of 200 to 202 rows. The 320 x 240 colour picture has the same 4:3 shape as
    // the 1200 x 900 photo, so it also becomes 1245 rows.
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("rawKept");
    QTest::newRow("two fax files") << "two"
                                   << "three"
                                   << "100,101,200,201,202" << true;
    QTest::newRow("big-endian file first") << "bigendian"
                                           << "three"
                                           << "100,101,200,201,202" << true;
    QTest::newRow("big-endian file second") << "three"
                                            << "bigendian"
                                            << "200,201,202,100,101" << true;
    QTest::newRow("colour page first") << "colour"
                                       << "three"
                                       << "1245,200,201,202" << false;
    QTest::newRow("colour page second") << "two"
                                        << "colour"
                                        << "100,101,1245" << false;
    // The looped copy must still yield its two pages only once, but its strips are not compared,
    // so rawKept is false.
    QTest::newRow("looped directory chain first") << "looped"
                                                  << "three"
                                                  << "100,101,200,201,202" << false;
}

void TestRenderlo::merges()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, rows);
    QFETCH(bool, rawKept);
    // All five inputs are built for every row, whichever two of them the row merges.
    QVERIFY(MakeFaxTiff(m_work + "two", 2, 100));
    QVERIFY(MakeFaxTiff(m_work + "three", 3, 200));
    QVERIFY(MakeBigEndianCopy(m_work + "two", m_work + "bigendian"));
    QVERIFY(MakeColourTiff(m_work + "colour", 320, 240));
    QVERIFY(MakeLoopedCopy(m_work + "two", m_work + "looped"));

    QCOMPARE(Merge(first, second, "out.tif"), 0);
    const std::vector<PageInfo> pages = ReadPages(m_work + "out.tif");
    QString why;
    QVERIFY2(IsFaxDocument(pages, &why), qPrintable(why));
    QStringList heights;
    for (const PageInfo& p : pages)
        heights << QString::number(p.rows);
    QCOMPARE(heights.join(','), rows);
    // The raw strips of the output must equal those of the first file followed by those of the
    // second.
    if (rawKept)
        QCOMPARE(RawStrips(m_work + "out.tif"),
                 RawStrips(m_work + first) + RawStrips(m_work + second));
}

void TestRenderlo::mergeFailures_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("code");
    // Every row expects an error code. Only the last row fails on the output side, because its
    // folder does not exist.
    QTest::newRow("first not a TIFF") << "junk.tif"
                                      << "b.tif"
                                      << "out.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("first missing") << "gone.tif"
                                   << "b.tif"
                                   << "out.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("second missing") << "a.tif"
                                    << "gone.tif"
                                    << "out.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("second not a TIFF") << "a.tif"
                                       << "junk.tif"
                                       << "out.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("output folder missing") << "a.tif"
                                           << "b.tif"
                                           << "no/such/out.tif" << int(RENDERLO_WRITE_ERROR);
}

void TestRenderlo::mergeFailures()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, output);
    QFETCH(int, code);
    QVERIFY(MakeFaxTiff(m_work + "a.tif", 1, 100));
    QVERIFY(MakeFaxTiff(m_work + "b.tif", 1, 200));
    QVERIFY(MakeText(m_work + "junk.tif", "II*\0 broken"));
    QCOMPARE(Merge(first, second, output), code);
    // Whatever fails, no partial output or scratch file may stay behind.
    QCOMPARE(Leftovers(m_work, {"a.tif", "b.tif", "junk.tif"}), QStringList());
}

void TestRenderlo::pageCounts()
{
    QVERIFY(MakeFaxTiff(m_work + "five.tif", 5, 50));
    QVERIFY(MakeText(m_work + "junk.tif", "not a tiff at all"));
    CRenderlo renderlo;
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "five.tif").c_str()), 5);
    // Non-TIFF content, a missing file and an empty path all count as zero pages rather than
    // giving an error code.
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "junk.tif").c_str()), 0);
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "gone.tif").c_str()), 0);
    QCOMPARE(renderlo.GetTiffPageCount(""), 0);
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRenderlo)
#include "TestRenderlo.moc"
