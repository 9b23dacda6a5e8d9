/*
 * Runs CRenderlo on text and PostScript fixtures and on files built in a temporary directory,
 * checking the result code, the failure detail, the log and the page count of the fax image it
 * writes. Every slot is data-driven. Each row goes through Convert, which starts a fresh
 * CRenderlo, records the Qt messages raised during ConvertDoc, and opens the output with
 * FaxImageFile to count its pages. The refusal rows also call CRenderlo::RefusalOf before
 * converting, so both the up-front check and the conversion must name the same cause.
 */
#include "CRenderlo.h"
#include "DocumentSniffer.h"
#include "FaxImageFile.h"
#include "GbkCodec.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Documents written by data/make_text_documents.py.
QString Fixture(const QString& name)
{
    // FAX_TEST_DATA_DIR is a string literal macro, so it joins the "/" literal at compile time and
    // the name is appended at run time.
    return QStringLiteral(FAX_TEST_DATA_DIR "/") + name;
}

// Set only while ConvertDoc runs; when it is null, RecordMessage drops the message instead of
// passing it to another handler.
QStringList* g_messages = nullptr;

void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_messages)
        g_messages->append(message);
}

// Defaults mean no result: code stays -1 if InitAgent fails, and pages stays 0 unless the
// conversion succeeds and the target opens.
struct Converted
{
    int code = -1;
    int pages = 0;
    QString detail;
    QStringList log;
};

Converted Convert(const QString& source, const QString& target)
{
    Converted converted;
    QFile::remove(target); // what an earlier row left
    CRenderlo renderlo;
    // Returning here happens before the handler is installed, so a failed agent leaves the handler
    // untouched and the test fails on the code comparison.
    if (renderlo.InitAgent("eFax") != 0)
        return converted;
    // The log pointer is set before the handler goes in, so no message reaches RecordMessage while
    // it points nowhere.
    g_messages = &converted.log;
    const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
    // Both paths go over as GBK C strings; the temporary std::strings live until the end of the
    // full expression, which keeps c_str valid during the call.
    converted.code = renderlo.ConvertDoc(GbkCodec::PathToGbk(source).c_str(),
                                         GbkCodec::PathToGbk(target).c_str());
    // The previous handler is restored and the pointer cleared before returning, because
    // converted.log is a local that the returned copy replaces.
    qInstallMessageHandler(previous);
    g_messages = nullptr;
    converted.detail = GbkCodec::ToUnicode(renderlo.TakeFailureDetail());
    FaxImageFile file;
    // Pages are counted only on RENDERLO_OK; if the target cannot be opened, pages stays 0.
    if (converted.code == RENDERLO_OK && file.Open(target))
        converted.pages = file.PageCount();
    return converted;
}
} // namespace

// Text and PostScript as other programs write them, on the real tools.
class TestTextAndPostScriptDocuments : public QObject
{
    Q_OBJECT
private slots:
    // init runs before every row; m_work is one directory shared by all rows, which is why Convert
    // removes out.tif first.
    void init() { QVERIFY(m_work.isValid()); }
    void formFeedsStartPages_data();
    void formFeedsStartPages();
    void legacyChineseEncodingIsNamedInTheLog_data();
    void legacyChineseEncodingIsNamedInTheLog();
    void documentsWithoutContent_data();
    void documentsWithoutContent();
    void refusalsNameTheCause_data();
    void refusalsNameTheCause();

private:
    QTemporaryDir m_work;
};

// Each row pairs a fixture with the page count expected after converting it.
void TestTextAndPostScriptDocuments::formFeedsStartPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");
    QTest::newRow("UTF-8") << "letter-utf8.txt" << 2;
    QTest::newRow("UTF-8 with BOM, CR LF") << "letter-utf8-bom.txt" << 2;
    QTest::newRow("GBK") << "letter-gbk.txt" << 2;
    QTest::newRow("GB2312") << "letter-gb2312.txt" << 2;
    QTest::newRow("UTF-16 as Notepad saves it") << "letter-utf16.txt" << 2;
    QTest::newRow("inside a line, and one at the end") << "three-pages.txt" << 3;
    QTest::newRow("no form feed") << "gb18030.txt" << 1;
}

void TestTextAndPostScriptDocuments::formFeedsStartPages()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    const Converted converted = Convert(Fixture(name), m_work.filePath(QStringLiteral("out.tif")));
    // RENDERLO_NO_OFFICE turns the row into a skip rather than a failure.
    if (converted.code == RENDERLO_NO_OFFICE)
        QSKIP("LibreOffice is not installed");
    QCOMPARE(converted.code, int(RENDERLO_OK));
    QCOMPARE(converted.pages, pages);
}

void TestTextAndPostScriptDocuments::legacyChineseEncodingIsNamedInTheLog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");
    QTest::newRow("traditional, Big5") << "big5.txt"
                                       << "read as Big5";
    QTest::newRow("simplified, GB18030") << "gb18030.txt"
                                         << "read as GB18030";
}

void TestTextAndPostScriptDocuments::legacyChineseEncodingIsNamedInTheLog()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    const Converted converted = Convert(Fixture(name), m_work.filePath(QStringLiteral("out.tif")));
    if (converted.code == RENDERLO_NO_OFFICE)
        QSKIP("LibreOffice is not installed");
    QCOMPARE(converted.code, int(RENDERLO_OK));
    // filter matches substrings, so exactly one log line may contain the phrase; on failure the
    // whole log is printed.
    QVERIFY2(converted.log.filter(logged).size() == 1, qPrintable(converted.log.join('\n')));
}

void TestTextAndPostScriptDocuments::documentsWithoutContent_data()
{
    // Refused with a word, before and at converting; a PostScript file that
    // Ghostscript runs without error but that draws nothing is not damaged.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("refusal");
    const QString blank = QStringLiteral("文件“%1”:文档中只有空行或空格,没有可以转换的内容。");
    QTest::newRow("a line end alone") << "line-end.txt" << int(RENDERLO_EMPTY_FILE)
                                      << blank.arg("line-end.txt") << blank.arg("line-end.txt");
    QTest::newRow("blanks and line ends") << "blanks.txt" << int(RENDERLO_EMPTY_FILE)
                                          << blank.arg("blanks.txt") << blank.arg("blanks.txt");
    QTest::newRow("valid PostScript without a page")
        << "no-page.ps" << int(RENDERLO_EMPTY_FILE)
        << QStringLiteral("文件“no-page.ps”没有可以打印的页:文档本身完好,但它不画出任何一页。")
        << QString();
    QTest::newRow("PostScript beginning with a comment")
        << "commented.ps" << int(RENDERLO_OK) << QString() << QString();
}

void TestTextAndPostScriptDocuments::documentsWithoutContent()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, detail);
    QFETCH(QString, refusal);
    // An empty QString from RefusalOf means the file is not refused before converting.
    QCOMPARE(CRenderlo::RefusalOf(Fixture(name)), refusal);
    const QString target = m_work.filePath(QStringLiteral("out.tif"));
    const Converted converted = Convert(Fixture(name), target);
    QCOMPARE(converted.code, code);
    QCOMPARE(converted.detail, detail);
    // A refused document must produce no pages and no output file, while a successful one here is
    // always a single page.
    QCOMPARE(converted.pages, code == RENDERLO_OK ? 1 : 0);
    QCOMPARE(QFile::exists(target), code == RENDERLO_OK);
}

void TestTextAndPostScriptDocuments::refusalsNameTheCause_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: a link to a file that is gone
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("detail");
    const QString gone = QStringLiteral("文件不存在: 报价单.pdf");
    // The same text is expected from RefusalOf and as the conversion detail.
    QTest::newRow("dangling link") << QStringLiteral("报价单.pdf") << QByteArray() << gone << gone;
    // The ISO media header of a phone's photo: size, "ftyp", brand, version,
    // compatible brands.
    const QByteArray heic = QByteArray::fromHex("00000018") + "ftypheic" + QByteArray(4, '\0') +
                            "mif1heic" + QByteArray(64, '\0');
    const QString heicText =
        QStringLiteral("文件“IMG_0001.heic”是HEIC图片,"
                       "这种格式不能转换为传真。请把它另存为JPEG或PNG图片后再添加。");
    QTest::newRow("HEIC photo") << "IMG_0001.heic" << heic << heicText << heicText;
    // The bytes are a RIFF WebP header, but the name ends in .jpg, so the expected text shows the
    // cause is found from the content.
    const QByteArray webp =
        "RIFF" + QByteArray::fromHex("40000000") + "WEBPVP8 " + QByteArray(64, '\0');
    const QString webpText = QStringLiteral(
        "文件“photo.jpg”是WebP图片,这种格式不能转换为传真。请把它另存为JPEG或PNG图片后再添加。");
    QTest::newRow("WebP named .jpg") << "photo.jpg" << webp << webpText << webpText;
}

void TestTextAndPostScriptDocuments::refusalsNameTheCause()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QFETCH(QString, detail);
    const QString path = m_work.filePath(name);
    if (bytes.isEmpty())
        QVERIFY(QFile::link(m_work.filePath(QStringLiteral("moved-away.pdf")), path));
    else
    {
        QFile file(path);
        // The write must put every byte down, or the file would not hold the header the row
        // depends on.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QCOMPARE(CRenderlo::RefusalOf(path), refusal);
    const Converted converted = Convert(path, m_work.filePath(QStringLiteral("out.tif")));
    // Only failure is required here, not a particular code; the detail carries the cause.
    QVERIFY(converted.code != RENDERLO_OK);
    QCOMPARE(converted.detail, detail);
    QFile::remove(path);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestTextAndPostScriptDocuments)
#include "TestTextAndPostScriptDocuments.moc"
