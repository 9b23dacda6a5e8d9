// Conversion and merging on the real tools, each beside an anchor that does
// the same work plainly, on the same files in the same run, every anchor
// doing the converter's work (Ghostscript with the page size, fit and
// stand-in CJK font options the converter passes to every PDF). Warm and
// cold are reported apart, each against its own kind of anchor:
// - cold: the first conversion in a fresh process (this program run again
//   with --first-conversion), Ghostscript started for it; its anchor is one
//   plain gs started for the document, as a user would run it;
// - warm: a further conversion, served by the Ghostscript the first one
//   kept running; its anchor is gs's own warm render, one gs kept and the
//   document run in it (WarmGhostscript): a cold gs would measure gs's
//   start, not the work.
// Figures:
// - one 10-page PDF, cold and warm, and a Chinese PDF whose font is not
//   embedded (the stand-in CJK font has to be loaded);
// - 10 text pages as scanning and page tools leave them (MediaBox away from
//   the origin, a CropBox, /Rotate 270) against the same pages upright, warm;
// - four 10-page PDF attachments of one fax, converted side by side:
//   cold against four plain gs run in parallel, warm against four gs kept,
//   each rendering one of them, in parallel;
// - one long PDF (CONVERT_LONG_PAGES, 40 pages, too small a file to be
//   split);
// - a PDF of scanned pages (CONVERT_SCANNED_PAGES, 16), whose pages are
//   Ghostscript's work rather than its start, in wall time and in the CPU
//   time of every process the work used, cold and warm;
// - 20 fax files of 15 pages the client wrote made into one fax, against
//   cat of the same files into one (the bytes alone, nothing checked; cat
//   exec'd directly with its output on the file), with the bytes the process
//   wrote; the files are in the page cache for both; cold (the first work of
//   a fresh process, as the first fax forwarded after a start) and warm;
//   and byte copies of them as fax files from outside, whose pages are
//   checked;
// - office documents: the spreadsheet sample with LibreOffice started for
//   it (cold) and with the LibreOffice kept running (warm), and a 1-page
//   .docx once the LibreOffice the compose window started ahead is up
//   (its CPU has come to rest), with the time it took to come up.
// Sizes: CONVERT_PDF_PAGES (10), CONVERT_LONG_PAGES (40),
// CONVERT_SCANNED_PAGES (16), CONVERT_FAXES (20). Every benchmark runs once
// a round beside its anchor, five rounds (RatioReporter::RunInRounds):
// medians, fastest and slowest beside them. The last lines are "RATIO name
// value", "MS name value", "MB name value" and the figures table's rows
// ("FIGURE ..."), for scripts.
#include "CObjDocConvert.h"
#include "CRenderlo.h"
#include "CjkFont.h"
#include "ConversionFixtures.h"
#include "GbkCodec.h"
#include "GhostscriptAnchor.h"
#include "GhostscriptServer.h"
#include "OfficeServer.h"
#include "ProcessTreeCpu.h"
#include "ProgramRunner.h"
#include "RatioReporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
    QString pdf;                       // CONVERT_PDF_PAGES pages of text
    QString uprightPdf;                // as many text pages, A4 at the origin
    QString turnedPdf;                 // the same, away from the origin, cropped, turned
    std::vector<QString> fourPdf;      // four copies of it, as four attachments
    QString longPdf;                   // CONVERT_LONG_PAGES pages
    QString scannedPdf;                // CONVERT_SCANNED_PAGES scanned pages
    QString cjkPdf;                    // Chinese and digits in STSong-Light, not embedded
    std::vector<QString> faxes;        // CONVERT_FAXES fax files of 15 pages the client wrote
    std::vector<QString> outsideFaxes; // copies of them, as fax files from outside
    QString docx;                      // a 1-page Word document
    QString Path(const QString& name) const { return dir.filePath(name); }
};

bool ConvertAttachments(const std::vector<QString>& documents, const QString& target);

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
        files.longPdf = files.Path("long.pdf");
        ConversionFixtures::MakePdf(files.longPdf, SizeFromEnv("CONVERT_LONG_PAGES", 40));
        files.scannedPdf = files.Path("scanned.pdf");
        ConversionFixtures::MakeScannedPdf(files.scannedPdf,
                                           SizeFromEnv("CONVERT_SCANNED_PAGES", 16));
        files.cjkPdf = files.Path("cjk.pdf");
        ConversionFixtures::MakeCjkPdf(
            files.cjkPdf,
            {QStringLiteral("传真：0755-26789012"), QStringLiteral("收件人王经理 No.2024")},
            ConversionFixtures::CjkPdfFont::SongGbUcs2);
        // Faxes the client made (each written by a conversion, as the
        // client saves a fax), and byte copies of them as from outside.
        const QString fifteen = files.Path("fifteen.pdf");
        ConversionFixtures::MakePdf(fifteen, 15);
        ConvertAttachments({fifteen}, files.Path("fax01.tif"));
        const int faxes = SizeFromEnv("CONVERT_FAXES", 20);
        for (int i = 1; i <= faxes; ++i)
        {
            const QString name = files.Path(QString::asprintf("fax%02d.tif", i));
            if (i > 1)
                ConvertAttachments({files.Path("fax01.tif")}, name);
            files.faxes.push_back(name);
            files.outsideFaxes.push_back(files.Path(QString::asprintf("outside%02d.tif", i)));
            QFile::copy(name, files.outsideFaxes.back());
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
bool ConvertOnce(const QString& document, const QString& output)
{
    CRenderlo renderlo;
    renderlo.InitAgent("eFax");
    const bool ok = renderlo.ConvertDoc(GbkCodec::PathToGbk(document).c_str(),
                                        GbkCodec::PathToGbk(output).c_str()) == 0;
    renderlo.CleanAgent();
    return ok;
}

bool ConvertOnce(const QString& document)
{
    return ConvertOnce(document, Shared().Path("ours.tif"));
}

// The fax's attachments as the client converts them into target.
bool ConvertAttachments(const std::vector<QString>& documents, const QString& target)
{
    CObjDocConvert convert(GbkCodec::PathToGbk(QFileInfo(target).absolutePath() + '/'));
    return convert.Convert(Gbk(documents), GbkCodec::PathToGbk(target)) == 0;
}

// Warm: a first conversion before the timed ones keeps its Ghostscript (or
// LibreOffice) running for them.
void ConvertOne(benchmark::State& state, const QString& document)
{
    ConvertOnce(document);
    for (auto _ : state)
        if (!ConvertOnce(document))
            state.SkipWithError("conversion failed");
}

// Wall time and the CPU time of every process the work used, per run.
class CpuCount
{
public:
    explicit CpuCount(benchmark::State& state) : m_state(state) {}
    void Start() { m_start = ProcessTreeCpu::Ms(); }
    void Stop() { m_total += ProcessTreeCpu::Ms() - m_start; }
    ~CpuCount()
    {
        m_state.counters["cpu_ms"] =
            benchmark::Counter(m_total, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    double m_start = 0;
    double m_total = 0;
};

// The fax's attachments as the client converts them (warm).
void ConvertFax(benchmark::State& state, const std::vector<QString>& documents,
                const char* bytesFigure = nullptr)
{
    Files& files = Shared();
    const QString target = files.Path("all.tif");
    ConvertAttachments(documents, target);
    CpuCount cpu(state);
    for (auto _ : state)
    {
        const uint64_t before = BytesWritten();
        cpu.Start();
        if (!ConvertAttachments(documents, target))
            state.SkipWithError("conversion failed");
        cpu.Stop();
        if (bytesFigure)
        {
            state.PauseTiming();
            const double output = double(QFileInfo(target).size());
            Absolute()[bytesFigure] = double(BytesWritten() - before) / (1 << 20);
            Absolute()[std::string(bytesFigure) + "_output"] = output / (1 << 20);
            state.ResumeTiming();
        }
    }
}

// Cold: the first conversion in a fresh process, which starts every tool it
// needs. mode "one": a converter of its own (as ConvertOnce); "fax": the
// documents as one fax's attachments. The child times the conversion alone
// and prints it; the time does not include the child's own start.
void FirstConversion(benchmark::State& state, const char* mode,
                     const std::vector<QString>& documents)
{
    QStringList args{QStringLiteral("--first-conversion"), QString::fromLatin1(mode),
                     Shared().Path(QStringLiteral("cold.tif"))};
    for (const QString& document : documents)
        args << document;
    double cpuMs = 0;
    for (auto _ : state)
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), args);
        const bool ended = child.waitForFinished(kTimeoutMs);
        const QList<QByteArray> times = child.readAllStandardOutput().simplified().split(' ');
        const double ms = times.value(0).toDouble();
        if (!ended || child.exitCode() != 0 || ms <= 0)
        {
            state.SkipWithError("the first conversion failed");
            break;
        }
        cpuMs += times.value(1).toDouble();
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

// The child of FirstConversion: args are mode, output, documents.
int RunFirstConversion(const QStringList& args)
{
    if (args.size() < 3)
        return 2;
    const std::vector<QString> documents(args.begin() + 2, args.end());
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = ProcessTreeCpu::Ms();
    const bool ok = args[0] == QLatin1String("one") ? ConvertOnce(documents[0], args[1])
                                                    : ConvertAttachments(documents, args[1]);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Every process the conversion started, those still kept running too.
    const double cpuMs = ProcessTreeCpu::Ms() - cpuBefore;
    if (!ok)
        return 1;
    std::printf("%.3f %.3f\n", ms, cpuMs);
    return 0;
}

std::vector<std::string> GhostscriptArgs(const QString& document, const QString& output)
{
    return GhostscriptAnchor::Args(Native(document), Native(output));
}

bool RunGhostscript(const std::vector<std::string>& args)
{
    return GhostscriptAnchor::Run(args, kTimeoutMs);
}

// Ghostscript's own warm render, the anchor of every warm conversion: one gs
// started once with the same options and kept, each document run in it as gs
// runs a file named on its command line, its output turned to the document's
// file before and back to a spare one after (which closes the document's).
// Neither side pays for a start; the converter's extra is its own work (page
// counting, splitting, checking what gs wrote).
class WarmGhostscript
{
public:
    // spare: the file gs writes to between documents, one for each gs kept.
    explicit WarmGhostscript(QString spare = QStringLiteral("warm-spare.tif"))
        : m_spare(std::move(spare))
    {
    }
    ~WarmGhostscript()
    {
        m_gs.closeWriteChannel();
        if (!m_gs.waitForFinished(5000))
            m_gs.kill();
        m_gs.waitForFinished(1000);
    }

    bool Render(const QString& document, const QString& output)
    {
        return Send(document, output) && WaitRendered();
    }

    // Hands the document to gs, which renders it while the caller goes on.
    bool Send(const QString& document, const QString& output)
    {
        if (m_gs.state() == QProcess::NotRunning && !Start())
            return false;
        m_gs.readAllStandardOutput();
        m_gs.write("<< /OutputFile " + Quoted(output) + " >> setpagedevice " + Quoted(document) +
                   " run << /OutputFile " + Quoted(Spare()) +
                   " >> setpagedevice (\\nrendered\\n) print flush\n");
        // QProcess writes on its own only from an event loop or a wait.
        return m_gs.waitForBytesWritten(kTimeoutMs);
    }

    bool WaitRendered()
    {
        QByteArray answer;
        while (!answer.contains("rendered\n"))
        {
            if (!m_gs.waitForReadyRead(kTimeoutMs))
                return false;
            answer += m_gs.readAllStandardOutput();
        }
        return true;
    }

private:
    bool Start()
    {
        QStringList args;
        for (const std::string& option : GhostscriptAnchor::Options())
            args << QString::fromStdString(option);
        // Each job a line read and run at once: gs given "-" would read its
        // standard input to the end before running any of it.
        args << QStringLiteral("--permit-file-all=") + Shared().Path(QString()) + '/'
             << QStringLiteral("-sOutputFile=") + Spare() << QStringLiteral("-dBATCH")
             << QStringLiteral("-c")
             << QStringLiteral("{ (%stdin) (r) file 65535 string readline "
                               "{ cvx exec } { pop exit } ifelse } loop");
        m_gs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_gs.start(QString::fromStdString(ProgramRunner::FindProgram("gs")), args);
        return m_gs.waitForStarted(kTimeoutMs);
    }
    QString Spare() const { return Shared().Path(m_spare); }
    // The fixtures' names need no escapes.
    static QByteArray Quoted(const QString& path) { return '(' + path.toUtf8() + ')'; }

    QString m_spare;
    QProcess m_gs;
};

WarmGhostscript& Warm()
{
    static WarmGhostscript gs;
    return gs;
}

// Four gs kept, as many as documents the warm four-attachment fax has.
std::vector<std::unique_ptr<WarmGhostscript>>& WarmFour()
{
    static std::vector<std::unique_ptr<WarmGhostscript>> four;
    for (int i = int(four.size()); i < 4; ++i)
        four.push_back(
            std::make_unique<WarmGhostscript>(QString::asprintf("warm-spare%d.tif", i + 1)));
    return four;
}

void WarmGhostscriptOn(benchmark::State& state, const QString& document)
{
    const QString output = Shared().Path(QStringLiteral("warm.tif"));
    if (!Warm().Render(document, output))
        state.SkipWithError("gs failed");
    CpuCount cpu(state);
    for (auto _ : state)
    {
        cpu.Start();
        if (!Warm().Render(document, output))
            state.SkipWithError("gs failed");
        cpu.Stop();
    }
}

void PlainGhostscriptOn(benchmark::State& state, const QString& document)
{
    const std::vector<std::string> args = GhostscriptArgs(document, Shared().Path("plain.tif"));
    CpuCount cpu(state);
    for (auto _ : state)
    {
        cpu.Start();
        if (!RunGhostscript(args))
            state.SkipWithError("gs failed");
        cpu.Stop();
    }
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

void ConvertPdfFirst(benchmark::State& state)
{
    FirstConversion(state, "one", {Shared().pdf});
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

void WarmGhostscriptPdf(benchmark::State& state)
{
    WarmGhostscriptOn(state, Shared().pdf);
}

void WarmGhostscriptLong(benchmark::State& state)
{
    WarmGhostscriptOn(state, Shared().longPdf);
}

void WarmGhostscriptScanned(benchmark::State& state)
{
    WarmGhostscriptOn(state, Shared().scannedPdf);
}

void WarmGhostscriptCjk(benchmark::State& state)
{
    WarmGhostscriptOn(state, Shared().cjkPdf);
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

void ConvertFourPdfAttachmentsFirst(benchmark::State& state)
{
    FirstConversion(state, "fax", Shared().fourPdf);
}

// Each of four kept gs renders one of the documents, all at the same time.
bool RenderFourWarm(const std::vector<QString>& documents)
{
    std::vector<std::unique_ptr<WarmGhostscript>>& four = WarmFour();
    bool ok = true;
    for (size_t i = 0; i < four.size(); ++i)
        ok = four[i]->Send(documents[i], Shared().Path(QString::asprintf("warm%zu.tif", i))) && ok;
    for (const std::unique_ptr<WarmGhostscript>& gs : four)
        ok = gs->WaitRendered() && ok;
    return ok;
}

void WarmGhostscriptFourInParallel(benchmark::State& state)
{
    const std::vector<QString>& documents = Shared().fourPdf;
    if (!RenderFourWarm(documents))
        state.SkipWithError("gs failed");
    for (auto _ : state)
        if (!RenderFourWarm(documents))
            state.SkipWithError("gs failed");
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

void ConvertLongPdfFirst(benchmark::State& state)
{
    FirstConversion(state, "fax", {Shared().longPdf});
}

void PlainGhostscriptLong(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().longPdf);
}

// Scanned pages, where Ghostscript's work is the pages, not its start.
void ConvertScannedPdf(benchmark::State& state)
{
    ConvertFax(state, {Shared().scannedPdf});
}

void ConvertScannedPdfFirst(benchmark::State& state)
{
    FirstConversion(state, "fax", {Shared().scannedPdf});
}

void PlainGhostscriptScanned(benchmark::State& state)
{
    PlainGhostscriptOn(state, Shared().scannedPdf);
}

void ConvertCjkPdf(benchmark::State& state)
{
    ConvertOne(state, Shared().cjkPdf);
}

void ConvertCjkPdfFirst(benchmark::State& state)
{
    FirstConversion(state, "one", {Shared().cjkPdf});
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
    ConvertOne(state, ConversionFixtures::ExampleXls());
}

// The CPU time of LibreOffice's process group (the bridge leads it), in ms.
double OfficeGroupCpuMs(pid_t group)
{
    double ticks = 0;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile stat(proc.filePath(name) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // state ppid pgrp ... utime stime
        if (fields.size() > 12 && fields[2].toInt() == group)
            ticks += fields[11].toDouble() + fields[12].toDouble();
    }
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Waits until the LibreOffice started ahead is up: started, connected and
// done with its first document, which shows as its CPU coming to rest for
// half a second. The time it took, in ms; 0 when it never ran.
double WaitUntilOfficeIsUp()
{
    QElapsedTimer since;
    since.start();
    double last = -1;
    int quiet = 0;
    while (since.elapsed() < kTimeoutMs)
    {
        const pid_t bridge = OfficeServer::Shared().BridgePid();
        if (bridge <= 0)
            return 0;
        const double cpu = OfficeGroupCpuMs(bridge);
        quiet = cpu - last < 5 ? quiet + 1 : 0;
        last = cpu;
        if (quiet >= 5 && cpu > 500)
            return double(since.elapsed() - 500);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return double(since.elapsed());
}

// The first .docx once the LibreOffice the compose window started when it
// opened is up.
void ConvertDocxAfterWarmUp(benchmark::State& state)
{
    double upMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        OfficeServer::Shared().Stop();
        CRenderlo::WarmUp();
        upMs += WaitUntilOfficeIsUp();
        state.ResumeTiming();
        if (!ConvertOnce(Shared().docx))
            state.SkipWithError("conversion failed");
    }
    state.counters["up_ms"] = benchmark::Counter(upMs, benchmark::Counter::kAvgIterations);
}

void ConvertDocxNext(benchmark::State& state)
{
    ConvertOne(state, Shared().docx);
}

void ConvertFaxFiles(benchmark::State& state)
{
    ConvertFax(state, Shared().faxes, "written_by_fax_files");
}

// The same merge as the first work of a fresh process: nothing of the
// converter has run yet (its code paged in, its buffers allocated).
void ConvertFaxFilesFirst(benchmark::State& state)
{
    FirstConversion(state, "fax", Shared().faxes);
}

// The same pages from outside: every row of every page decoded, not drawn.
void ConvertOutsideFaxFiles(benchmark::State& state)
{
    ConvertFax(state, Shared().outsideFaxes);
}

// The bytes of the fax files one after the other into one file, by cat
// itself: exec'd directly with its output on the file, as a shell runs
// `cat a b > c` (nothing between cat and the file).
bool RunCat(const std::vector<QString>& files, const QString& output)
{
    const int out =
        ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0)
        return false;
    std::vector<QByteArray> names{"cat"};
    for (const QString& file : files)
        names.push_back(QFile::encodeName(file));
    std::vector<char*> argv;
    for (QByteArray& name : names)
        argv.push_back(name.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void PlainCat(benchmark::State& state)
{
    Files& files = Shared();
    for (auto _ : state)
        if (!RunCat(files.faxes, files.Path("cat.tif")))
            state.SkipWithError("cat failed");
}

// tiffcp of the same files: decodes and re-encodes every page.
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
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated)
// One conversion a repetition, timed by the child that made it.
#define FIRST_CONVERSION_BENCHMARK(name)                                                           \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Apply(Repeated)

FIRST_CONVERSION_BENCHMARK(ConvertPdfFirst);
CONVERSION_BENCHMARK(ConvertPdf);
CONVERSION_BENCHMARK(WarmGhostscriptPdf);
CONVERSION_BENCHMARK(PlainGhostscript);
CONVERSION_BENCHMARK(ConvertUprightPdf);
CONVERSION_BENCHMARK(ConvertTurnedPdf);
FIRST_CONVERSION_BENCHMARK(ConvertFourPdfAttachmentsFirst);
CONVERSION_BENCHMARK(ConvertFourPdfAttachments);
CONVERSION_BENCHMARK(WarmGhostscriptFourInParallel);
CONVERSION_BENCHMARK(PlainGhostscriptFourInParallel);
FIRST_CONVERSION_BENCHMARK(ConvertLongPdfFirst);
CONVERSION_BENCHMARK(ConvertLongPdf);
CONVERSION_BENCHMARK(WarmGhostscriptLong);
CONVERSION_BENCHMARK(PlainGhostscriptLong);
FIRST_CONVERSION_BENCHMARK(ConvertScannedPdfFirst);
CONVERSION_BENCHMARK(ConvertScannedPdf);
CONVERSION_BENCHMARK(WarmGhostscriptScanned);
CONVERSION_BENCHMARK(PlainGhostscriptScanned);
FIRST_CONVERSION_BENCHMARK(ConvertCjkPdfFirst);
CONVERSION_BENCHMARK(ConvertCjkPdf);
CONVERSION_BENCHMARK(WarmGhostscriptCjk);
CONVERSION_BENCHMARK(PlainGhostscriptCjk);
CONVERSION_BENCHMARK(ConvertSpreadsheetFirst)->Iterations(1);
CONVERSION_BENCHMARK(ConvertSpreadsheetNext);
CONVERSION_BENCHMARK(ConvertDocxAfterWarmUp)->Iterations(1);
CONVERSION_BENCHMARK(ConvertDocxNext);
FIRST_CONVERSION_BENCHMARK(ConvertFaxFilesFirst);
CONVERSION_BENCHMARK(ConvertFaxFiles);
CONVERSION_BENCHMARK(PlainCat);
CONVERSION_BENCHMARK(ConvertOutsideFaxFiles);
CONVERSION_BENCHMARK(PlainTiffcp);

// A row of CPU time (every process the work used) of two benchmarks.
void CpuRow(RatioReporter& reporter, const std::string& what, const char* ours,
            const std::string& anchorText, const char* anchor, const char* ratioName,
            const RatioReporter::Goal& goal)
{
    const RatioReporter::Spread mine = reporter.CounterSpread(ours, "cpu_ms");
    const RatioReporter::Spread base = reporter.CounterSpread(anchor, "cpu_ms");
    if (mine.median <= 0 || base.median <= 0)
        return;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2fx", mine.median / base.median);
    reporter.RawRow(what, RatioReporter::Text(mine), anchorText + ", " + RatioReporter::Text(base),
                    ratio, goal.Verdict(mine.median / base.median, mine.median));
    reporter.AddFigure("RATIO", ratioName, mine.median / base.median);
}

// Cold rows against a plain gs started for the document (both pay for a
// start), warm rows against gs's own warm render (neither does).
void AddPdfRows(RatioReporter& reporter)
{
    const char* cold = "one plain gs (started for it, the converter's options)";
    const char* warm = "gs's own warm render (one gs kept, the document run in it)";
    reporter.Row("one 10-page PDF, cold (first in a fresh process)", "ConvertPdfFirst", cold,
                 "PlainGhostscript", "pdf_cold_vs_gs");
    reporter.Row("one 10-page PDF, warm (kept gs)", "ConvertPdf", warm, "WarmGhostscriptPdf",
                 "pdf_vs_warm_gs", RatioReporter::Goal::AtMost(1.05));
    reporter.Row("10 text pages away from the origin, cropped, /Rotate 270, warm",
                 "ConvertTurnedPdf", "the same pages upright, warm", "ConvertUprightPdf",
                 "turned_pdf_vs_upright");
    reporter.Row("a Chinese PDF without its font, cold", "ConvertCjkPdfFirst",
                 "one plain gs with the stand-in font", "PlainGhostscriptCjk",
                 "cjk_pdf_cold_vs_gs");
    reporter.Row("a Chinese PDF without its font, warm", "ConvertCjkPdf",
                 "gs's own warm render with the stand-in font", "WarmGhostscriptCjk",
                 "cjk_pdf_vs_warm_gs");
    reporter.Row("four 10-page PDF attachments of one fax, cold", "ConvertFourPdfAttachmentsFirst",
                 "four plain gs in parallel", "PlainGhostscriptFourInParallel",
                 "four_attachments_cold_vs_four_gs_parallel");
    reporter.Row("four 10-page PDF attachments of one fax, warm", "ConvertFourPdfAttachments",
                 "four gs kept, each rendering one of them, in parallel",
                 "WarmGhostscriptFourInParallel", "four_attachments_vs_four_warm_gs_parallel");
    reporter.Row("one 40-page PDF (25 KB, never split), cold", "ConvertLongPdfFirst", cold,
                 "PlainGhostscriptLong", "long_pdf_cold_vs_one_gs");
    reporter.Row("one 40-page PDF (25 KB, never split), warm", "ConvertLongPdf", warm,
                 "WarmGhostscriptLong", "long_pdf_vs_warm_gs");
    reporter.Row("16 scanned pages in one PDF, cold", "ConvertScannedPdfFirst", cold,
                 "PlainGhostscriptScanned", "scanned_pdf_cold_vs_one_gs",
                 RatioReporter::Goal::AtMost(0.8));
    reporter.Row("16 scanned pages in one PDF, warm", "ConvertScannedPdf", warm,
                 "WarmGhostscriptScanned", "scanned_pdf_vs_warm_gs",
                 RatioReporter::Goal::AtMost(0.8));
    CpuRow(reporter, "CPU time of those 16 scanned pages, cold (every process)",
           "ConvertScannedPdfFirst", cold, "PlainGhostscriptScanned",
           "scanned_pdf_cold_cpu_vs_one_gs", RatioReporter::Goal::AtMost(1.2));
    CpuRow(reporter, "CPU time of those 16 scanned pages, warm (every process)",
           "ConvertScannedPdf", warm, "WarmGhostscriptScanned", "scanned_pdf_cpu_vs_warm_gs",
           RatioReporter::Goal::AtMost(1.2));
}

void AddOfficeAndMergeRows(RatioReporter& reporter)
{
    reporter.Row("first office document (spreadsheet), cold: LibreOffice started for it",
                 "ConvertSpreadsheetFirst");
    reporter.Row("a further spreadsheet, warm (LibreOffice kept)", "ConvertSpreadsheetNext",
                 "the cold one", "ConvertSpreadsheetFirst", "office_next_vs_first");
    const double up = reporter.Counter("ConvertDocxAfterWarmUp", "up_ms");
    reporter.Row("1-page .docx, warm: once the LibreOffice the compose window started is up (" +
                     RatioReporter::Ms(up) + " to come up)",
                 "ConvertDocxAfterWarmUp", "a further .docx, warm", "ConvertDocxNext",
                 "docx_after_warm_up_vs_next");
    const char* cat = "cat of the same files (exec'd, output on the file)";
    reporter.Row("20 fax files of 15 pages the client wrote made into one fax, cold: the first "
                 "work of a fresh process (pages taken on their mark, strips digested as copied)",
                 "ConvertFaxFilesFirst", cat, "PlainCat", "fax_files_first_vs_cat",
                 RatioReporter::Goal::AtMost(2.0));
    reporter.Row("the same, warm: a merge before it in the same process", "ConvertFaxFiles", cat,
                 "PlainCat", "fax_files_vs_cat", RatioReporter::Goal::AtMost(2.0));
    reporter.Row("the same 20 fax files from outside, warm (every row of every page decoded, "
                 "not drawn)",
                 "ConvertOutsideFaxFiles", cat, "PlainCat", "outside_fax_files_vs_cat");
    reporter.Row("the same, warm", "ConvertFaxFiles", "tiffcp of the same files", "PlainTiffcp",
                 "fax_files_vs_tiffcp");
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--first-conversion")
        return RunFirstConversion(app.arguments().mid(2));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    AddPdfRows(reporter);
    AddOfficeAndMergeRows(reporter);
    for (const char* name : {"ConvertSpreadsheetNext", "ConvertDocxAfterWarmUp", "ConvertDocxNext"})
        if (reporter.SpreadOf(name).median > 0)
            reporter.AddFigure("MS", name, reporter.SpreadOf(name).median);
    const auto written = Absolute().find("written_by_fax_files");
    const auto output = Absolute().find("written_by_fax_files_output");
    if (written != Absolute().end() && output != Absolute().end() && output->second > 0)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f MB for a %.1f MB fax", written->second,
                      output->second);
        reporter.RawRow("bytes written making that fax (warm)", text, "", "");
        reporter.AddFigure("MB", "fax_files_written", written->second);
        reporter.AddFigure("MB", "fax_files_output", output->second);
        reporter.AddFigure("RATIO", "fax_files_written_vs_output",
                           written->second / output->second);
    }
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
