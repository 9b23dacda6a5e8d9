// Reading the text of fax pages the way the client does - through
// tessary-page-text-reader (PageTextReaderProcess: libtesseract chi_sim+eng in a
// process of its own with OMP_THREAD_LIMIT=1, the page decoded from the fax
// file, the model loaded once) - against the `tesseract` command line on
// the same page in the same run (OMP_THREAD_LIMIT=1, the page as PNG, its
// model loaded each time as a command does, and once for a list of the
// page as the reader does), and how many of the known
// characters come back: the demo's faxes (drawn from the Latin texts of
// demo/documents/*.ps) and a page drawn from a known Chinese text. The
// first page of each demo fax is read; the letter's known text spans its two
// pages. Both sides keep to one core.
//
// Characters right = characters of the known text found in the text read,
// counted as multisets without spaces (the order of table cells differs).
// Lines: "MS name value", "PPM name value" (pages per minute), "RATIO name
// value" (reader time / command time), "PCT name value".
#include "FaxImageFile.h"
#include "FaxTiffWriter.h"
#include "PageTextReaderProcess.h"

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

QString DemoFax(const QString& name)
{
    return QStringLiteral(FAX_BIN_DIR "/demo-faxes/%1.tif").arg(name);
}

QImage DemoPage(const QString& name)
{
    FaxImageFile file;
    if (!file.Open(DemoFax(name)))
        return QImage();
    return file.ReadPage(0).image;
}

// The Chinese page as a fax file, as the client would have it.
QString ChineseFax(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("chinese.tif"));
    FaxTiffWriter writer(path.toStdString());
    const QImage mono = ChinesePage().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return writer.AddImagePage(mono) && writer.Commit() ? path : QString();
}

double ReaderMs(PageTextReaderProcess& reader, const QString& fax, int runs, QString* text)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        *text = reader.Read(fax, 1).text;
    return double(timer.elapsed()) / runs;
}

double PagesPerMinute(double ms)
{
    return ms > 0 ? 60000.0 / ms : 0;
}

// One `tesseract` command on input (an image, or a list of images read with
// the model loaded once), one core.
void RunTesseract(const QString& input)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    QProcess tesseract;
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"),
                    {input, QStringLiteral("stdout"), QStringLiteral("-l"),
                     QStringLiteral("chi_sim+eng"), QStringLiteral("--dpi"),
                     QStringLiteral("204")});
    tesseract.waitForFinished(-1);
}

QString SavedPng(const QImage& page, const QTemporaryDir& dir)
{
    const QString png = dir.filePath(QStringLiteral("page.png"));
    page.convertToFormat(QImage::Format_Grayscale8).save(png);
    return png;
}

// A command for each page, its model loaded each time.
double CommandLineMs(const QImage& page, const QTemporaryDir& dir, int runs)
{
    const QString png = SavedPng(page, dir);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        RunTesseract(png);
    return double(timer.elapsed()) / runs;
}

// One command for all the runs (a list of the page), its model loaded once
// as the reader's is: the time of a page alone.
double CommandLineModelOnceMs(const QImage& page, const QTemporaryDir& dir, int runs)
{
    const QString png = SavedPng(page, dir);
    QFile list(dir.filePath(QStringLiteral("pages.txt")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    for (int i = 0; i < runs; ++i)
        list.write(png.toUtf8() + '\n');
    list.close();
    QElapsedTimer timer;
    timer.start();
    RunTesseract(list.fileName());
    return double(timer.elapsed()) / runs;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    PageTextReaderProcess reader(QStringLiteral(FAX_BIN_DIR "/tessary-page-text-reader"));
    QElapsedTimer start;
    start.start();
    QString error;
    if (!reader.Start(&error))
    {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("MS reader_start_model_loaded %lld\n", start.elapsed());
    const int runs = 3;
    double readerTotal = 0;
    double commandTotal = 0;
    double modelOnceTotal = 0;
    for (const char* name : kDocuments)
    {
        const QString fax = DemoFax(QString::fromLatin1(name));
        const QImage page = DemoPage(QString::fromLatin1(name));
        if (page.isNull())
            continue;
        const QString known = ShownText(
            QStringLiteral(FAX_SOURCE_DIR "/demo/documents/%1.ps").arg(QString::fromLatin1(name)));
        QString read;
        const double readerMs = ReaderMs(reader, fax, runs, &read);
        // The square page the reader reads, as the command line gets it.
        QImage square = page;
        if (page.dotsPerMeterY() > 0 && page.dotsPerMeterX() != page.dotsPerMeterY())
            square = page.scaled(page.width(),
                                 page.height() * page.dotsPerMeterX() / page.dotsPerMeterY());
        const double commandMs = CommandLineMs(square, dir, runs);
        const double modelOnceMs = CommandLineModelOnceMs(square, dir, runs);
        readerTotal += readerMs;
        commandTotal += commandMs;
        modelOnceTotal += modelOnceMs;
        std::printf("MS tesseract_command_model_once_%s %.0f\nRATIO read_vs_command_model_once_%s "
                    "%.2f\n",
                    name, modelOnceMs, name, readerMs / modelOnceMs);
        std::printf("MS read_%s %.0f\nMS tesseract_command_%s %.0f\nPPM read_%s %.1f\n"
                    "PPM tesseract_command_%s %.1f\nRATIO read_vs_command_%s %.2f\n"
                    "PCT latin_characters_right_%s %.1f\n",
                    name, readerMs, name, commandMs, name, PagesPerMinute(readerMs), name,
                    PagesPerMinute(commandMs), name, readerMs / commandMs, name,
                    CharactersRight(known, read));
    }
    if (commandTotal > 0)
        std::printf("RATIO read_vs_command_all_pages %.2f\nRATIO "
                    "read_vs_command_model_once_all_pages %.2f\nPPM read_all_pages %.1f\n",
                    readerTotal / commandTotal, readerTotal / modelOnceTotal,
                    PagesPerMinute(readerTotal / std::size(kDocuments)));
    const QString chineseFax = ChineseFax(dir);
    const QString read = reader.Read(chineseFax, 1).text;
    std::printf("PCT chinese_characters_right %.1f\n",
                CharactersRight(WithoutSpaces(QString::fromUtf8(kChinese)), read));
    return 0;
}
