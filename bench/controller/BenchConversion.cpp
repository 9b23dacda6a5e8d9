// Conversion and merging on the real tools, each beside its plain baseline on
// the same files in the same run: a 10-page PDF through CRenderlo::ConvertDoc
// against plain "gs -sDEVICE=tiffg3", and 20 fax files of 15 pages merged
// against tiffcp (which decodes and re-encodes every page).
#include "CObjDocConvert.h"
#include "CRenderlo.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"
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

void ConvertPdf(benchmark::State& state)
{
    Files& files = Shared();
    const std::string source = GbkCodec::PathToGbk(files.pdf);
    const std::string target = GbkCodec::PathToGbk(files.Path("ours.tif"));
    for (auto _ : state)
    {
        CRenderlo renderlo;
        renderlo.InitAgent("eFax");
        if (renderlo.ConvertDoc(source.c_str(), target.c_str()) != 0)
            state.SkipWithError("conversion failed");
        renderlo.CleanAgent();
    }
}

void PlainGhostscript(benchmark::State& state)
{
    Files& files = Shared();
    const std::vector<std::string> args = {"-q",
                                           "-dBATCH",
                                           "-dNOPAUSE",
                                           "-sDEVICE=tiffg3",
                                           "-sOutputFile=" + Native(files.Path("plain.tif")),
                                           Native(files.pdf)};
    for (auto _ : state)
        if (!ProgramRunner::Run(ProgramRunner::FindProgram("gs"), args, kTimeoutMs).Succeeded())
            state.SkipWithError("gs failed");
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
    PrintTimeRatio(keeper, "MergeChain", "PlainTiffcp", 0.5);
    PrintTimeRatio(keeper, "ConvertTwentyFaxes", "PlainTiffcp", 0.5);
    benchmark::Shutdown();
    return 0;
}
