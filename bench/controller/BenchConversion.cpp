// Conversion and merging on the real tools, each beside its plain baseline on
// the same files in the same run, every baseline doing the converter's work
// (Ghostscript with the page size and fit options the converter passes):
// - one 10-page PDF against one plain gs, and a Chinese PDF whose font is
//   not embedded (the stand-in CJK font has to be loaded);
// - 10 text pages as scanning and page tools leave them (MediaBox away from
//   the origin, a CropBox, /Rotate 270) against the same pages upright;
// - four 10-page PDF attachments of one fax, converted side by side,
//   against one plain gs of one of them and four plain gs run in parallel;
// - one long PDF (CONVERT_LONG_PAGES, 40 pages) against one plain gs and
//   against gs in page ranges run in parallel and joined by tiffcp;
// - a PDF of scanned pages (CONVERT_SCANNED_PAGES, 16), whose pages are
//   Ghostscript's work rather than its start, against one plain gs;
// - 20 fax files of 15 pages made into one fax, against tiffcp (which
//   decodes and re-encodes every page), with the bytes the process wrote;
// - office documents: the spreadsheet sample with LibreOffice started for
//   it and with the LibreOffice kept running, and a 1-page .docx 3 s after
//   the compose window started LibreOffice in the background.
// Sizes: CONVERT_PDF_PAGES (10), CONVERT_LONG_PAGES (40),
// CONVERT_SCANNED_PAGES (16), CONVERT_FAXES (20).
// The last lines are "RATIO name value" and "MS name value" / "MB name
// value", medians of the repetitions, for scripts.
#include "CObjDocConvert.h"
#include "CRenderlo.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"
#include "GhostscriptServer.h"
#include "OfficeServer.h"
#include "ProgramRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

namespace
{
constexpr int kTimeoutMs = 600000;

int SizeFromEnv(const char* name, int fallback)
{
    const QByteArray value = qgetenv(name);
    const int size = value.toInt();
    return size > 0 ? size : fallback;
}

struct Files
{
    QTemporaryDir dir;
    QString pdf;                  // CONVERT_PDF_PAGES pages of text
    QString uprightPdf;           // as many text pages, A4 at the origin
    QString turnedPdf;            // the same, away from the origin, cropped, turned
    std::vector<QString> fourPdf; // four copies of it, as four attachments
    QString longPdf;              // CONVERT_LONG_PAGES pages
    QString scannedPdf;           // CONVERT_SCANNED_PAGES scanned pages
    int longPages = 0;
    QString cjkPdf;             // Chinese and digits in STSong-Light, not embedded
    std::vector<QString> faxes; // CONVERT_FAXES fax files of 15 pages
    QString docx;               // a 1-page Word document
    QString Path(const QString& name) const { return dir.filePath(name); }
};

Files& Shared()
{
    static Files files;
    static bool made = false;
    if (!made)
    {
        made = true;
        files.pdf = files.Path("ten.pdf");
        ConversionFixtures::MakePdf(files.pdf, SizeFromEnv("CONVERT_PDF_PAGES", 10));
        files.uprightPdf = files.Path("upright.pdf");
        ConversionFixtures::MakeTextPdf(files.uprightPdf, SizeFromEnv("CONVERT_PDF_PAGES", 10),
                                        ConversionFixtures::PageBoxes::Upright);
        files.turnedPdf = files.Path("turned.pdf");
        ConversionFixtures::MakeTextPdf(files.turnedPdf, SizeFromEnv("CONVERT_PDF_PAGES", 10),
                                        ConversionFixtures::PageBoxes::TurnedAwayFromOrigin);
        for (int i = 1; i <= 4; ++i)
        {
            files.fourPdf.push_back(files.Path(QString::asprintf("attachment%d.pdf", i)));
            QFile::copy(files.pdf, files.fourPdf.back());
        }
        files.longPages = SizeFromEnv("CONVERT_LONG_PAGES", 40);
        files.longPdf = files.Path("long.pdf");
        ConversionFixtures::MakePdf(files.longPdf, files.longPages);
        files.scannedPdf = files.Path("scanned.pdf");
        ConversionFixtures::MakeScannedPdf(files.scannedPdf,
                                           SizeFromEnv("CONVERT_SCANNED_PAGES", 16));
        files.cjkPdf = files.Path("cjk.pdf");
        ConversionFixtures::MakeCjkPdf(
            files.cjkPdf,
            {QStringLiteral("传真：0755-26789012"), QStringLiteral("收件人王经理 No.2024")},
            ConversionFixtures::CjkPdfFont::SongGbUcs2);
        const QString fifteen = files.Path("fifteen.pdf");
        ConversionFixtures::MakePdf(fifteen, 15);
        CRenderlo renderlo;
        renderlo.InitAgent("eFax");
        const std::string first = GbkCodec::PathToGbk(files.Path("fax01.tif"));
        renderlo.ConvertDoc(GbkCodec::PathToGbk(fifteen).c_str(), first.c_str());
        const int faxes = SizeFromEnv("CONVERT_FAXES", 20);
        for (int i = 1; i <= faxes; ++i)
        {
            const QString name = files.Path(QString::asprintf("fax%02d.tif", i));
            if (i > 1)
                QFile::copy(files.Path("fax01.tif"), name);
            files.faxes.push_back(name);
        }
        files.docx = files.Path("letter.docx");
        ConversionFixtures::MakeWordXmlDocument(files.docx);
    }
    return files;
}

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::vector<std::string> Gbk(const std::vector<QString>& paths)
{
    std::vector<std::string> list;
    for (const QString& path : paths)
        list.push_back(GbkCodec::PathToGbk(path));
    return list;
}

// The bytes this process has written so far (write, copy_file_range).
uint64_t BytesWritten()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

std::map<std::string, double>& Absolute()
{
    static std::map<std::string, double> figures;
    return figures;
}

// One conversion as the client makes it: a converter of its own for each.
bool ConvertOnce(const QString& document)
{
    CRenderlo renderlo;
    renderlo.InitAgent("eFax");
    const bool ok =
        renderlo.ConvertDoc(GbkCodec::PathToGbk(document).c_str(),
                            GbkCodec::PathToGbk(Shared().Path("ours.tif")).c_str()) == 0;
    renderlo.CleanAgent();
    return ok;
}

void ConvertOne(benchmark::State& state, const QString& document)
{
    for (auto _ : state)
        if (!ConvertOnce(document))
            state.SkipWithError("conversion failed");
}

// The fax's attachments as the client converts them.
void ConvertFax(benchmark::State& state, const std::vector<QString>& documents,
                const char* bytesFigure = nullptr)
{
    Files& files = Shared();
    const std::vector<std::string> list = Gbk(documents);
    const std::string target = GbkCodec::PathToGbk(files.Path("all.tif"));
    for (auto _ : state)
    {
        const uint64_t before = BytesWritten();
        CObjDocConvert convert(GbkCodec::PathToGbk(files.dir.path() + '/'));
        if (convert.Convert(list, target) != 0)
            state.SkipWithError("conversion failed");
        if (bytesFigure)
        {
            state.PauseTiming();
            const double output = double(QFileInfo(files.Path("all.tif")).size());
            Absolute()[bytesFigure] = double(BytesWritten() - before) / (1 << 20);
            Absolute()[std::string(bytesFigure) + "_output"] = output / (1 << 20);
            state.ResumeTiming();
        }
    }
}

// Ghostscript as the converter runs it; first/last pages when given.
std::vector<std::string> GhostscriptArgs(const QString& document, const QString& output,
                                         int firstPage = 0, int lastPage = 0)
{
    std::vector<std::string> args = {"-q",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-sDEVICE=tiffg3",
                                     "-r204x196",
                                     "-g1728x2292",
                                     "-dFIXEDMEDIA",
                                     "-dFitPage",
                                     "-dMaxStripSize=0",
                                     "-sOutputFile=" + Native(output)};
    if (firstPage > 0)
    {
        args.push_back("-dFirstPage=" + std::to_string(firstPage));
        args.push_back("-dLastPage=" + std::to_string(lastPage));
    }
    args.insert(args.end(), {"-f", Native(document)});
    return args;
}

bool RunGhostscript(const std::vector<std::string>& args)
{
    return ProgramRunner::Run(ProgramRunner::FindProgram("gs"), args, kTimeoutMs).Succeeded();
}

void PlainGhostscriptOn(benchmark::State& state, const QString& document)
{
    const std::vector<std::string> args = GhostscriptArgs(document, Shared().Path("plain.tif"));
    for (auto _ : state)
        if (!RunGhostscript(args))
            state.SkipWithError("gs failed");
}

// Several plain gs runs at the same time; all must succeed.
bool RunGhostscriptsInParallel(const std::vector<std::vector<std::string>>& runs)
{
    std::vector<char> ok(runs.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] { ok[i] = RunGhostscript(runs[i]); });
    for (std::thread& thread : threads)
        thread.join();
    return std::all_of(ok.begin(), ok.end(), [](char good) { return good != 0; });
}

void ConvertPdf(benchmark::State& state)
{
    ConvertOne(state, Shared().pdf);
}

void PlainGhostscript(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().pdf);
}

// Each of the pair starts on a kept Ghostscript of its own, fresh: the one
// renewed after a hundred documents would otherwise fall into whichever runs
// later.
void ConvertOnFreshGhostscript(benchmark::State& state, const QString& document)
{
    GhostscriptServer::Shared().Stop();
    ConvertOnce(document);
    ConvertOne(state, document);
}

void ConvertUprightPdf(benchmark::State& state)
{
    ConvertOnFreshGhostscript(state, Shared().uprightPdf);
}

void ConvertTurnedPdf(benchmark::State& state)
{
    ConvertOnFreshGhostscript(state, Shared().turnedPdf);
}

void ConvertFourPdfAttachments(benchmark::State& state)
{
    ConvertFax(state, Shared().fourPdf);
}

void PlainGhostscriptFourInParallel(benchmark::State& state)
{
    Files& files = Shared();
    std::vector<std::vector<std::string>> runs;
    for (size_t i = 0; i < files.fourPdf.size(); ++i)
        runs.push_back(
            GhostscriptArgs(files.fourPdf[i], files.Path(QString::asprintf("plain%zu.tif", i))));
    for (auto _ : state)
        if (!RunGhostscriptsInParallel(runs))
            state.SkipWithError("gs failed");
}

void ConvertLongPdf(benchmark::State& state)
{
    ConvertFax(state, {Shared().longPdf});
}

void PlainGhostscriptLong(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().longPdf);
}

// The long PDF in four page ranges converted side by side, then joined.
void PlainGhostscriptLongInRanges(benchmark::State& state)
{
    Files& files = Shared();
    constexpr int kRanges = 4;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> join;
    const int per = (files.longPages + kRanges - 1) / kRanges;
    for (int first = 1; first <= files.longPages; first += per)
    {
        const QString part = files.Path(QString::asprintf("range%d.tif", first));
        runs.push_back(GhostscriptArgs(files.longPdf, part, first,
                                       std::min(files.longPages, first + per - 1)));
        join.push_back(Native(part));
    }
    join.push_back(Native(files.Path("ranges.tif")));
    for (auto _ : state)
    {
        QFile::remove(files.Path("ranges.tif")); // tiffcp appends to an existing file
        if (!RunGhostscriptsInParallel(runs) ||
            !ProgramRunner::Run(ProgramRunner::FindProgram("tiffcp"), join, kTimeoutMs).Succeeded())
            state.SkipWithError("gs or tiffcp failed");
    }
}

// Scanned pages, where Ghostscript's work is the pages, not its start.
void ConvertScannedPdf(benchmark::State& state)
{
    ConvertFax(state, {Shared().scannedPdf});
}

void PlainGhostscriptScanned(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().scannedPdf);
}

void ConvertCjkPdf(benchmark::State& state)
{
    ConvertOne(state, Shared().cjkPdf);
}

void PlainGhostscriptCjk(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().cjkPdf);
}

// The first office document of a run with nothing started ahead: LibreOffice
// starts for it.
void ConvertSpreadsheetFirst(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        OfficeServer::Shared().Stop();
        state.ResumeTiming();
        if (!ConvertOnce(ConversionFixtures::ExampleXls()))
            state.SkipWithError("conversion failed");
    }
}

// Every further one: the LibreOffice of the first serves it.
void ConvertSpreadsheetNext(benchmark::State& state)
{
    ConvertOnce(ConversionFixtures::ExampleXls());
    ConvertOne(state, ConversionFixtures::ExampleXls());
}

// The first .docx after the compose window has been open for 3 s: the
// window started LibreOffice in the background when it opened.
void ConvertDocxAfterWarmUp(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        OfficeServer::Shared().Stop();
        CRenderlo::WarmUp();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        state.ResumeTiming();
        if (!ConvertOnce(Shared().docx))
            state.SkipWithError("conversion failed");
    }
}

void ConvertDocxNext(benchmark::State& state)
{
    ConvertOnce(Shared().docx);
    ConvertOne(state, Shared().docx);
}

void ConvertFaxFiles(benchmark::State& state)
{
    ConvertFax(state, Shared().faxes, "written_by_fax_files");
}

void PlainTiffcp(benchmark::State& state)
{
    Files& files = Shared();
    std::vector<std::string> args;
    for (const QString& fax : files.faxes)
        args.push_back(Native(fax));
    args.push_back(Native(files.Path("tiffcp.tif")));
    for (auto _ : state)
    {
        QFile::remove(files.Path("tiffcp.tif")); // tiffcp appends to an existing file
        if (!ProgramRunner::Run(ProgramRunner::FindProgram("tiffcp"), args, kTimeoutMs).Succeeded())
            state.SkipWithError("tiffcp failed");
    }
}

#define CONVERSION_BENCHMARK(name)                                                                 \
    BENCHMARK(name)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Repetitions(5)                                                                           \
        ->ReportAggregatesOnly(true)

CONVERSION_BENCHMARK(ConvertPdf);
CONVERSION_BENCHMARK(PlainGhostscript);
CONVERSION_BENCHMARK(ConvertUprightPdf);
CONVERSION_BENCHMARK(ConvertTurnedPdf);
CONVERSION_BENCHMARK(ConvertFourPdfAttachments);
CONVERSION_BENCHMARK(PlainGhostscriptFourInParallel);
CONVERSION_BENCHMARK(ConvertLongPdf);
CONVERSION_BENCHMARK(PlainGhostscriptLong);
CONVERSION_BENCHMARK(PlainGhostscriptLongInRanges);
CONVERSION_BENCHMARK(ConvertScannedPdf);
CONVERSION_BENCHMARK(PlainGhostscriptScanned);
CONVERSION_BENCHMARK(ConvertCjkPdf);
CONVERSION_BENCHMARK(PlainGhostscriptCjk);
CONVERSION_BENCHMARK(ConvertSpreadsheetFirst)->Iterations(1);
CONVERSION_BENCHMARK(ConvertSpreadsheetNext);
CONVERSION_BENCHMARK(ConvertDocxAfterWarmUp)->Iterations(1);
CONVERSION_BENCHMARK(ConvertDocxNext);
CONVERSION_BENCHMARK(ConvertFaxFiles);
CONVERSION_BENCHMARK(PlainTiffcp);

// Prints as usual and keeps each benchmark's median time, for the ratios at
// the end: the tools run as separate processes, and the median rides out a
// busy machine better than the mean.
class TimeKeeper : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

struct Ratio
{
    const char* name;
    const char* ours;
    const char* baseline;
    double target;
};

const Ratio kRatios[] = {
    {"pdf_vs_gs", "ConvertPdf", "PlainGhostscript", 1.10},
    {"turned_pdf_vs_upright", "ConvertTurnedPdf", "ConvertUprightPdf", 1.05},
    {"cjk_pdf_vs_gs", "ConvertCjkPdf", "PlainGhostscriptCjk", 1.50},
    {"four_attachments_vs_one_gs", "ConvertFourPdfAttachments", "PlainGhostscript", 1.20},
    {"four_attachments_vs_four_gs_parallel", "ConvertFourPdfAttachments",
     "PlainGhostscriptFourInParallel", 1.20},
    {"long_pdf_vs_one_gs", "ConvertLongPdf", "PlainGhostscriptLong", 1.10},
    {"long_pdf_vs_gs_ranges_parallel", "ConvertLongPdf", "PlainGhostscriptLongInRanges", 1.20},
    {"scanned_pdf_vs_one_gs", "ConvertScannedPdf", "PlainGhostscriptScanned", 1.00},
    {"office_next_vs_first", "ConvertSpreadsheetNext", "ConvertSpreadsheetFirst", 0.25},
    {"docx_after_warm_up_vs_next", "ConvertDocxAfterWarmUp", "ConvertDocxNext", 1.20},
    {"fax_files_vs_tiffcp", "ConvertFaxFiles", "PlainTiffcp", 0.10},
};

double Median(const TimeKeeper& keeper, const char* name)
{
    const auto it = keeper.times.find(name);
    return it == keeper.times.end() ? 0 : it->second;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimeKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    std::vector<std::string> figures;
    for (const Ratio& ratio : kRatios)
    {
        const double ours = Median(keeper, ratio.ours);
        const double baseline = Median(keeper, ratio.baseline);
        if (ours <= 0 || baseline <= 0)
            continue;
        std::printf("%s takes %.2fx the time of %s (target at most %.2fx): %s\n", ratio.ours,
                    ours / baseline, ratio.baseline, ratio.target,
                    ours / baseline <= ratio.target ? "met" : "missed");
        figures.push_back(std::string("RATIO ") + ratio.name + " " +
                          std::to_string(ours / baseline));
    }
    for (const char* name : {"ConvertSpreadsheetNext", "ConvertDocxAfterWarmUp", "ConvertDocxNext"})
        if (Median(keeper, name) > 0)
            figures.push_back(std::string("MS ") + name + " " +
                              std::to_string(Median(keeper, name)));
    const auto written = Absolute().find("written_by_fax_files");
    const auto output = Absolute().find("written_by_fax_files_output");
    if (written != Absolute().end() && output != Absolute().end() && output->second > 0)
    {
        std::printf("the fax files' conversion wrote %.1f MB for a %.1f MB fax (target at most "
                    "1.5x)\n",
                    written->second, output->second);
        figures.push_back("MB fax_files_written " + std::to_string(written->second));
        figures.push_back("MB fax_files_output " + std::to_string(output->second));
        figures.push_back("RATIO fax_files_written_vs_output " +
                          std::to_string(written->second / output->second));
    }
    for (const std::string& figure : figures)
        std::printf("%s\n", figure.c_str());
    benchmark::Shutdown();
    return 0;
}
