// Reading the text of fax pages with PageTextReader (libtesseract, chi_sim+
// eng, one core) against the `tesseract` command line on the same page in
// the same run (OMP_THREAD_LIMIT=1, the page as PNG, its model loaded each
// time as a command does), and how many of the known characters come back:
// the demo's faxes (drawn from the Latin texts of tests/support/demo/*.ps)
// and a page drawn from a known Chinese text. The first page of each demo
// fax is read; the letter's known text spans its two pages.
//
// Characters right = characters of the known text found in the text read,
// counted as multisets without spaces (the order of table cells differs).
// Last lines: "MS name value", "RATIO name value", "PCT name value".
#include "FaxImageFile.h"
#include "PageTextReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
const char* const kDocuments[] = {"letter", "quote", "notice", "catalogue"};

const char kChinese[] = "关于二〇二五年第一季度办公用品采购的通知\n"
                        "各部门：根据公司年度预算，现将第一季度办公用品采购安排通知如下。\n"
                        "一、采购范围包括复印纸、硒鼓、传真纸、文件夹和白板笔。\n"
                        "二、请各部门于三月十日前报送需求清单，逾期不再受理。\n"
                        "三、供应商须在合同签订后十五日内送货，违约金按合同第三条执行。\n"
                        "联系人：王丽  电话：021-6123 0002  传真：021-6123 0003";

QString WithoutSpaces(const QString& text)
{
    return QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
}

// The strings a PostScript document shows: the texts in parentheses.
QString ShownText(const QString& psPath)
{
    QFile file(psPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text;
    static const QRegularExpression shown(QStringLiteral("\\(((?:[^()\\\\]|\\\\.)*)\\)"));
    for (const QString& line : QString::fromLatin1(file.readAll()).split('\n'))
    {
        if (line.trimmed().startsWith('%'))
            continue;
        auto it = shown.globalMatch(line);
        while (it.hasNext())
            text += it.next().captured(1).remove('\\');
    }
    return WithoutSpaces(text);
}

double CharactersRight(const QString& known, const QString& read)
{
    QHash<QChar, int> found;
    for (QChar c : WithoutSpaces(read))
        ++found[c];
    int right = 0;
    for (QChar c : known)
        if (found.value(c) > 0)
        {
            --found[c];
            ++right;
        }
    return known.isEmpty() ? 0 : 100.0 * right / known.size();
}

QImage ChinesePage()
{
    QImage page(1728, 2200, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    page.setDotsPerMeterX(8031); // 204 dpi
    page.setDotsPerMeterY(8031);
    QPainter painter(&page);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(34); // 12 pt at 204 dpi
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(120, 160, 1500, 1800), Qt::AlignLeft | Qt::TextWordWrap,
                     QString::fromUtf8(kChinese));
    return page;
}

QImage DemoPage(const QString& name)
{
    FaxImageFile file;
    if (!file.Open(QStringLiteral(FAX_BIN_DIR "/demo-faxes/%1.tif").arg(name)))
        return QImage();
    return file.ReadPage(0).image;
}

double CommandLineMs(const QImage& page, const QTemporaryDir& dir, int runs)
{
    const QString png = dir.filePath(QStringLiteral("page.png"));
    page.convertToFormat(QImage::Format_Grayscale8).save(png);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
    {
        QProcess tesseract;
        tesseract.setProcessEnvironment(environment);
        tesseract.start(QStringLiteral("tesseract"),
                        {png, QStringLiteral("stdout"), QStringLiteral("-l"),
                         QStringLiteral("chi_sim+eng"), QStringLiteral("--dpi"),
                         QStringLiteral("204")});
        tesseract.waitForFinished(-1);
    }
    return double(timer.elapsed()) / runs;
}
} // namespace

int main(int argc, char** argv)
{
    // Tesseract's OpenMP reads its limit when the library loads: the run
    // starts again with one core's limit set, as a background reader would.
    if (std::getenv("OMP_THREAD_LIMIT") == nullptr)
    {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    PageTextReader reader;
    if (!reader.IsReady())
    {
        std::fprintf(stderr, "no Tesseract model chi_sim+eng\n");
        return 1;
    }
    const int runs = 3;
    for (const char* name : kDocuments)
    {
        const QImage page = DemoPage(QString::fromLatin1(name));
        if (page.isNull())
            continue;
        const QString known = ShownText(QStringLiteral(FAX_SOURCE_DIR "/tests/support/demo/%1.ps")
                                            .arg(QString::fromLatin1(name)));
        std::string read;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            read = reader.Read(page);
        const double readerMs = double(timer.elapsed()) / runs;
        // The square page the reader reads, as the command line gets it.
        QImage square = page;
        if (page.dotsPerMeterY() > 0 && page.dotsPerMeterX() != page.dotsPerMeterY())
            square = page.scaled(page.width(),
                                 page.height() * page.dotsPerMeterX() / page.dotsPerMeterY());
        const double commandMs = CommandLineMs(square, dir, runs);
        std::printf("MS read_%s %.0f\nMS tesseract_command_%s %.0f\nRATIO read_vs_command_%s "
                    "%.2f\nPCT latin_characters_right_%s %.1f\n",
                    name, readerMs, name, commandMs, name, readerMs / commandMs, name,
                    CharactersRight(known, QString::fromStdString(read)));
    }
    const QImage chinese = ChinesePage();
    const std::string read = reader.Read(chinese);
    std::printf(
        "PCT chinese_characters_right %.1f\n",
        CharactersRight(WithoutSpaces(QString::fromUtf8(kChinese)), QString::fromStdString(read)));
    std::printf("PAGES_PER_MINUTE_ONE_CORE see MS read_* (60000 / ms)\n");
    return 0;
}
