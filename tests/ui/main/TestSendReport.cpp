// Send reports: the PDF's text read back with pdftotext for faxes in every
// send state and for the text read off their pages, its pages and page
// size with pdfinfo, and its reduced page taken out with pdfimages and
// compared with the fax's pages.

#include "ClientFixture.h"

#include "FakeFaxImage.h"
#include "FaxImageFile.h"
#include "FaxInfoTypes.h"
#include "GbkCodec.h"
#include "SendReport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace
{
// Returns the program's standard output, or an empty string when the program does not finish
// within 30 seconds or exits non-zero. A failed tool therefore shows up as an empty text that no
// expected pattern matches, and the messages print that empty text.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString& pdf)
{
    // "-layout" keeps the table's columns on one text line, so a number, its state, its reason and
    // its retries can be matched with one pattern. "-" sends the text to standard output for Run
    // to read.
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// The rows below expect state 0 as 等待发送, 1 as 正在发送, 2 as 发送成功 and 3 as 发送失败. Error 3 with 3
// retries reads back as "被叫用户忙" followed by "3".
FAX_INFO_NUMBER Number(const char* num, uint8_t state, uint8_t error = 0, int retries = 0)
{
    FAX_INFO_NUMBER number;
    number.num = num;
    number.state_code = state;
    number.error_code = error;
    number.retrytime = retries;
    return number;
}

// Every report in these tests shares this fax: id 7001, a fixed subject and 3 pages. time_up is
// built in local time, so the "发送时间" line matches only when the report also formats in local time.
// time_end lies 300 seconds after the start.
FAX_INFO_SEND Fax(const std::vector<FAX_INFO_NUMBER>& numbers)
{
    FAX_INFO_SEND fax;
    fax.fax_seq_id = 7001;
    fax.fax_subject = GbkCodec::FromUnicode(QStringLiteral("2024年第三季度报价"));
    fax.fax_pages = 3;
    fax.time_up = uint32_t(QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5)).toSecsSinceEpoch());
    fax.time_begin = fax.time_up;
    fax.time_end = fax.time_up + 300;
    fax.numbers = numbers;
    return fax;
}

// Mean difference of two grey pictures of the same size, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b)
{
    // b is scaled to a's size after the grey conversion, so the two pictures need not match in
    // size. The result is the mean absolute difference per pixel: 0 for identical pictures and 255
    // when black meets white everywhere.
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8).scaled(x.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(int(x.constScanLine(row)[col]) - int(y.constScanLine(row)[col]));
    return sum / (x.width() * x.height());
}

// Files of this process may not grow past bytes while it lives, as on a
// disk that is full: writes beyond fail (even for root) instead of raising
// SIGXFSZ.
class FileSizeLimit
{
public:
    // The constructor ignores SIGXFSZ before it lowers the limit. Otherwise the first write past
    // the limit would end the test process rather than fail with an error. Only the soft limit is
    // lowered, so the unchanged hard limit lets the destructor raise it again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The destructor undoes the constructor's steps in reverse order: the old limit first, then
    // the old handler. Copies are deleted so that no second object can restore the same state
    // twice.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The limits as they were before this object, restored on destruction.
    rlimit m_before{};
    // The SIGXFSZ handler in place before this object, restored on destruction.
    void (*m_signal)(int) = nullptr;
};
} // namespace

class TestSendReport : public QObject
{
    Q_OBJECT

private slots:
    void reportReadsBack_data();
    void reportReadsBack();
    void pageTextReadsBack_data();
    void pageTextReadsBack();
    void thumbnailIsTheFirstPage();
    void unwritableFolderKeepsNothingHalf();
};

void TestSendReport::reportReadsBack_data()
{
    // kind picks the number set that reportReadsBack builds. pages is the page count that pdfinfo
    // must report.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("lines"); // each must be on one line of the text
    // These are plain substrings that must not appear, unlike the regex patterns in lines.
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("all sent") << 0 << 1
                              << QStringList{QStringLiteral("075588123456 +发送成功"),
                                             QStringLiteral("02087654321 +发送成功"),
                                             QStringLiteral("成功 2, 失败 0, 未完成 0")}
                              << QStringList{QStringLiteral("仍在发送"),
                                             QStringLiteral("发送失败")};
    QTest::newRow("some failed") << 1 << 1
                                 << QStringList{QStringLiteral("075588123456 +发送成功"),
                                                QStringLiteral(
                                                    "075512340044 +发送失败 +被叫用户忙 +3"),
                                                QStringLiteral("成功 1, 失败 1, 未完成 0")}
                                 << QStringList{QStringLiteral("仍在发送")};
    QTest::newRow("still sending") << 2 << 1
                                   << QStringList{QStringLiteral("075588123456 +发送成功"),
                                                  QStringLiteral("02087654321 +正在发送 .*未完成"),
                                                  QStringLiteral("01065432198 +等待发送 .*未完成"),
                                                  QStringLiteral("仍在发送: 2 个号码尚未完成")}
                                   << QStringList{};
    // Checks rows 1, 37, 38 and 70 of the 70 numbers. For example, i = 36 expects "37
    // +075588010036 +发送成功".
    QStringList seventy;
    for (int i : {0, 36, 37, 69})
        seventy << QStringLiteral("%1 +0755880%2 +发送成功").arg(i + 1).arg(10000 + i);
    // A second page footer must exist, while "第 3/" must not, so the 70 numbers take exactly two
    // pages.
    QTest::newRow("70 numbers") << 3 << 2 << (seventy << QStringLiteral("第 2/2 页"))
                                << QStringList{QStringLiteral("第 3/")};
}

// The subject, send time, pages and every number's line are in the PDF's
// text; the report is A4 and takes the pages the numbers need.
void TestSendReport::reportReadsBack()
{
    QFETCH(int, kind);
    QFETCH(int, pages);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    std::vector<FAX_INFO_NUMBER> numbers;
    if (kind == 0)
        numbers = {Number("075588123456", 2), Number("02087654321", 2)};
    else if (kind == 1)
        numbers = {Number("075588123456", 2), Number("075512340044", 3, 3, 3)};
    else if (kind == 2)
        numbers = {Number("075588123456", 2), Number("02087654321", 1), Number("01065432198", 0)};
    else
        for (int i = 0; i < 70; ++i)
            numbers.push_back(
                Number(QStringLiteral("0755880%1").arg(10000 + i).toLatin1().constData(), 2));
    QTemporaryDir folder;
    // No fax image is passed, so these reports are built without a reduced page.
    const SendReport report(Fax(numbers), QString());
    const QString pdf = folder.filePath(QStringLiteral("报告.pdf"));
    QString error;
    QVERIFY2(report.WritePdf(pdf, &error), qPrintable(error));

    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +%1\\n").arg(pages))),
             qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
    const QString text = PdfText(pdf);
    // The lines every report has are put before the row's own lines. Each entry is matched as a
    // regular expression.
    for (const QString& expected :
         QStringList{QStringLiteral("发送报告"), QStringLiteral("主题: 2024年第三季度报价"),
                     QStringLiteral("发送时间: 2026-03-09 14:30:05"), QStringLiteral("页数: 3")} +
             lines)
        QVERIFY2(text.contains(QRegularExpression(expected)),
                 qPrintable(QStringLiteral("\"%1\" not in:\n%2").arg(expected, text)));
    for (const QString& missing : absent)
        QVERIFY2(!text.contains(missing), qPrintable(missing));
}

using PageTexts = std::vector<FaxSearchIndex::PageText>;
// QTest::addColumn and QFETCH need the vector type registered with the meta-type system.
Q_DECLARE_METATYPE(PageTexts)

void TestSendReport::pageTextReadsBack_data()
{
    QTest::addColumn<PageTexts>("texts");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("present"); // each a pattern on one line of the text
    QTest::addColumn<QStringList>("absent");
    // Tags, quotes and an entity, escaped below as a regex, must appear literally in the text.
    // This shows the report draws them rather than interpreting them.
    const QString markup = QStringLiteral("报价单 <b>A & B</b> \"quoted\" 'one' &amp; <br/>");
    // Each entry holds a page number, whether the page was read, and its text. The unread page 2
    // gets its own note, which pages 1 and 3 must not get.
    QTest::newRow("pages 1 and 3 read, 2 not")
        << PageTexts{{1, true, markup.toStdString()},
                     {2, false, ""},
                     {3, true, "合计 100 元\n请于三日内回复"}}
        << 2 << QStringList{QStringLiteral("页面上识别的文字"),
                            QStringLiteral("— *第 *1 *页 *—"),
                            QRegularExpression::escape(markup),
                            QStringLiteral("第 2 页的文字尚未识别"),
                            QStringLiteral("— *第 *3 *页 *—"),
                            QStringLiteral("^ *合计 100 元 *$"),
                            QStringLiteral("^ *请于三日内回复 *$"),
                            QStringLiteral("第 2/2 页")}
        << QStringList{QStringLiteral("第 1 页的文字尚未识别"),
                       QStringLiteral("第 3 页的文字尚未识别")};
    // With no page read, the whole page-text section is left out, so neither "识别" nor the page
    // dividers appear.
    QTest::newRow("no page read") << PageTexts{{1, false, ""}, {2, false, ""}, {3, false, ""}} << 1
                                  << QStringList{QStringLiteral("第 1/1 页")}
                                  << QStringList{QStringLiteral("识别"), QStringLiteral("—")};
    // Read text that is only blanks still counts as read. It gets the "没有识别出文字" note, not the
    // not-yet-read one.
    QTest::newRow("a page read with nothing on it")
        << PageTexts{{1, true, "  "}} << 2 << QStringList{QStringLiteral("没有识别出文字")}
        << QStringList{QStringLiteral("尚未识别")};
    // 150 lines and a paragraph far wider than the page: every word is
    // there, wrapped, on the pages they need.
    std::string many;
    for (int i = 1; i <= 150; ++i)
        many += "line " + std::to_string(i) + "\n";
    std::string wide;
    for (int i = 1; i <= 60; ++i)
        wide += "word" + std::to_string(i) + " ";
    // Both the first and last of the 150 lines must appear, and "…" must not, so the text is
    // wrapped and flowed over pages, never cut short.
    QTest::newRow("long text flows over pages")
        << PageTexts{{1, true, many}, {2, true, wide}} << 4
        << QStringList{QStringLiteral("^ *line 1 *$"), QStringLiteral("^ *line 150 *$"),
                       QStringLiteral("word1 word2"), QStringLiteral("word60"),
                       QStringLiteral("第 4/4 页")}
        << QStringList{QStringLiteral("…"), QStringLiteral("第 5/")};
}

// The text read off the fax's pages follows the table, page by page, as
// the text it is: markup and entities are drawn, never taken.
void TestSendReport::pageTextReadsBack()
{
    QFETCH(PageTexts, texts);
    QFETCH(int, pages);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QTemporaryDir folder;
    const SendReport report(Fax({Number("075588123456", 2)}), QString(), texts);
    // The page count known before writing must agree with what pdfinfo finds in the written file.
    QCOMPARE(report.PageCount(), pages);
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY2(report.WritePdf(pdf, &error), qPrintable(error));
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +%1\\n").arg(pages))),
             qPrintable(info));
    const QString text = PdfText(pdf);
    // MultilineOption lets ^ and $ match at each line of the text, not just at its ends.
    for (const QString& expected : present)
        QVERIFY2(text.contains(QRegularExpression(expected, QRegularExpression::MultilineOption)),
                 qPrintable(QStringLiteral("\"%1\" not in:\n%2").arg(expected, text)));
    for (const QString& missing : absent)
        QVERIFY2(!text.contains(missing), qPrintable(missing));
}

// The reduced page on the report is the fax's first page, not another.
void TestSendReport::thumbnailIsTheFirstPage()
{
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("fax.tif"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The image is written to a file because the report takes a path, not image data.
    file.write(FakeFaxImage::Make(2, 3));
    file.close();
    const SendReport report(Fax({Number("075588123456", 2)}), image);
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY(report.WritePdf(pdf, &error));
    QProcess extract;
    extract.start(QStringLiteral("pdfimages"),
                  {QStringLiteral("-png"), pdf, folder.filePath(QStringLiteral("img"))});
    QVERIFY(extract.waitForFinished(30000) && extract.exitCode() == 0);
    // pdfimages names its outputs img-NNN.png. Exactly one image means the reduced page is the
    // only picture on the report.
    const QStringList images = QDir(folder.path()).entryList({QStringLiteral("img-*.png")});
    QCOMPARE(images.size(), 1);
    const QImage shown(folder.filePath(images.first()));
    QVERIFY(!shown.isNull());
    FaxImageFile fax;
    QVERIFY(fax.Open(image));
    const double first = MeanDifference(shown, fax.ReadPage(0).image);
    const double second = MeanDifference(shown, fax.ReadPage(1).image);
    // A difference below 10 alone could hold for any page of similar look. It must also be under
    // half the difference to page 2, so it is page 1 that is shown.
    QVERIFY2(first < 10 && first < second / 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(first).arg(second)));
}

// A report that cannot be written says why and leaves an older one as it
// was, with no half-written file beside it.
void TestSendReport::unwritableFolderKeepsNothingHalf()
{
    QTemporaryDir folder;
    const SendReport report(Fax({Number("075588123456", 2)}), QString());
    QString error;
    // The folder "missing" does not exist. The write must fail with a reason and create nothing at
    // all, not even that folder.
    QVERIFY(!report.WritePdf(folder.filePath(QStringLiteral("missing/report.pdf")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QDir(folder.path()).isEmpty());

    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    {
        // The limit is scoped, so it is lifted before the checks below read and list files.
        const FileSizeLimit diskFull(512); // the report is larger
        error.clear();
        QVERIFY(!report.WritePdf(pdf, &error));
    }
    QVERIFY(!error.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();
    // Hidden files are listed as well, so a leftover temporary file from the failed write would
    // make this comparison fail.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("report.pdf")});

    // With the limit gone, the same path is written whole and replaces the three-byte file.
    QVERIFY(report.WritePdf(pdf, &error));
    QVERIFY(QFileInfo(pdf).size() > 1000);
}

QTEST_MAIN(TestSendReport)
#include "TestSendReport.moc"
