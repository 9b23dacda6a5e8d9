#include "CRenderlo.h"
#include "CjkFont.h"
#include "ConversionFixtures.h"
#include "CxImageLite.h"
#include "FaxStripCheck.h"
#include "FaxTiff.h"
#include "GbkCodec.h"
#include "OfficeServer.h"
#include "ProgramRunner.h"
#include "TiffFixture.h"
#include "WholeFaxMark.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <tiffio.h>
#include <unistd.h>

using namespace ConversionFixtures;

namespace
{
// A TIFF cut short as its content says: "cut strip" (fax pages, the second
// page's strip ends early), "cut last row" (the second page's strip cut
// through its last row, which a merge checks without decoding the page),
// "cut file" (a fax file ending inside its second page) or "cut colour" (a
// colour page whose strip ends early).
bool MakeCutTiff(const QString& path, const QString& content)
{
    TiffFixture::Page fax = TiffFixture::Fax(204, 196);
    if (content == "cut colour")
    {
        TiffFixture::Page colour = TiffFixture::Picture(TiffFixture::Colour, 5);
        colour.keptData = 0.4;
        return TiffFixture::Write(path, {fax, colour});
    }
    TiffFixture::Page cut = fax;
    if (content == "cut strip")
        cut.keptData = 0.5;
    if (content == "cut last row")
        cut.cutBytes = 3;
    if (!TiffFixture::Write(path, {fax, cut}))
        return false;
    QFile file(path);
    return content != "cut file" || file.resize(file.size() * 3 / 4);
}

// Random bytes, the same in every run: a file of no format at all.
QByteArray RandomBytes()
{
    QRandomGenerator random(65);
    QByteArray bytes(4096, '\0');
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// Each document line of kTextCharacters printed once for the whole table,
// with the warnings of its conversion.
struct PrintedCharacters
{
    QImage page;
    QStringList warnings;
    QString error;
};

QStringList* g_warnings = nullptr;

void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && g_warnings)
        g_warnings->append(message);
}

const PrintedCharacters& PrintTextCharacters()
{
    static const PrintedCharacters printed = []
    {
        PrintedCharacters result;
        QTemporaryDir work;
        QByteArray text;
        for (const TextCharacter& c : kTextCharacters)
            text += QByteArray("H ") + c.character + " H\r\n\r\n";
        const QString source = work.filePath(QStringLiteral("characters.txt"));
        const QString target = work.filePath(QStringLiteral("characters.tif"));
        CRenderlo renderlo;
        if (!MakeText(source, text) || renderlo.InitAgent("eFax") != 0)
        {
            result.error = QStringLiteral("could not set up the document");
            return result;
        }
        g_warnings = &result.warnings;
        const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
        const int code = renderlo.ConvertDoc(GbkCodec::PathToGbk(source).c_str(),
                                             GbkCodec::PathToGbk(target).c_str());
        qInstallMessageHandler(previous);
        g_warnings = nullptr;
        if (code != 0)
            result.error = QStringLiteral("conversion gave %1").arg(code);
        else
            result.page = ReadPageImage(target, 0);
        return result;
    }();
    return printed;
}
} // namespace

// The converter on real tools: Ghostscript, LibreOffice and libtiff.
class TestRenderlo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void convertsToFaxPages_data();
    void convertsToFaxPages();
    void cjkTextIsLegible_data();
    void cjkTextIsLegible();
    void picturesAtFaxResolution_data();
    void picturesAtFaxResolution();
    void longPicturesSplitBetweenLines_data();
    void longPicturesSplitBetweenLines();
    void unicodeTextPrintsAsItsText_data();
    void unicodeTextPrintsAsItsText();
    void everyCharacterOfATextIsDrawn_data();
    void everyCharacterOfATextIsDrawn();
    void transparentPartsArePaper_data();
    void transparentPartsArePaper();
    void refusesBadDocuments_data();
    void refusesBadDocuments();
    void changedCodesAreNeverSentAsTheyAre_data();
    void changedCodesAreNeverSentAsTheyAre();
    void keepsOldTargetOnFailure();
    void officeServerServesTheRun();
    void officeWithoutUnoStillConverts();
    void bridgeDyingIsTriedOnce_data();
    void bridgeDyingIsTriedOnce();
    void bridgeEndsOfficeWithItsStarter_data();
    void bridgeEndsOfficeWithItsStarter();
    void officeStopsWhenIdle_data();
    void officeStopsWhenIdle();
    void stopsToolsAtTheTimeLimit();
    void missingTools();
    void convertBeforeInit();
    void awkwardTargetNames();
    void merges_data();
    void merges();
    void mergeFailures_data();
    void mergeFailures();
    void pageCounts();
    void refusalBeforeConverting_data();
    void refusalBeforeConverting();
    void inspectDoc_data();
    void inspectDoc();

private:
    std::string Gbk(const QString& path) const { return GbkCodec::PathToGbk(path); }
    int Merge(const QString& first, const QString& second, const QString& output)
    {
        CRenderlo renderlo;
        return renderlo.TiffMerge(Gbk(m_work + first).c_str(), Gbk(m_work + second).c_str(),
                                  Gbk(m_work + output).c_str());
    }
    int Convert(CRenderlo& renderlo, const QString& source, const QString& target)
    {
        return renderlo.ConvertDoc(Gbk(source).c_str(), Gbk(target).c_str());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_work;
};

void TestRenderlo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_work = m_dir->path() + '/';
}

// The templates of both office suites.
const QStringList kTemplateSuffixes = {"ott", "ots", "otp", "otg", "dotx", "xltx", "potx"};

void TestRenderlo::convertsToFaxPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pages");
    QTest::newRow("PDF of three pages") << "pdf" << 3;
    QTest::newRow("PNG photo") << "png" << 1;
    QTest::newRow("JPEG photo") << "jpg" << 1;
    QTest::newRow("fax TIFF of two pages") << "tif" << 2;
    QTest::newRow("colour TIFF") << "colour.tif" << 1;
    QTest::newRow("grey TIFF in small uncompressed tiles") << "tiled.tif" << 1;
    QTest::newRow("text document") << "txt" << 1;
    QTest::newRow("spreadsheet example.xls") << "xls" << 1;
    QTest::newRow("PowerPoint 2007 slides") << "pptx" << 2;
    QTest::newRow("PowerPoint 97 slides") << "ppt" << 2;
    QTest::newRow("WPS Writer document") << "wps" << 1;
    QTest::newRow("web page") << "html" << 1;
    QTest::newRow("JPEG photo named .jpe") << "jpe" << 1;
    // A template prints as the document it starts.
    for (const QString& suffix : kTemplateSuffixes)
        QTest::newRow(qPrintable(QStringLiteral("template .%1").arg(suffix))) << suffix << 1;
}

void TestRenderlo::convertsToFaxPages()
{
    QFETCH(QString, kind);
    QFETCH(int, pages);
    QString source = m_work + "document." + kind;
    if (kind == "pdf")
        QVERIFY(MakePdf(source, pages));
    else if (kind == "png" || kind == "jpg")
        QVERIFY(MakePhoto(source, 1200, 900));
    else if (kind == "jpe")
    {
        QVERIFY(MakePhoto(m_work + "photo.jpg", 1200, 900));
        QVERIFY(QFile::rename(m_work + "photo.jpg", source));
    }
    else if (kind == "pptx" || kind == "ppt")
        QVERIFY(MakePresentation(source, pages));
    else if (kind == "wps")
        QVERIFY(MakeWordDocument(source));
    else if (kind == "html")
        QVERIFY(MakeText(source, "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                 "<title>Fax</title></head><body><h1>Fax test</h1>"
                                 "<p>\xe4\xbc\xa0\xe7\x9c\x9f</p></body></html>\n"));
    else if (kind == "tif")
        QVERIFY(MakeFaxTiff(source, pages, 500));
    else if (kind == "colour.tif")
        QVERIFY(MakeColourTiff(source, 640, 480));
    else if (kind == "tiled.tif")
    {
        TiffFixture::Page grey = TiffFixture::Picture(TiffFixture::Grey, 1, 301, 203);
        grey.bitsPerSample = 16;
        grey.tileSize = 16;
        QVERIFY(TiffFixture::Write(source, {grey}));
    }
    else if (kind == "txt")
        QVERIFY(MakeText(source, "Fax test\n传真测试\nThird line\n"));
    else if (kind == "xls")
        source = ExampleXls();
    else if (kTemplateSuffixes.contains(kind))
        QVERIFY(MakeOfficeTemplate(source));

    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    const QString target = m_work + "out.tif";
    QCOMPARE(Convert(renderlo, source, target), 0);
    renderlo.CleanAgent();

    const std::vector<PageInfo> info = ReadPages(target);
    QString why;
    QVERIFY2(IsFaxDocument(info, &why), qPrintable(why));
    QCOMPARE(int(info.size()), pages);
    // A fax is its owner's alone.
    QCOMPARE(int(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
    if (kind == "png" || kind == "jpg" || kind == "jpe")
    {
        // 1200 x 900 square pixels, one to a dot: 900 dots down at 204 dpi
        // are 865 rows at 196 dpi.
        QCOMPARE(info[0].rows, 865);
    }
    if (kind == "tif")
    {
        // Pages already in the fax format keep their exact data.
        QCOMPARE(RawStrips(target), RawStrips(source));
    }
    QCOMPARE(Leftovers(m_work, {QFileInfo(source).fileName(), "out.tif"}), QStringList());
}

void TestRenderlo::cjkTextIsLegible_data()
{
    // Chinese mixed with the digits of fax numbers and Latin letters, in a
    // CJK font the PDF names and does not carry, as the writers in use do it.
    QTest::addColumn<int>("font");
    QTest::addColumn<QStringList>("lines");
    const QStringList simplified = {QStringLiteral("传真：0755-26789012"),
                                    QStringLiteral("收件人王经理 No.2024"),
                                    QStringLiteral("ABC公司 Fax 3页")};
    QTest::newRow("STSong-Light, UniGB-UCS2-H") << int(CjkPdfFont::SongGbUcs2) << simplified;
    QTest::newRow("STSong-Light, GBK-EUC-H") << int(CjkPdfFont::SongGbk) << simplified;
    QTest::newRow("SimSun, Identity-H with ToUnicode")
        << int(CjkPdfFont::SimSunIdentity) << simplified;
    QTest::newRow("MSung-Light, UniCNS-UCS2-H")
        << int(CjkPdfFont::MingCns)
        << QStringList{QStringLiteral("傳真：02-23456789"), QStringLiteral("訂單 No.815 共3頁")};
}

void TestRenderlo::cjkTextIsLegible()
{
    QFETCH(int, font);
    QFETCH(QStringList, lines);
    const QString fontFile = QString::fromStdString(CjkFont::SubstituteFile());
    QVERIFY2(!fontFile.isEmpty(), "no TrueType CJK font with digits is installed");
    QVERIFY(MakeCjkPdf(m_work + "cjk.pdf", lines, CjkPdfFont(font)));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, m_work + "cjk.pdf", m_work + "out.tif"), 0);
    QString why;
    QVERIFY2(IsFaxDocument(ReadPages(m_work + "out.tif"), &why), qPrintable(why));

    // Every character, the digits too, looks like itself drawn with the font
    // that stands in: not left out, not another glyph.
    const QImage page = ReadPageImage(m_work + "out.tif", 0);
    const QImage reference = DrawCjkReference(lines, fontFile);
    QVERIFY(!page.isNull() && !reference.isNull());
    for (int line = 0; line < lines.size(); ++line)
        for (int column = 0; column < lines[line].size(); ++column)
        {
            if (lines[line][column] == ' ')
                continue;
            const double likeness = GlyphLikeness(page, reference, CjkCellOnFaxPage(line, column));
            QVERIFY2(likeness > 0.8, qPrintable(QStringLiteral("'%1' printed unlike itself (%2)")
                                                    .arg(lines[line][column])
                                                    .arg(likeness)));
        }
}

void TestRenderlo::picturesAtFaxResolution_data()
{
    // All-black pictures: the ink shows where the picture went and how big.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("ink");
    QTest::addColumn<int>("pageRows");
    // A small picture keeps its size, on a page at least 392 rows (2 inches) long.
    QTest::newRow("16-pixel icon keeps its size, on a readable page")
        << QSize(16, 16) << QRect((1728 - 16) / 2, 0, 16, 15) << 392;
    QTest::newRow("narrower than the page: one pixel to a dot")
        << QSize(1000, 400) << QRect(364, 0, 1000, 384) << 392;
    QTest::newRow("wider than the page: scaled to its width")
        << QSize(3456, 1000) << QRect(0, 0, 1728, 480) << 480;
    QTest::newRow("phone screenshot a little longer than a page: shrunk onto it")
        << QSize(1080, 2400) << QRect((1728 - 1073) / 2, 0, 1073, 2292) << 2292;
}

void TestRenderlo::picturesAtFaxResolution()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, ink);
    QFETCH(int, pageRows);
    QVERIFY(MakeBlackPicture(m_work + "picture.png", picture.width(), picture.height()));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, m_work + "picture.png", m_work + "out.tif"), 0);
    const std::vector<PageInfo> pages = ReadPages(m_work + "out.tif");
    QString why;
    QVERIFY2(IsFaxDocument(pages, &why), qPrintable(why));
    QCOMPARE(int(pages.size()), 1);
    QCOMPARE(pages[0].rows, pageRows);
    const QImage page = ReadPageImage(m_work + "out.tif", 0).convertToFormat(QImage::Format_Mono);
    QRect found;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                found |= QRect(x, y, 1, 1);
    QVERIFY2(qAbs(found.left() - ink.left()) <= 1 && qAbs(found.width() - ink.width()) <= 1,
             qPrintable(QStringLiteral("ink across %1..%2").arg(found.left()).arg(found.right())));
    QVERIFY2(found.top() == 0 && qAbs(found.height() - ink.height()) <= 1,
             qPrintable(QStringLiteral("ink down %1..%2").arg(found.top()).arg(found.bottom())));
}

// A text document saved as "Unicode" (UTF-16, Windows Notepad's default for
// Chinese), or in the code page of its language, prints exactly as the same
// text in UTF-8, not as mojibake.
void TestRenderlo::unicodeTextPrintsAsItsText_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QString>("text");
    const QString chinese =
        QStringLiteral("Quotation No. 12 报价单\r\nTemperature 25 degrees 温度\r\n");
    QTest::newRow("UTF-16LE with its mark")
        << QByteArray("UTF-16LE") << QByteArray::fromHex("fffe") << chinese;
    QTest::newRow("UTF-16LE without one") << QByteArray("UTF-16LE") << QByteArray() << chinese;
    QTest::newRow("Japanese in Shift-JIS")
        << QByteArray("Shift_JIS") << QByteArray()
        << QStringLiteral(
               "見積書 No. 12\r\n日本語のテキストです。こんにちは世界、お元気ですか。\r\n");
    QTest::newRow("Russian in Windows-1251")
        << QByteArray("windows-1251") << QByteArray()
        << QStringLiteral("Счёт № 12\r\nПривет, мир! Это текст на русском языке.\r\n");
}

void TestRenderlo::unicodeTextPrintsAsItsText()
{
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, mark);
    QFETCH(QString, text);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QVERIFY(MakeText(m_work + "utf8.txt", text.toUtf8()));
    QVERIFY(MakeText(m_work + "wide.txt", mark + QTextCodec::codecForName(codec)->fromUnicode(
                                                     text.constData(), text.size(), &state)));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, m_work + "utf8.txt", m_work + "utf8.tif"), 0);
    QCOMPARE(Convert(renderlo, m_work + "wide.txt", m_work + "wide.tif"), 0);
    QCOMPARE(ReadPageImage(m_work + "wide.tif", 0), ReadPageImage(m_work + "utf8.tif", 0));
}

void TestRenderlo::everyCharacterOfATextIsDrawn_data()
{
    AddTextCharacterRows();
}

// Every character of a text document prints: in the text's font, or in
// another installed font that draws it where that one has nothing (not even
// where it maps the character to an empty glyph), or as a box that the log
// names once when no installed font has it.
void TestRenderlo::everyCharacterOfATextIsDrawn()
{
    QFETCH(int, index);
    const TextCharacter& row = kTextCharacters[index];
    const char32_t c = QString::fromUtf8(row.character).toUcs4().value(0);
    const QString unfit = UnfitOnThisMachine(row);
    if (!unfit.isEmpty())
        QSKIP(qPrintable(unfit));

    const PrintedCharacters& printed = PrintTextCharacters();
    QVERIFY2(printed.error.isEmpty(), qPrintable(printed.error));
    const std::vector<QPair<int, int>> bands = InkBands(printed.page);
    QCOMPARE(int(bands.size()), int(std::size(kTextCharacters)));
    QVERIFY2(InkBetweenOuterPieces(printed.page, bands[size_t(index)].first,
                                   bands[size_t(index)].second),
             qPrintable(CodePointName(c) + " printed blank"));

    const QStringList naming = printed.warnings.filter(CodePointName(c));
    QCOMPARE(naming.size(), row.inNoFont ? 1 : 0);
    if (row.inNoFont)
        QVERIFY2(naming.first().contains(QStringLiteral("no installed font")),
                 qPrintable(naming.first()));
}

// Black ink whose left half is transparent, in every colour model that
// carries transparency: the editor (CxImageLite) and the fax both show the
// transparent half as paper, never black.
void TestRenderlo::transparentPartsArePaper_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tiffKind"); // -1: a PNG, below
    QTest::addColumn<bool>("palette");
    QTest::newRow("grey + alpha TIFF") << "grey.tif" << int(TiffFixture::GreyAlphaCutOut) << false;
    QTest::newRow("RGBA TIFF") << "rgba.tif" << int(TiffFixture::RgbAlphaCutOut) << false;
    QTest::newRow("CMYK + alpha TIFF") << "cmyk.tif" << int(TiffFixture::CmykAlphaCutOut) << false;
    QTest::newRow("RGBA PNG") << "rgba.png" << -1 << false;
    QTest::newRow("palette PNG with a transparent index") << "palette.png" << -1 << true;
}

void TestRenderlo::transparentPartsArePaper()
{
    QFETCH(QString, name);
    QFETCH(int, tiffKind);
    QFETCH(bool, palette);
    constexpr int kWidth = 200;
    constexpr int kHeight = 100;
    const QString path = m_work + name;
    if (tiffKind >= 0)
    {
        TiffFixture::Page page =
            TiffFixture::Picture(TiffFixture::Kind(tiffKind), 1, kWidth, kHeight);
        QVERIFY(TiffFixture::Write(path, {page}));
    }
    else
    {
        QImage picture(kWidth, kHeight, palette ? QImage::Format_Indexed8 : QImage::Format_ARGB32);
        if (palette)
        {
            picture.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 0)});
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    picture.setPixel(x, y, x < kWidth / 2 ? 0 : 1);
        }
        else
        {
            picture.fill(Qt::black);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth / 2; ++x)
                    picture.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
        QVERIFY(picture.save(path, "PNG"));
    }

    CxImageLite shown;
    QVERIFY(shown.Load(path));
    QCOMPARE(qGray(shown.GetImage().pixel(kWidth / 4, kHeight / 2)), 255);
    QVERIFY(qGray(shown.GetImage().pixel(kWidth * 3 / 4, kHeight / 2)) < 64);

    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, path, m_work + "out.tif"), 0);
    // The picture is centred across the page (a TIFF page spans it): only
    // its right half, right of the page's middle, is ink.
    const QImage page = ReadPageImage(m_work + "out.tif", 0).convertToFormat(QImage::Format_RGB32);
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    QVERIFY(ink.isValid());
    QVERIFY2(ink.left() >= 1728 / 2 - 4 && ink.width() >= kWidth / 2 - 2,
             qPrintable(QStringLiteral("ink across %1..%2").arg(ink.left()).arg(ink.right())));
}

void TestRenderlo::longPicturesSplitBetweenLines_data()
{
    // PNG is read a row at a time, JPEG a band of rows at a time.
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "long.png";
    QTest::newRow("JPEG") << "long.jpg";
}

void TestRenderlo::longPicturesSplitBetweenLines()
{
    QFETCH(QString, name);
    // A long screenshot: lines of "text" 30 pixels high, 20 apart, far more
    // than one page long.
    QVERIFY(MakeTextLinesPicture(m_work + name, 1080, 6000, 30, 50));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, m_work + name, m_work + "out.tif"), 0);
    const std::vector<PageInfo> pages = ReadPages(m_work + "out.tif");
    QString why;
    QVERIFY2(IsFaxDocument(pages, &why), qPrintable(why));
    QCOMPARE(int(pages.size()), 3);
    int rows = 0;
    for (size_t i = 0; i < pages.size(); ++i)
    {
        rows += pages[i].rows;
        if (i + 1 == pages.size())
            break;
        // Full pages at the fax size, each cut between two lines.
        QVERIFY(pages[i].rows > 2292 * 7 / 8 && pages[i].rows <= 2292);
        const QImage page = ReadPageImage(m_work + "out.tif", int(i));
        for (int x = 0; x < page.width(); x += 8)
            QVERIFY2(qGray(page.pixel(x, page.height() - 1)) > 128, "a line was cut in two");
    }
    // Nothing was squeezed: 6000 pixels at one to a dot are 5765 rows.
    QVERIFY(qAbs(rows - 5765) <= 3);
}

void TestRenderlo::refusesBadDocuments_data()
{
    // A file that is not what its name says, or that cannot be read, is
    // refused with the cause where its content tells it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    QTest::newRow("corrupt PDF") << "broken.pdf"
                                 << "corrupt pdf" << int(RENDERLO_OPEN_ERROR)
                                 << QStringLiteral("文件“broken.pdf”已损坏,无法读出其中的内容。");
    QTest::newRow("encrypted PDF")
        << "locked.pdf"
        << "encrypted pdf" << int(RENDERLO_OPEN_ERROR)
        << QStringLiteral("文件“locked.pdf”有密码保护,无法打开。请去掉密码后再添加。");
    QTest::newRow("empty file") << "empty.pdf"
                                << "nothing" << int(RENDERLO_EMPTY_FILE) << QString();
    QTest::newRow("PNG picture named .pdf")
        << "报价单.pdf"
        << "png" << int(RENDERLO_OPEN_ERROR)
        << QStringLiteral("文件“报价单.pdf”的内容是PNG图片,与它的扩展名“.pdf”不符。"
                          "请把扩展名改为“.png”后再添加。");
    QTest::newRow("PDF named .jpg") << "scan.jpg"
                                    << "pdf" << int(RENDERLO_OPEN_ERROR)
                                    << QStringLiteral("文件“scan.jpg”的内容是PDF文档,与它的扩展名"
                                                      "“.jpg”不符。请把扩展名改为“.pdf”后再添加。");
    QTest::newRow("web page named .pdf")
        << "invoice.pdf"
        << "html" << int(RENDERLO_OPEN_ERROR)
        << QStringLiteral("文件“invoice.pdf”的内容是网页(HTML),与它的扩展名“.pdf”不符。"
                          "这种文件不能转换为传真。");
    QTest::newRow("text named .png")
        << "fake.png"
        << "text" << int(RENDERLO_OPEN_ERROR)
        << QStringLiteral("文件“fake.png”的内容是纯文本,与它的扩展名"
                          "“.png”不符。请把扩展名改为“.txt”后再添加。");
    QTest::newRow("text named .tif")
        << "fake.tif"
        << "text" << int(RENDERLO_OPEN_ERROR)
        << QStringLiteral("文件“fake.tif”的内容是纯文本,与它的扩展名"
                          "“.tif”不符。请把扩展名改为“.txt”后再添加。");
    // Directories that name two pages whose second strip ends early, or a
    // file that ends inside its second page: nothing is passed on short,
    // and the page that does not decode is named with the reason the image
    // editor gives for it too.
    const QString damaged = QStringLiteral("文件“%1”第 %2 页的图像数据已损坏或不完整。"
                                           "请检查原文件后再添加。");
    QTest::newRow("fax TIFF whose second strip ends early")
        << "cutstrip.tif"
        << "cut strip" << int(RENDERLO_DAMAGED) << damaged.arg("cutstrip.tif").arg(2);
    QTest::newRow("fax TIFF whose second strip is cut through its last row")
        << "cutlastrow.tif"
        << "cut last row" << int(RENDERLO_DAMAGED) << damaged.arg("cutlastrow.tif").arg(2);
    QTest::newRow("fax TIFF cut in its second page")
        << "cutfile.tif"
        << "cut file" << int(RENDERLO_DAMAGED)
        << QStringLiteral("文件“cutfile.tif”第 2 页的目录超出了文件末尾或已损坏(文件不完整)。"
                          "请检查原文件后再添加。");
    QTest::newRow("colour TIFF whose strip ends early")
        << "cutcolour.tif"
        << "cut colour" << int(RENDERLO_DAMAGED) << damaged.arg("cutcolour.tif").arg(2);
    QTest::newRow("G4 page claiming 60000 x 60000 dots")
        << "huge.tif"
        << "huge" << int(RENDERLO_DAMAGED)
        << QStringLiteral("文件“huge.tif”第 1 页声称有 60000 x 60000 点,超出了能读取的页面大小。"
                          "请检查原文件后再添加。");
    QTest::newRow("last page pointer past the end")
        << "dangling.tif"
        << "dangling" << int(RENDERLO_DAMAGED)
        << QStringLiteral("文件“dangling.tif”第 4 页的目录超出了文件末尾或已损坏(文件不完整)。"
                          "请检查原文件后再添加。");
    QTest::newRow("directory chain turning back after page 2")
        << "looped.tif"
        << "looped" << int(RENDERLO_DAMAGED)
        << QStringLiteral("文件“looped.tif”第 2 页的目录又指回前面的页,文件已损坏。"
                          "请检查原文件后再添加。");
    QTest::newRow("JPEG cut short")
        << "cut.jpg"
        << "cut jpeg" << int(RENDERLO_DAMAGED)
        << QStringLiteral("文件“cut.jpg”是不完整的JPEG图片(文件在图像数据结束之前就断了)。"
                          "请检查原文件后再添加。");
    QTest::newRow("SVG drawing")
        << "diagram.svg"
        << "svg" << int(RENDERLO_UNSUPPORTED)
        << QStringLiteral("文件“diagram.svg”是SVG矢量图,不能转换为传真。请用浏览器或作图软件"
                          "把它导出为PNG图片或PDF文档后再添加。");
    QTest::newRow("PDF under an unknown suffix")
        << "fax.dat"
        << "pdf" << int(RENDERLO_UNSUPPORTED)
        << QStringLiteral("文件“fax.dat”的扩展名“.dat”不能识别,它的内容是PDF文档。"
                          "请把扩展名改为“.pdf”后再添加。");
    QTest::newRow("picture without a suffix")
        << "scan"
        << "png" << int(RENDERLO_UNSUPPORTED)
        << QStringLiteral("文件“scan”没有扩展名,它的内容是PNG图片。请把扩展名改为“.png”后再添加。");
    QTest::newRow("unknown content, unknown suffix")
        << "notes.xyz"
        << "binary" << int(RENDERLO_UNSUPPORTED) << QString();
    QTest::newRow("missing document")
        << "gone.pdf"
        << "nothing" << int(RENDERLO_OPEN_ERROR) << QStringLiteral("文件不存在: gone.pdf");
    // Before LibreOffice, which would print them as text.
    QTest::newRow("random bytes named .docx")
        << "garbage.docx"
        << "random" << int(RENDERLO_OPEN_ERROR)
        << QStringLiteral("文件“garbage.docx”的内容不能识别,它不是“.docx”文件或已损坏。");
    QTest::newRow("text named .xlsx")
        << "table.xlsx"
        << "text" << int(RENDERLO_OPEN_ERROR)
        << QStringLiteral("文件“table.xlsx”的内容是纯文本,与它的扩展名“.xlsx”不符。"
                          "请把扩展名改为“.txt”后再添加。");
}

void TestRenderlo::refusesBadDocuments()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(int, code);
    QFETCH(QString, detail);
    const QString source = m_work + name;
    if (content == "corrupt pdf")
        QVERIFY(MakeCorruptPdf(source));
    else if (content == "encrypted pdf")
        QVERIFY(MakeEncryptedPdf(source));
    else if (content == "pdf")
        QVERIFY(MakePdf(source, 1));
    else if (content == "png")
        QVERIFY(MakePhoto(m_work + "made.png", 64, 48) &&
                QFile::rename(m_work + "made.png", source));
    else if (content == "html")
        QVERIFY(MakeText(source, "<!DOCTYPE html>\n<html><body>Invoice</body></html>\n"));
    else if (content == "text")
        QVERIFY(MakeText(source, "just some words, no document format"));
    else if (content == "binary")
        QVERIFY(MakeText(source, QByteArray("\x01\x02\x00\x7f binary", 12)));
    else if (content == "random")
        QVERIFY(MakeText(source, RandomBytes()));
    else if (name == "empty.pdf")
        QVERIFY(MakeText(source, QByteArray()));
    else if (content == "cut jpeg")
    {
        QVERIFY(MakePhoto(m_work + "whole.jpg", 320, 240));
        QFile whole(m_work + "whole.jpg");
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QVERIFY(MakeText(source, whole.readAll().left(int(whole.size() * 6 / 10))));
        whole.close();
        QVERIFY(QFile::remove(m_work + "whole.jpg"));
    }
    else if (content == "svg")
        QVERIFY(MakeText(source,
                         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                         "width=\"100\" height=\"50\"><rect width=\"40\" height=\"20\"/></svg>\n"));
    else if (content.startsWith("cut"))
        QVERIFY(MakeCutTiff(source, content));
    else if (content == "huge")
    {
        TiffFixture::Page page = TiffFixture::Fax();
        page.compression = 4;
        page.claimedWidth = 60000;
        page.claimedHeight = 60000;
        QVERIFY(TiffFixture::Write(source, {page}));
    }
    else if (content == "dangling")
        QVERIFY(MakeFaxTiff(m_work + "three.tif", 3, 50) &&
                MakeDanglingLastPointerCopy(m_work + "three.tif", source) &&
                QFile::remove(m_work + "three.tif"));
    else if (content == "looped")
        QVERIFY(MakeFaxTiff(m_work + "two.tif", 2, 50) &&
                MakeLoopedCopy(m_work + "two.tif", source) && QFile::remove(m_work + "two.tif"));

    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, source, m_work + "out.tif"), code);
    // Nor is any of them joined into a fax as it is (how fax files are merged).
    QVERIFY(!renderlo.IsFaxFileAsIs(GbkCodec::PathToGbk(source).c_str()));
    QCOMPARE(GbkCodec::ToUnicode(renderlo.TakeFailureDetail()), detail);
    QVERIFY(renderlo.TakeFailureDetail().empty());
    QVERIFY(!QFile::exists(m_work + "out.tif"));
    QCOMPARE(Leftovers(m_work, {name}), QStringList());
}

// A fax file from outside whose second page's codes were changed where its
// size and its strips do not show it (libtiff decodes such a page with
// warnings alone, its rows padded): refused with the file and the page
// named, as sent, as attached and when a fax this client wrote and marked
// was changed in place since. The same file unchanged is sent.
void TestRenderlo::changedCodesAreNeverSentAsTheyAre_data()
{
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("at"); // from the strip's start; negative: from its end
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("marked");
    for (const int compression : {3, 4})
    {
        const char* name = compression == 3 ? "G3" : "G4";
        QTest::addRow("%s, 64 bytes at the start", name) << compression << 0 << 64 << false;
        QTest::addRow("%s, 64 bytes in the middle", name) << compression << 1000 << 64 << false;
        QTest::addRow("%s, 64 bytes at the end", name) << compression << -64 << 64 << false;
        QTest::addRow("%s, one byte in the middle", name) << compression << 1000 << 1 << false;
        QTest::addRow("%s, unchanged", name) << compression << 0 << 0 << false;
    }
    QTest::newRow("G3 fax marked, 64 bytes in the middle") << 3 << 1000 << 64 << true;
    QTest::newRow("G3 fax marked, unchanged") << 3 << 0 << 0 << true;
}

void TestRenderlo::changedCodesAreNeverSentAsTheyAre()
{
    QFETCH(int, compression);
    QFETCH(int, at);
    QFETCH(int, bytes);
    QFETCH(bool, marked);
    TiffFixture::Page inked = TiffFixture::Fax(204, 196);
    inked.height = 2292;
    inked.compression = compression;
    inked.ink = TiffFixture::MixedInk(inked.width, inked.height);
    const QString source = m_work + "x.tif";
    QVERIFY(TiffFixture::Write(source, {TiffFixture::Fax(204, 196), inked}));
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    const QString out = m_work + "out.tif";
    if (marked)
    {
        // Written by the converter, which marks the faxes it writes.
        QCOMPARE(renderlo.TiffJoin({Gbk(source)}, Gbk(m_work + "fax.tif").c_str(),
                                   CRenderlo::JoinedMark::Whole),
                 int(RENDERLO_OK));
        QVERIFY(WholeFaxMark::Holds(QFile::encodeName(m_work + "fax.tif").toStdString()));
        QVERIFY(bytes == 0 || TiffFixture::ChangeStripBytes(m_work + "fax.tif", 1, at, bytes));
        QVERIFY(renderlo.IsFaxFileAsIs(Gbk(m_work + "fax.tif").c_str()));
        const int joined = renderlo.TiffJoin({Gbk(m_work + "fax.tif")}, Gbk(out).c_str(),
                                             CRenderlo::JoinedMark::Whole);
        QCOMPARE(joined, bytes == 0 ? int(RENDERLO_OK) : int(RENDERLO_DAMAGED));
        QCOMPARE(GbkCodec::ToUnicode(renderlo.TakeFailureDetail()),
                 bytes == 0 ? QString()
                            : QStringLiteral("文件“fax.tif”第 2 页的图像数据已损坏或不完整,"
                                             "无法合并。请检查原文件后再添加。"));
        QCOMPARE(QFile::exists(out), bytes == 0);
        return;
    }
    QVERIFY(bytes == 0 || TiffFixture::ChangeStripBytes(source, 1, at, bytes));
    QString refusal;
    renderlo.InspectDoc(source, &refusal);
    QCOMPARE(renderlo.IsFaxFileAsIs(Gbk(source).c_str()), bytes == 0 && compression == 3);
    const int converted = Convert(renderlo, source, out);
    const QString detail = GbkCodec::ToUnicode(renderlo.TakeFailureDetail());
    if (bytes == 0)
    {
        QCOMPARE(converted, int(RENDERLO_OK));
        QVERIFY(refusal.isEmpty());
        return;
    }
    // Codes that libtiff cannot follow at all refuse the file, naming the
    // page; codes it reads, rows padded or cut (as a line hit on the way
    // leaves them), give the page drawn anew as it reads: never the
    // changed codes passed on.
    QVERIFY2(converted == int(RENDERLO_OK) || converted == int(RENDERLO_DAMAGED),
             qPrintable(QString::number(converted)));
    QVERIFY2(refusal.isEmpty() == (converted == int(RENDERLO_OK)), qPrintable(detail));
    if (converted == int(RENDERLO_DAMAGED))
    {
        QCOMPARE(refusal, QStringLiteral("文件“x.tif”已损坏或不完整,无法打开。"));
        QCOMPARE(detail, QStringLiteral("文件“x.tif”第 2 页的图像数据已损坏或不完整。"
                                        "请检查原文件后再添加。"));
        QVERIFY(!QFile::exists(out));
        return;
    }
    FaxTiff::Messages messages;
    TIFF* written = FaxTiff::Open(QFile::encodeName(out).toStdString(), "r", &messages);
    QVERIFY(written != nullptr);
    int pages = 0;
    do
    {
        ++pages;
        QVERIFY2(FaxStripCheck::Check(written) == FaxStripCheck::Verdict::Whole,
                 qPrintable(QStringLiteral("page %1 of what was sent").arg(pages)));
    } while (TIFFReadDirectory(written));
    TIFFClose(written);
    QCOMPARE(pages, 2);
}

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

// Processes of a process group other than its leader.
static QList<pid_t> GroupMembersBut(pid_t leader)
{
    QList<pid_t> members;
    QDirIterator proc(QStringLiteral("/proc"));
    while (proc.hasNext())
    {
        bool number = false;
        const pid_t pid = pid_t(QFileInfo(proc.next()).fileName().toInt(&number));
        QFile stat(proc.filePath() + "/stat");
        if (!number || pid == leader || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid pgrp ...
        const QList<QByteArray> fields = stat.readAll().split(')').last().simplified().split(' ');
        if (fields.size() > 2 && fields[2].toInt() == leader)
            members << pid;
    }
    return members;
}

static bool GroupGone(pid_t group)
{
    return ::kill(-group, 0) != 0 && errno == ESRCH;
}

void TestRenderlo::officeServerServesTheRun()
{
    QVERIFY(MakeText(m_work + "letter.txt", "Fax test\n传真测试\n"));
    OfficeServer& server = OfficeServer::Shared();
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QCOMPARE(Convert(renderlo, ExampleXls(), m_work + "one.tif"), 0);
    const pid_t first = server.BridgePid();
    QVERIFY(first > 0);
    // The second document goes to the same LibreOffice.
    QCOMPARE(Convert(renderlo, m_work + "letter.txt", m_work + "two.tif"), 0);
    QCOMPARE(server.BridgePid(), first);
    QCOMPARE(ReadPages(m_work + "two.tif").size(), size_t(1));

    // LibreOffice dies: the next document starts another one.
    const QList<pid_t> office = GroupMembersBut(first);
    QVERIFY(!office.isEmpty());
    for (pid_t pid : office)
        ::kill(pid, SIGKILL);
    QCOMPARE(Convert(renderlo, ExampleXls(), m_work + "three.tif"), 0);
    const pid_t second = server.BridgePid();
    QVERIFY(second > 0 && second != first);
    QTRY_VERIFY_WITH_TIMEOUT(GroupGone(first), 2000);

    // Stopped, nothing of it is left.
    server.Stop();
    QCOMPARE(server.BridgePid(), pid_t(-1));
    QTRY_VERIFY_WITH_TIMEOUT(GroupGone(second), 2000);
}

void TestRenderlo::officeWithoutUnoStillConverts()
{
    // A Python without LibreOffice's UNO module (exit code 3, as the bridge
    // reports it): each document gets a LibreOffice of its own.
    QVERIFY(MakeScript(m_work + "python3", "exit 3\n"));
    QVERIFY(MakeText(m_work + "letter.txt", "Fax test\n"));
    RenderloOptions options;
    options.python = (m_work + "python3").toStdString();
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    QCOMPARE(Convert(renderlo, m_work + "letter.txt", m_work + "out.tif"), 0);
    QCOMPARE(ReadPages(m_work + "out.tif").size(), size_t(1));
    QCOMPARE(OfficeServer::Shared().BridgePid(), pid_t(-1));
}

void TestRenderlo::bridgeDyingIsTriedOnce_data()
{
    QTest::addColumn<int>("deaths");
    QTest::addColumn<int>("result");
    QTest::newRow("dies once: the second try prints") << 1 << int(RENDERLO_OK);
    QTest::newRow("dies every time: the document's doing") << 2 << int(RENDERLO_TOOL_CRASHED);
}

void TestRenderlo::bridgeDyingIsTriedOnce()
{
    // A Python whose UNO dies with the LibreOffice it talks to ends on a
    // signal rather than with an answer. The stand-in serves requests as the
    // bridge does, and crashes on the given number of them (a real fault: it
    // may be the first process of its namespace, which ignores signals it
    // sends itself) before it copies a real PDF into place.
    QFETCH(int, deaths);
    QFETCH(int, result);
    QVERIFY(MakePdf(m_work + "printed.pdf", 1));
    QVERIFY(MakeText(m_work + "letter.txt", "Fax test\n"));
    QVERIFY(
        MakeText(m_work + "bridge.py",
                 "import ctypes, os, shutil, sys\n"
                 "here = os.path.dirname(sys.argv[0])\n"
                 "asked = b''\n"
                 "while True:\n"
                 "    got = os.read(0, 4096)\n"
                 "    if not got:\n"
                 "        sys.exit(0)\n"
                 "    asked += got\n"
                 "    while asked.count(b'\\0') >= 3:\n"
                 "        source, pdf, infilter, asked = asked.split(b'\\0', 3)\n"
                 "        with open(os.path.join(here, 'tries'), 'a') as tries:\n"
                 "            tries.write('try\\n')\n"
                 "        with open(os.path.join(here, 'tries')) as tries:\n"
                 "            if len(tries.readlines()) <= " +
                     QByteArray::number(deaths) +
                     ":\n"
                     "                ctypes.string_at(0)\n"
                     "        shutil.copy(os.path.join(here, 'printed.pdf'), os.fsdecode(pdf))\n"
                     "        os.write(1, b'0 \\n')\n"));
    QVERIFY(MakeScript(m_work + "python3",
                       "exec /usr/bin/python3 \"$(dirname \"$0\")/bridge.py\" \"$@\"\n"));
    RenderloOptions options;
    options.python = (m_work + "python3").toStdString();
    options.office = "/bin/true";
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    QCOMPARE(Convert(renderlo, m_work + "letter.txt", m_work + "out.tif"), result);
    QFile tries(m_work + "tries");
    QVERIFY(tries.open(QIODevice::ReadOnly));
    QCOMPARE(tries.readAll().count('\n'), 2);
    QCOMPARE(QFile::exists(m_work + "out.tif"), result == RENDERLO_OK);
    OfficeServer::Shared().Stop();
}

void TestRenderlo::bridgeEndsOfficeWithItsStarter_data()
{
    QTest::addColumn<bool>("documentWaiting");
    QTest::newRow("idle") << false;
    QTest::newRow("while a document waits for LibreOffice") << true;
}

void TestRenderlo::bridgeEndsOfficeWithItsStarter()
{
    // The bridge keeps LibreOffice (here a stand-in that starts a helper of
    // its own and never answers) as long as the socket from its starter is
    // open, also while a document waits for LibreOffice to come up. The
    // starter dying closes it just as this test does.
    QFETCH(bool, documentWaiting);
    // The helper names itself as we see it (a confined LibreOffice numbers
    // its processes in a namespace of its own).
    QVERIFY(MakeScript(m_work + "soffice",
                       "sh -c 'read -r pid rest < /proc/self/stat; echo $pid > \"$0\"; exec sleep "
                       "30' \"$(dirname \"$0\")/helper.pid\" &\nwait\n"));
    int channel[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    const pid_t bridge =
        ProgramRunner::Start("/usr/bin/python3",
                             {"-I", QFile::encodeName(OfficeBridgeScript()).toStdString(), "serve",
                              QFile::encodeName(m_work + "soffice").toStdString()},
                             channel[1], channel[1], {"TESSARY_UNO_PIPE=faxtest_pipe"});
    ::close(channel[1]);
    QVERIFY(bridge > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile(m_work + "helper.pid").size() > 0, 20000);
    if (documentWaiting)
    {
        const QByteArray request = QFile::encodeName(m_work + "doc.txt") + '\0' +
                                   QFile::encodeName(m_work + "doc.pdf") + '\0' + '\0';
        QCOMPARE(::write(channel[0], request.constData(), size_t(request.size())),
                 ssize_t(request.size()));
        QTest::qWait(300);
    }
    QVERIFY(ProgramRunner::IsRunning(bridge));
    ::close(channel[0]);
    QTRY_VERIFY_WITH_TIMEOUT(!ProgramRunner::IsRunning(bridge), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(GroupGone(bridge), 2000);
    QFile pidFile(m_work + "helper.pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t helper = pid_t(pidFile.readAll().trimmed().toInt());
    QTRY_VERIFY_WITH_TIMEOUT(::kill(helper, 0) != 0, 2000);
}

void TestRenderlo::officeStopsWhenIdle_data()
{
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("stops");
    QTest::newRow("unused past the limit: stopped") << 300 << true;
    QTest::newRow("no limit: kept") << 0 << false;
}

void TestRenderlo::officeStopsWhenIdle()
{
    // A bridge stand-in that ends when its starter closes the socket.
    QFETCH(int, limitMs);
    QFETCH(bool, stops);
    QVERIFY(MakeScript(m_work + "python3", "exec cat > /dev/null\n"));
    OfficeServer& server = OfficeServer::Shared();
    server.SetIdleLimit(std::chrono::milliseconds(limitMs));
    server.WarmUp({"/bin/true", (m_work + "python3").toStdString()});
    QVERIFY(server.BridgePid() > 0);
    if (stops)
        QTRY_COMPARE_WITH_TIMEOUT(server.BridgePid(), pid_t(-1), 5000);
    else
    {
        QTest::qWait(1000);
        QVERIFY(server.BridgePid() > 0);
    }
    server.Stop();
    server.SetIdleLimit(std::chrono::minutes(3));
}

void TestRenderlo::stopsToolsAtTheTimeLimit()
{
    // A Ghostscript that hangs, and a LibreOffice that hangs in a helper it
    // started itself: both must be stopped, helpers included.
    QVERIFY(MakeScript(m_work + "gs", "sleep 30\n"));
    // The helper names itself as we see it (a confined LibreOffice numbers
    // its processes in a namespace of its own).
    QVERIFY(MakeScript(m_work + "soffice",
                       "sh -c 'read -r pid rest < /proc/self/stat; echo $pid > \"$0\"; exec sleep "
                       "30' \"$(dirname \"$0\")/helper.pid\" &\nwait\n"));
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    QVERIFY(MakeText(m_work + "doc.txt", "hello"));

    RenderloOptions options;
    options.ghostscript = (m_work + "gs").toStdString();
    options.office = (m_work + "soffice").toStdString();
    options.timeoutMs = 300;
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), int(RENDERLO_TIMEOUT));
    // The stand-ins sleep 30 seconds: far more than the limit and a loaded machine take.
    QVERIFY2(clock.elapsed() < 20000, "the time limit was not kept");

    // Time enough for the hanging LibreOffice to start its helper.
    options.timeoutMs = 5000;
    QCOMPARE(renderlo.InitAgent("eFax", options), 0);
    clock.restart();
    QCOMPARE(Convert(renderlo, m_work + "doc.txt", m_work + "out.tif"), int(RENDERLO_TIMEOUT));
    QVERIFY2(clock.elapsed() < 25000, "the time limit was not kept");
    QVERIFY(!QFile::exists(m_work + "out.tif"));

    QFile pidFile(m_work + "helper.pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t helper = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(helper > 0);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(helper, 0) != 0, 2000);
    QCOMPARE(Leftovers(m_work, {"gs", "soffice", "helper.pid", "doc.pdf", "doc.txt"}),
             QStringList());
}

void TestRenderlo::missingTools()
{
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    RenderloOptions noGhostscript;
    noGhostscript.ghostscript = (m_work + "no-such-gs").toStdString();
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax", noGhostscript), int(RENDERLO_NO_PRINTER));
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), int(RENDERLO_NOT_READY));

    // Without LibreOffice only office documents fail; PDFs still print.
    RenderloOptions noOffice;
    noOffice.office = "no-such-office-suite";
    QCOMPARE(renderlo.InitAgent("eFax", noOffice), 0);
    QCOMPARE(Convert(renderlo, ExampleXls(), m_work + "out.tif"), int(RENDERLO_NO_OFFICE));
    QVERIFY(!QFile::exists(m_work + "out.tif"));
    QCOMPARE(Convert(renderlo, m_work + "doc.pdf", m_work + "out.tif"), 0);
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "out.tif").c_str()), 1);
}

void TestRenderlo::convertBeforeInit()
{
    QVERIFY(MakePdf(m_work + "doc.pdf", 1));
    CRenderlo renderlo;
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
    const QString target = m_work + "传真 %d 100%.tif";
    QCOMPARE(Convert(renderlo, m_work + "-报告 %d.pdf", target), 0);
    QCOMPARE(ReadPages(target).size(), size_t(2));
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(target).c_str()), 2);
}

void TestRenderlo::merges_data()
{
    // Fax files keep their compressed pages byte for byte, whatever their byte
    // order; pages that are not bilevel are redrawn as fax pages.
    QTest::addColumn<QString>("first");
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
}

void TestRenderlo::merges()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, rows);
    QFETCH(bool, rawKept);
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
    // A file whose directories loop or name data beyond its end is refused
    // whole, not merged up to the damage.
    QTest::newRow("looped directory chain first") << "looped.tif"
                                                  << "b.tif"
                                                  << "out.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("looped directory chain second") << "a.tif"
                                                   << "looped.tif"
                                                   << "out.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("second cut inside a page") << "a.tif"
                                              << "cut.tif"
                                              << "out.tif" << int(RENDERLO_OPEN_ERROR);
    QTest::newRow("second's last directory past its end") << "a.tif"
                                                          << "dangling.tif"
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
    QVERIFY(MakeFaxTiff(m_work + "two.tif", 2, 300));
    QVERIFY(MakeLoopedCopy(m_work + "two.tif", m_work + "looped.tif"));
    QVERIFY(MakeDanglingLastPointerCopy(m_work + "two.tif", m_work + "dangling.tif"));
    QVERIFY(MakeCutTiff(m_work + "cut.tif", "cut file"));
    CRenderlo renderlo;
    QCOMPARE(renderlo.TiffMerge(Gbk(m_work + first).c_str(), Gbk(m_work + second).c_str(),
                                Gbk(m_work + output).c_str()),
             code);
    const QStringList inputs{"a.tif",      "b.tif",        "junk.tif", "two.tif",
                             "looped.tif", "dangling.tif", "cut.tif"};
    QCOMPARE(Leftovers(m_work, inputs), QStringList());
    // A damaged fax file is named to the user.
    const QString detail = GbkCodec::ToUnicode(renderlo.TakeFailureDetail());
    for (const char* damaged : {"looped.tif", "dangling.tif", "cut.tif"})
        if (first == damaged || second == damaged)
            QVERIFY2(detail.contains(damaged), qPrintable(detail));
}

void TestRenderlo::pageCounts()
{
    QVERIFY(MakeFaxTiff(m_work + "five.tif", 5, 50));
    QVERIFY(MakeText(m_work + "junk.tif", "not a tiff at all"));
    CRenderlo renderlo;
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "five.tif").c_str()), 5);
    // A last page pointer past the end names a page that cannot be read: it
    // counts, as in the image editor, and converting the file names it.
    QVERIFY(MakeDanglingLastPointerCopy(m_work + "five.tif", m_work + "dangling.tif"));
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "dangling.tif").c_str()), 6);
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "junk.tif").c_str()), 0);
    QCOMPARE(renderlo.GetTiffPageCount(Gbk(m_work + "gone.tif").c_str()), 0);
    QCOMPARE(renderlo.GetTiffPageCount(""), 0);
}

void TestRenderlo::refusalBeforeConverting_data()
{
    // What a file added to a fax is refused for at once, by its name and
    // first bytes; empty where only converting can tell.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("PDF") << "fine.pdf"
                         << "pdf" << QString();
    QTest::newRow("picture") << "photo.png"
                             << "png" << QString();
    QTest::newRow("text") << "notes.txt"
                          << "text" << QString();
    QTest::newRow("office file") << "sheet.xls"
                                 << "xls" << QString();
    QTest::newRow("damaged PDF: only converting tells") << "broken.pdf"
                                                        << "corrupt pdf" << QString();
    QTest::newRow("missing") << "gone.pdf"
                             << "nothing" << QStringLiteral("文件“gone.pdf”找不到或无法读取。");
    QTest::newRow("empty") << "empty.doc"
                           << "empty"
                           << QStringLiteral("文件“empty.doc”:文档是空的,没有可以转换的内容。");
    QTest::newRow("program") << "setup.exe"
                             << "binary" << QStringLiteral("文件“setup.exe”:不支持该文件类型。");
    QTest::newRow("PNG picture named .pdf")
        << "报价单.pdf"
        << "png"
        << QStringLiteral("文件“报价单.pdf”的内容是PNG图片,与它的扩展名“.pdf”不符。"
                          "请把扩展名改为“.png”后再添加。");
    QTest::newRow("PDF under an unknown suffix")
        << "fax.dat"
        << "pdf"
        << QStringLiteral("文件“fax.dat”的扩展名“.dat”不能识别,它的内容是PDF文档。"
                          "请把扩展名改为“.pdf”后再添加。");
    QTest::newRow("encrypted PDF")
        << "locked.pdf"
        << "encrypted pdf"
        << QStringLiteral("文件“locked.pdf”有密码保护,无法打开。请去掉密码后再添加。");
    QTest::newRow("junk named .pdf")
        << "scan.pdf"
        << "binary" << QStringLiteral("文件“scan.pdf”的内容不能识别,它不是“.pdf”文件或已损坏。");
    QTest::newRow("presentation template") << "slides.otp"
                                           << "odp" << QString();
    QTest::newRow("spreadsheet under an unknown suffix")
        << "contacts.dat"
        << "ods"
        << QStringLiteral("文件“contacts.dat”的扩展名“.dat”不能识别,它的内容是OpenDocument表格。"
                          "请把扩展名改为“.ods”后再添加。");
    QTest::newRow("text in Shift-JIS") << "memo.txt"
                                       << "shift-jis" << QString();
    QTest::newRow("text in no encoding")
        << "notes.txt"
        << "undecodable"
        << QStringLiteral("文件“notes.txt”的文字编码无法识别:从第2行起,它既不是Unicode(UTF-8、"
                          "UTF-16),也不是GB18030、Big5、Shift-JIS、EUC-KR或常见的单字节编码。"
                          "请用文本编辑器把它另存为UTF-8编码后再添加。");
    QTest::newRow("junk named .jpg")
        << "scan.jpg"
        << "binary" << QStringLiteral("文件“scan.jpg”的内容不能识别,它不是“.jpg”文件或已损坏。");
    // An office file is a ZIP package, an OLE compound file or RTF: random
    // bytes under its name are refused as junk named .pdf is, not printed
    // as a page of garbage text.
    for (const char* suffix :
         {"docx", "xlsx", "pptx", "odt", "ods", "dotx", "doc", "xls", "ppt", "wps", "rtf"})
        QTest::newRow(qPrintable(QStringLiteral("random bytes named .%1").arg(suffix)))
            << QStringLiteral("garbage.%1").arg(suffix) << "random"
            << QStringLiteral("文件“garbage.%1”的内容不能识别,它不是“.%1”文件或已损坏。")
                   .arg(suffix);
    QTest::newRow("text named .docx")
        << "letter.docx"
        << "text"
        << QStringLiteral("文件“letter.docx”的内容是纯文本,与它的扩展名“.docx”不符。"
                          "请把扩展名改为“.txt”后再添加。");
    QTest::newRow("text named .rtf")
        << "letter.rtf"
        << "text"
        << QStringLiteral("文件“letter.rtf”的内容是纯文本,与它的扩展名“.rtf”不符。"
                          "请把扩展名改为“.txt”后再添加。");
    // What programs export under the old binary names, which LibreOffice
    // reads as what it is.
    QTest::newRow("web page named .xls") << "report.xls"
                                         << "html" << QString();
    QTest::newRow("text table named .xls") << "table.xls"
                                           << "text" << QString();
    QTest::newRow("RTF named .doc") << "letter.doc"
                                    << "rtf" << QString();
}

void TestRenderlo::refusalBeforeConverting()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, refusal);
    const QString source = m_work + name;
    if (content == "pdf")
        QVERIFY(MakePdf(source, 30));
    else if (content == "corrupt pdf")
        QVERIFY(MakeCorruptPdf(source));
    else if (content == "encrypted pdf")
        QVERIFY(MakeEncryptedPdf(source));
    else if (content == "png")
        QVERIFY(MakePhoto(m_work + "made.png", 64, 48) &&
                QFile::rename(m_work + "made.png", source));
    else if (content == "text")
        QVERIFY(MakeText(source, "just some words"));
    else if (content == "xls")
        QVERIFY(QFile::copy(ExampleXls(), source));
    else if (content == "binary")
        QVERIFY(MakeText(source, QByteArray("MZ\x90\x00\x03\x00 binary", 14)));
    else if (content == "random")
        QVERIFY(MakeText(source, RandomBytes()));
    else if (content == "html")
        QVERIFY(MakeText(source, "<html><body><table><tr><td>Fax</td></tr></table></body></html>"));
    else if (content == "rtf")
        QVERIFY(MakeText(source, "{\\rtf1\\ansi Fax letter\\par }"));
    else if (content == "empty")
        QVERIFY(MakeText(source, QByteArray()));
    else if (content == "odp" || content == "ods")
        QVERIFY(MakeText(source, QByteArray("PK\x03\x04", 4) +
                                     "mimetypeapplication/vnd.oasis.opendocument." +
                                     (content == "odp" ? "presentation" : "spreadsheet")));
    else if (content == "shift-jis")
        QVERIFY(MakeText(source, QTextCodec::codecForName("Shift_JIS")
                                     ->fromUnicode(QStringLiteral(
                                         "日本語のテキストです。こんにちは世界、お元気ですか。"))));
    else if (content == "undecodable")
        QVERIFY(MakeText(source, "Summe\n\x98 und \x81 Ende\n"));

    // No tool runs: a look at the file is all it takes. Each tool a
    // conversion starts is found first on PATH as a stand-in leaving a mark.
    QTemporaryDir tools;
    for (const char* tool : {"gs", "soffice", "libreoffice", "python3"})
        QVERIFY(MakeScript(tools.filePath(QString::fromLatin1(tool)),
                           "touch \"$(dirname \"$0\")/ran\"\n"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    const QString refused = CRenderlo::RefusalOf(source);
    qputenv("PATH", path);
    QCOMPARE(refused, refusal);
    QVERIFY(!QFile::exists(tools.filePath(QStringLiteral("ran"))));
    QCOMPARE(Leftovers(m_work, {name}), QStringList());
}

// A file is opened as its conversion would open it and its pages counted,
// without writing fax pages: damage the first bytes do not show (a PDF
// Ghostscript cannot read, a TIFF cut short, a Word file that is no Word
// file inside) refuses it.
void TestRenderlo::inspectDoc_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("refused");
    QTest::newRow("PDF of four pages") << "letter.pdf"
                                       << "pdf" << 4 << false;
    QTest::newRow("damaged PDF") << "broken.pdf"
                                 << "corrupt pdf" << 0 << true;
    QTest::newRow("photo") << "photo.png"
                           << "png" << 1 << false;
    // Counted as the pages it is cut into (see longPicturesSplitBetweenLines).
    QTest::newRow("long screenshot") << "long.png"
                                     << "long png" << 3 << false;
    QTest::newRow("fax TIFF of two pages") << "fax.tif"
                                           << "fax" << 2 << false;
    QTest::newRow("fax TIFF cut short") << "cut.tif"
                                        << "cut strip" << 0 << true;
    QTest::newRow("fax TIFF whose directories loop") << "looped.tif"
                                                     << "looped" << 0 << true;
    QTest::newRow("presentation of three slides") << "slides.pptx"
                                                  << "office" << 3 << false;
    QTest::newRow("Word file that is none inside") << "letter.docx"
                                                   << "broken office" << 0 << true;
}

void TestRenderlo::inspectDoc()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(int, pages);
    QFETCH(bool, refused);
    const bool office = content.contains("office");
    if (office && ProgramRunner::FindProgram("soffice").empty())
        QSKIP("LibreOffice is not installed");
    const QString source = m_work + name;
    if (content == "pdf")
        QVERIFY(MakePdf(source, 4));
    else if (content == "corrupt pdf")
        QVERIFY(MakeCorruptPdf(source));
    else if (content == "png")
        QVERIFY(MakePhoto(source, 64, 48));
    else if (content == "long png")
        QVERIFY(MakeTextLinesPicture(source, 1080, 6000, 30, 50));
    else if (content == "fax")
        QVERIFY(
            TiffFixture::Write(source, {TiffFixture::Fax(204, 196), TiffFixture::Fax(204, 196)}));
    else if (content == "cut strip")
        QVERIFY(MakeCutTiff(source, content));
    else if (content == "looped")
        QVERIFY(MakeFaxTiff(m_work + "two.tif", 2, 50) &&
                MakeLoopedCopy(m_work + "two.tif", source) && QFile::remove(m_work + "two.tif"));
    else if (content == "office")
        QVERIFY(MakePresentation(source, 3));
    else
        QVERIFY(MakeText(source, QByteArray("PK\x03\x04 [Content_Types].xml word/document.xml "
                                            "and nothing of a document after it")));
    QVERIFY2(CRenderlo::RefusalOf(source).isEmpty(), "the first bytes pass");
    CRenderlo renderlo;
    QCOMPARE(renderlo.InitAgent("eFax"), 0);
    QString refusal;
    QCOMPARE(renderlo.InspectDoc(source, &refusal), pages);
    QCOMPARE(refusal.isEmpty(), !refused);
    if (refused)
        QCOMPARE(refusal, QStringLiteral("文件“%1”已损坏或不完整,无法打开。").arg(name));
    QCOMPARE(Leftovers(m_work, {name}), QStringList());
}

QTEST_GUILESS_MAIN(TestRenderlo)
#include "TestRenderlo.moc"
