// Reading the text of fax pages the way the client does - through
// tessary-page-text-reader (PageTextReaderProcess: libtesseract chi_sim+eng in a
// process of its own with OMP_THREAD_LIMIT=1, the page decoded from the fax
// file, the model loaded once) - against the `tesseract` command line on
// the same page in the same run (OMP_THREAD_LIMIT=1, the page as PNG), and
// how many of the known characters come back: the demo's faxes (drawn from
// the Latin texts of demo/documents/*.ps) and a page drawn from a known
// Chinese text. The first page of each demo fax is read; the letter's known
// text spans its two pages. Both sides keep to one core.
//
// The anchor is tesseract's own time for a page with its model loaded once,
// as the reader's is: one command reading a list of the page 1+N times
// less one reading it once, over N - the model's load taken out, not spread
// over the pages. It runs at the reader's priority, the least (nice 19,
// SCHED_IDLE, as the reader sets its own): on a busy machine a process at
// that priority waits for every other, which is the machine's load, not the
// reader's work. Reader and anchor run in turn in every round (five, or
// BENCH_ROUNDS); the figures are medians with the fastest and slowest round.
// A command per page, its model loaded each time, is printed beside them.
//
// Characters right = characters of the known text found in the text read,
// counted as multisets without spaces (the order of table cells differs).
// Lines: "MS name value", "PPM name value" (pages per minute), "RATIO name
// value" (reader time / anchor time), "PCT name value" and "FIGURE" rows.
#include "FaxImageFile.h"
#include "FaxTiffWriter.h"
#include "PageTextReaderProcess.h"
#include "ProcessTreeCpu.h"
#include "RatioReporter.h"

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

// Wall and CPU time of a piece of work, in ms; the CPU time of every
// process it used (the reader kept running, the tesseract commands ended),
// which tells the work from waiting for a core.
struct Cost
{
    double wall = 0;
    double cpu = 0;
};

template <typename Work> Cost CostOf(Work work)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = ProcessTreeCpu::Ms();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, ProcessTreeCpu::Ms() - cpu};
}

Cost ReaderCost(PageTextReaderProcess& reader, const QString& fax, QString* text)
{
    return CostOf([&] { *text = reader.Read(fax, 1).text; });
}

double PagesPerMinute(double ms)
{
    return ms > 0 ? 60000.0 / ms : 0;
}

// One `tesseract` command on input (an image, or a list of images read with
// the model loaded once), one core, at the reader's priority.
Cost RunTesseract(const QString& input)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    QProcess tesseract;
    tesseract.setProcessEnvironment(environment);
    return CostOf(
        [&]
        {
            tesseract.start(QStringLiteral("chrt"),
                            {QStringLiteral("--idle"), QStringLiteral("0"), QStringLiteral("nice"),
                             QStringLiteral("-n"), QStringLiteral("19"),
                             QStringLiteral("tesseract"), input, QStringLiteral("stdout"),
                             QStringLiteral("-l"), QStringLiteral("chi_sim+eng"),
                             QStringLiteral("--dpi"), QStringLiteral("204")});
            tesseract.waitForFinished(-1);
        });
}

QString SavedPng(const QImage& page, const QTemporaryDir& dir, const QString& name)
{
    const QString png = dir.filePath(name + QStringLiteral(".png"));
    page.convertToFormat(QImage::Format_Grayscale8).save(png);
    return png;
}

// A list file naming the page `copies` times.
QString PageList(const QString& png, int copies)
{
    QFile list(png + QStringLiteral(".%1.txt").arg(copies));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    for (int i = 0; i < copies; ++i)
        list.write(png.toUtf8() + '\n');
    return list.fileName();
}

// tesseract's time for the page with its model loaded once: a list of the
// page 1+kExtra times less a list of it once, over kExtra.
constexpr int kExtra = 3;
Cost AnchorCost(const QString& png)
{
    const Cost many = RunTesseract(PageList(png, 1 + kExtra));
    const Cost once = RunTesseract(PageList(png, 1));
    return {std::max(0.0, many.wall - once.wall) / kExtra,
            std::max(0.0, many.cpu - once.cpu) / kExtra};
}

struct Samples
{
    std::vector<double> reader;
    std::vector<double> anchor;
    std::vector<double> command;
    std::vector<double> readerCpu;
    std::vector<double> anchorCpu;
};

std::string Row(const std::string& what, const std::vector<double>& readerSamples,
                const std::string& anchorText, const std::vector<double>& anchorSamples,
                const RatioReporter::Goal& goal = RatioReporter::Goal())
{
    const RatioReporter::Spread reader = RatioReporter::SpreadOfSamples(readerSamples);
    const RatioReporter::Spread anchor = RatioReporter::SpreadOfSamples(anchorSamples);
    const double ratio = anchor.median > 0 ? reader.median / anchor.median : 0;
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
    return "FIGURE " + what + " | " + RatioReporter::Text(reader) + " | " + anchorText + ", " +
           RatioReporter::Text(anchor) + " | " + ratioText + " | " +
           goal.Verdict(ratio, reader.median);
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
    const double loadBefore = RatioReporter::MachineLoad();
    const int rounds = RatioReporter::RoundsWanted();
    struct Page
    {
        QString name;
        QString fax;
        QString png;
        QString known;
        QString read;
        Samples samples;
    };
    std::vector<Page> pages;
    for (const char* name : kDocuments)
    {
        const QString fax = DemoFax(QString::fromLatin1(name));
        const QImage page = DemoPage(QString::fromLatin1(name));
        if (page.isNull())
            continue;
        // The square page the reader reads, as the command line gets it.
        QImage square = page;
        if (page.dotsPerMeterY() > 0 && page.dotsPerMeterX() != page.dotsPerMeterY())
            square = page.scaled(page.width(),
                                 page.height() * page.dotsPerMeterX() / page.dotsPerMeterY());
        Page entry{QString::fromLatin1(name),
                   fax,
                   SavedPng(square, dir, QString::fromLatin1(name)),
                   ShownText(QStringLiteral(FAX_SOURCE_DIR "/demo/documents/%1.ps")
                                 .arg(QString::fromLatin1(name))),
                   QString(),
                   Samples()};
        pages.push_back(entry);
    }
    Samples all;
    for (int round = 0; round < rounds; ++round)
    {
        double readerRound = 0;
        double anchorRound = 0;
        double readerCpuRound = 0;
        double anchorCpuRound = 0;
        double commandRound = 0;
        for (Page& page : pages)
        {
            // Turn about, so that neither side always goes first.
            const bool readerFirst = round % 2 == 0;
            Cost anchor = readerFirst ? Cost() : AnchorCost(page.png);
            const Cost read = ReaderCost(reader, page.fax, &page.read);
            if (readerFirst)
                anchor = AnchorCost(page.png);
            const double command = RunTesseract(page.png).wall;
            page.samples.reader.push_back(read.wall);
            page.samples.anchor.push_back(anchor.wall);
            page.samples.command.push_back(command);
            readerRound += read.wall;
            anchorRound += anchor.wall;
            readerCpuRound += read.cpu;
            anchorCpuRound += anchor.cpu;
            commandRound += command;
        }
        all.reader.push_back(readerRound / double(pages.size()));
        all.anchor.push_back(anchorRound / double(pages.size()));
        all.command.push_back(commandRound / double(pages.size()));
        all.readerCpu.push_back(readerCpuRound / double(pages.size()));
        all.anchorCpu.push_back(anchorCpuRound / double(pages.size()));
    }
    std::vector<std::string> rows;
    for (const Page& page : pages)
    {
        const char* name = qPrintable(page.name);
        const double read = RatioReporter::SpreadOfSamples(page.samples.reader).median;
        const double anchor = RatioReporter::SpreadOfSamples(page.samples.anchor).median;
        const double command = RatioReporter::SpreadOfSamples(page.samples.command).median;
        std::printf("MS read_%s %.0f\nMS tesseract_model_once_%s %.0f\nMS tesseract_command_%s "
                    "%.0f\nPPM read_%s %.1f\nRATIO read_vs_model_once_%s %.2f\nRATIO "
                    "read_vs_command_%s %.2f\nPCT latin_characters_right_%s %.1f\n",
                    name, read, name, anchor, name, command, name, PagesPerMinute(read), name,
                    anchor > 0 ? read / anchor : 0, name, command > 0 ? read / command : 0, name,
                    CharactersRight(page.known, page.read));
    }
    if (!pages.empty())
    {
        const double read = RatioReporter::SpreadOfSamples(all.reader).median;
        const double anchor = RatioReporter::SpreadOfSamples(all.anchor).median;
        const double command = RatioReporter::SpreadOfSamples(all.command).median;
        std::printf("RATIO read_vs_model_once_all_pages %.2f\nRATIO read_vs_command_all_pages "
                    "%.2f\nPPM read_all_pages %.1f\n",
                    anchor > 0 ? read / anchor : 0, command > 0 ? read / command : 0,
                    PagesPerMinute(read));
        rows.push_back(Row("a page's text read, warm: the reader kept, its model loaded (the "
                           "demo's first pages, one core)",
                           all.reader,
                           "tesseract's own time for the page, model loaded once, at the "
                           "reader's priority",
                           all.anchor, RatioReporter::Goal::AtMost(1.1)));
        rows.push_back(Row("CPU time of that page's reading (every process)", all.readerCpu,
                           "tesseract's CPU time for the page, model loaded once", all.anchorCpu));
    }
    const QString chineseFax = ChineseFax(dir);
    const QString read = reader.Read(chineseFax, 1).text;
    std::printf("PCT chinese_characters_right %.1f\n",
                CharactersRight(WithoutSpaces(QString::fromUtf8(kChinese)), read));
    std::printf("ROUNDS %d\nLOAD %.2f %.2f\n", rounds, loadBefore, RatioReporter::MachineLoad());
    for (const std::string& row : rows)
        std::printf("%s\n", row.c_str());
    return 0;
}
