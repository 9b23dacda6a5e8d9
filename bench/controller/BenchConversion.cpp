// Conversion and merging on the real tools, each beside its plain baseline on
// the same files in the same run: a 10-page PDF through CRenderlo::ConvertDoc
// against plain "gs -sDEVICE=tiffg3", the same for a Chinese PDF whose font
// is not embedded (where the stand-in CJK font has to be loaded), and 20 fax
// files of 15 pages merged against tiffcp (which decodes and re-encodes every
// page). Office documents: the spreadsheet sample with LibreOffice started
// for it, and with the LibreOffice kept running from an earlier document.
#include "CObjDocConvert.h"
#include "CRenderlo.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"
#include "OfficeServer.h"
#include "ProgramRunner.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace
{
constexpr int kTimeoutMs = 600000;

struct Files
{
    QTemporaryDir dir;
    QString pdf;                // 10 pages of text
    QString cjkPdf;             // Chinese and digits in STSong-Light, not embedded
    std::vector<QString> faxes; // 20 fax files of 15 pages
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
        ConversionFixtures::MakePdf(files.pdf, 10);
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
        for (int i = 1; i <= 20; ++i)
        {
            const QString name = files.Path(QString::asprintf("fax%02d.tif", i));
            if (i > 1)
                QFile::copy(files.Path("fax01.tif"), name);
            files.faxes.push_back(name);
        }
    }
    return files;
}

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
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

void PlainGhostscriptOn(benchmark::State& state, const QString& document)
{
    const std::vector<std::string> args = {"-q",
                                           "-dBATCH",
                                           "-dNOPAUSE",
                                           "-sDEVICE=tiffg3",
                                           "-sOutputFile=" + Native(Shared().Path("plain.tif")),
                                           Native(document)};
    for (auto _ : state)
        if (!ProgramRunner::Run(ProgramRunner::FindProgram("gs"), args, kTimeoutMs).Succeeded())
            state.SkipWithError("gs failed");
}

void ConvertPdf(benchmark::State& state)
{
    ConvertOne(state, Shared().pdf);
}

void PlainGhostscript(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().pdf);
}

void ConvertCjkPdf(benchmark::State& state)
{
    ConvertOne(state, Shared().cjkPdf);
}

void PlainGhostscriptCjk(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().cjkPdf);
}

// The first office document of a run: LibreOffice starts for it.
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

// The way the client merges: every further document is merged with the
// pages so far into a new file.
void MergeChain(benchmark::State& state)
{
    Files& files = Shared();
    const std::string out[2] = {GbkCodec::PathToGbk(files.Path("chain-a.tif")),
                                GbkCodec::PathToGbk(files.Path("chain-b.tif"))};
    for (auto _ : state)
    {
        CRenderlo renderlo;
        std::string merged = GbkCodec::PathToGbk(files.faxes[0]);
        for (size_t i = 1; i < files.faxes.size(); ++i)
        {
            const std::string& into = out[i % 2];
            std::remove(into.c_str()); // as the client does with its working files
            const std::string next = GbkCodec::PathToGbk(files.faxes[i]);
            if (renderlo.TiffMerge(merged.c_str(), next.c_str(), into.c_str()) != 0)
                state.SkipWithError("merge failed");
            merged = into;
        }
    }
}

// The whole conversion of 20 fax attachments, as a fax with them is built.
void ConvertTwentyFaxes(benchmark::State& state)
{
    Files& files = Shared();
    std::vector<std::string> documents;
    for (const QString& fax : files.faxes)
        documents.push_back(GbkCodec::PathToGbk(fax));
    const std::string target = GbkCodec::PathToGbk(files.Path("all.tif"));
    for (auto _ : state)
    {
        CObjDocConvert convert(GbkCodec::PathToGbk(files.dir.path() + '/'));
        if (convert.Convert(documents, target) != 0)
            state.SkipWithError("conversion failed");
    }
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

BENCHMARK(ConvertPdf)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PlainGhostscript)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ConvertCjkPdf)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PlainGhostscriptCjk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ConvertSpreadsheetFirst)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(ConvertSpreadsheetNext)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(MergeChain)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ConvertTwentyFaxes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PlainTiffcp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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

void PrintTimeRatio(const TimeKeeper& keeper, const char* ours, const char* baseline, double target)
{
    const auto a = keeper.times.find(ours);
    const auto b = keeper.times.find(baseline);
    if (a == keeper.times.end() || b == keeper.times.end() || b->second <= 0)
        return;
    const double ratio = a->second / b->second;
    std::printf("%s takes %.2fx the time of %s (target at most %.2fx): %s\n", ours, ratio, baseline,
                target, ratio <= target ? "met" : "missed");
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
    PrintTimeRatio(keeper, "ConvertPdf", "PlainGhostscript", 1.10);
    PrintTimeRatio(keeper, "ConvertCjkPdf", "PlainGhostscriptCjk", 1.50);
    PrintTimeRatio(keeper, "ConvertSpreadsheetNext", "ConvertSpreadsheetFirst", 0.25);
    const auto next = keeper.times.find("ConvertSpreadsheetNext");
    if (next != keeper.times.end())
        std::printf("a further office document takes %.2f s (target well under 2 s)\n",
                    next->second / 1000);
    PrintTimeRatio(keeper, "MergeChain", "PlainTiffcp", 0.5);
    PrintTimeRatio(keeper, "ConvertTwentyFaxes", "PlainTiffcp", 0.5);
    benchmark::Shutdown();
    return 0;
}
