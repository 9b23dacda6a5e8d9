// The longest stall of the window's event loop (how late a 5 ms timer
// fires) while the client works, each beside the same work done on the
// window's thread, in the same run:
//   - a 300-page PDF (STALL_PAGES) converted and stored as 保存草稿 does it
//     (a fax to send may have 15 pages);
//   - 10,000 finished faxes (STALL_FAXES) arriving with a fax list while
//     automatic send reports are on, until every report is written;
//   - a fax list landing on a store of 100,000 sent faxes (STALL_STORE):
//     the box counts, the list and the look for ended faxes;
//   - a downloaded fax of 100 MB in 2,000 pages (STALL_CHECK_PAGES) checked
//     as the download checks it before it keeps the file (on a worker);
//   - nothing at all (the machine's own stalls, the anchor).
// Every case runs once a round, five rounds (BENCH_ROUNDS), the idle anchor
// among them: the figures are the medians of the rounds' longest stalls,
// with the best and worst round beside them. The last lines are "MS name
// value" (the medians) and the figures table's rows for scripts; the goal
// is under 50 ms each.
#include "BenchClient.h"
#include "CExFun.h"
#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgTessary.h"
#include "ClientWiring.h"
#include "ConversionFixtures.h"
#include "DownloadCheckWorker.h"
#include "FaxTiff.h"
#include "FaxTiffWriter.h"
#include "GbkCodec.h"
#include "IDocConverter.h"
#include "NewFaxSave.h"
#include "RatioReporter.h"
#include "SendControl.h"
#include "SendReportControl.h"
#include "SendReportSettings.h"
#include "TempProgramFolder.h"
#include "XEvents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace
{
int Parameter(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

const int kPages = Parameter("STALL_PAGES", 300);
const int kFaxes = Parameter("STALL_FAXES", 10000);
const int kStore = Parameter("STALL_STORE", 100000);
const int kCheckPages = Parameter("STALL_CHECK_PAGES", 2000);
constexpr int kTickMs = 5;

// How late the event loop's timer fires at worst while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this]
                         {
                             const qint64 now = m_clock.nsecsElapsed();
                             m_worst = std::max(m_worst, now - m_last - kTickMs * 1000000LL);
                             m_last = now;
                         });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start(kTickMs);
    }
    // The work's own end counts: a stall that lasts to the end is one.
    double WorstMs()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, now - m_last - kTickMs * 1000000LL);
        return double(m_worst) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Sleeps between events as the window's event loop does: a loop that spins
// uses its whole share of the processor and is the first the system makes
// wait on a busy machine, which the meter would count as the client's.
void RunUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Client : BenchClient
{
    QTemporaryDir files;

    CObjFaxInfoDB& Store() { return *hub->GetFaxInfoDB(); }

    STU_dlgCreateData LongFax() const
    {
        STU_dlgCreateData data;
        data.lstNumber = QStringList{QStringLiteral("075588000001")};
        data.strSubject = QStringLiteral("bench");
        data.lstAccessory = QStringList{files.filePath(QStringLiteral("long.pdf"))};
        return data;
    }

    // Sent faxes from firstId on, ended (with a failed number) after since.
    void AddEndedFaxes(uint32_t firstId, int count, qint64 since)
    {
        CObjFaxInfoDB& db = Store();
        db.BeginTransaction();
        for (int i = 0; i < count; ++i)
        {
            FAX_INFO_SEND fax;
            fax.fax_seq_id = firstId + uint32_t(i);
            fax.fax_pages = 1;
            fax.time_up = uint32_t(since + 1 + i % 1000);
            fax.time_end = fax.time_up + 60;
            fax.is_send_end = 1;
            FAX_INFO_NUMBER number;
            number.num = "075588000002";
            number.state_code = 3;
            fax.numbers = {number};
            db.InsertSendPool(fax);
        }
        db.CommitTransaction();
    }
};

Client* g_pClient = nullptr;
// The benchmark's name for each stall's name, for the figures.
std::map<std::string, std::string> g_stalls;

void Report(benchmark::State& state, const std::string& name, double stallMs,
            const char* benchmarkName)
{
    state.SetIterationTime(stallMs / 1000);
    g_stalls[name] = benchmarkName;
}

// 发送 of a long PDF: converted on a worker, stored when done.
void BM_ConvertLongPdf(benchmark::State& state)
{
    Client& client = *g_pClient;
    for (auto _ : state)
    {
        StallMeter meter;
        bool done = false;
        auto* save = client.control->Sending()->SaveNewFax(client.LongFax(), LOCAL_BOX_DRAFT);
        QObject::connect(save, &NewFaxSave::done,
                         [&done](const QList<uint>&, const QString& why)
                         {
                             done = true;
                             if (!why.isEmpty())
                                 std::printf("%s\n", qPrintable(why));
                         });
        save->Start();
        RunUntil([&done] { return done; });
        Report(state, "convert_300_pages", meter.WorstMs(), __func__);
    }
}

// The steps of NewFaxSave, all on the calling thread.
void SaveOnThisThread(STU_dlgCreateData data, CLIB_LOCAL_BOX_TYPE box)
{
    const uint32_t id = GetFaxInfoDB()->NextCreateSeq();
    const FAX_INFO_CREATE row = SendControl::NewFaxRow(data, box, id);
    const FirstFaxImage found = SendControl::FindFirstImg(*GetObjMain(), data, row);
    QTemporaryDir work;
    const std::string image = GbkCodec::PathToGbk(work.path()) + "/fax.tif";
    std::string error;
    if (found.needsConversion)
        CObjMain::ConvertWith(MakeDocConverter(GbkCodec::PathToGbk(work.path()) + '/').get(),
                              row.attachments, image, &error);
    QString why;
    if (SendControl::StoreNewFax(*GetObjMain(), data, box, id,
                                 found.needsConversion ? image : found.path,
                                 GbkCodec::ToUnicode(error), &why)
            .isEmpty())
        std::printf("%s\n", qPrintable(why));
}

// The same on the window's thread: the stall is the whole conversion.
void BM_ConvertLongPdfOnWindowThread(benchmark::State& state)
{
    Client& client = *g_pClient;
    for (auto _ : state)
    {
        StallMeter meter;
        QTimer::singleShot(0, [&] { SaveOnThisThread(client.LongFax(), LOCAL_BOX_DRAFT); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Report(state, "convert_300_pages_on_window_thread", meter.WorstMs(), __func__);
    }
}

// Finished faxes arrive a hundred per event, as a fax list stores them,
// then the list ends; reports are on until the last one is written.
void BM_FinishedFaxesWithReports(benchmark::State& state)
{
    Client& client = *g_pClient;
    QTemporaryDir reports;
    SendReportSettings settings;
    settings.mode = SendReportSettings::EveryFax;
    settings.folder = reports.path();
    settings.Save();
    const qint64 since = SendReportSettings::Load().since;
    for (auto _ : state)
    {
        StallMeter meter;
        bool idle = false;
        QMetaObject::Connection watch = QObject::connect(
            client.control->Reports(), &SendReportControl::idle, [&idle] { idle = true; });
        for (int landed = 0; landed < kFaxes; landed += 100)
        {
            client.AddEndedFaxes(uint32_t(1000000 + landed), std::min(100, kFaxes - landed), since);
            XGetFaxListEvent arrived(landed + 100);
            client.hub->Notify(&arrived);
            QCoreApplication::processEvents();
        }
        XGetFaxListEvent end(0);
        client.hub->Notify(&end);
        RunUntil([&idle] { return idle; });
        QObject::disconnect(watch);
        Report(state, "finished_faxes_with_reports", meter.WorstMs(), __func__);
    }
    settings.mode = SendReportSettings::Never;
    settings.Save();
}

// A fax list ends on a store of many sent faxes.
void BM_SyncLandsOnALargeStore(benchmark::State& state)
{
    Client& client = *g_pClient;
    client.AddEndedFaxes(3000000, kStore, 1700000000);
    for (auto _ : state)
    {
        StallMeter meter;
        XGetFaxListEvent end(0);
        client.hub->Notify(&end);
        bool quiet = false;
        QTimer::singleShot(500, [&quiet] { quiet = true; });
        RunUntil([&quiet] { return quiet; });
        Report(state, "sync_lands_on_100k", meter.WorstMs(), __func__);
    }
}

// A fax page of about 50 KB: rows of noise (a dense scan's worth of
// changes) among white ones, where the page number puts them.
constexpr int kNoiseRows = 95;

QImage NoisyFaxPage(int index)
{
    QImage page(FaxTiff::kPageWidth, 2292, QImage::Format_Mono);
    page.fill(0); // white: the mono table's first colour is white below
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    QRandomGenerator random(uint32_t(index + 1));
    const int first = (index * 37) % (page.height() - kNoiseRows);
    for (int row = first; row < first + kNoiseRows; ++row)
    {
        auto* line = reinterpret_cast<quint32*>(page.scanLine(row));
        for (int word = 0; word < FaxTiff::kPageWidth / 32; ++word)
            line[word] = random.generate();
    }
    page.setDotsPerMeterX(8031);
    page.setDotsPerMeterY(7717);
    return page;
}

bool MakeLargeFax(const QString& path, int pages)
{
    FaxTiffWriter writer(QFile::encodeName(path).toStdString());
    for (int i = 0; i < pages; ++i)
        if (!writer.AddImagePage(NoisyFaxPage(i)))
            return false;
    return writer.Commit();
}

// The downloaded fax, made once.
const std::string& DownloadedFax(benchmark::State& state)
{
    static std::string path;
    if (path.empty())
    {
        const QString fax = g_pClient->files.filePath(QStringLiteral("downloaded.tif"));
        if (MakeLargeFax(fax, kCheckPages))
            path = GbkCodec::PathToGbk(fax);
    }
    if (path.empty())
        state.SkipWithError("cannot make the fax");
    else
        state.counters["MB"] = double(QFileInfo(GbkCodec::PathFromGbk(path)).size()) / 1e6;
    return path;
}

// A downloaded fax checked before it is kept, as the download checks it:
// every page's directory and where its data lies, on a worker.
void BM_CheckDownloadedFax(benchmark::State& state)
{
    const std::string& path = DownloadedFax(state);
    if (path.empty())
        return;
    for (auto _ : state)
    {
        StallMeter meter;
        DownloadCheckWorker check(path, false);
        bool done = false;
        QObject::connect(&check, &DownloadCheckWorker::done, [&done] { done = true; });
        check.Start();
        RunUntil([&done] { return done; });
        if (!check.Result().problem.empty())
        {
            state.SkipWithError(check.Result().problem.c_str());
            return;
        }
        Report(state, "check_downloaded_fax", meter.WorstMs(), __func__);
    }
}

// The same check on the window's thread.
void BM_CheckDownloadedFaxOnWindowThread(benchmark::State& state)
{
    const std::string& path = DownloadedFax(state);
    if (path.empty())
        return;
    for (auto _ : state)
    {
        StallMeter meter;
        QTimer::singleShot(0, [&] { CExFun::TiffHeaderProblem(path); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Report(state, "check_downloaded_fax_on_window_thread", meter.WorstMs(), __func__);
    }
}

// The anchor: the same meter while the client does nothing, as long as
// STALL_IDLE_MS. On a loaded machine the window's thread waits to run now
// and then with no work of the client at all; a stall near this one is the
// machine's, not the client's.
void BM_IdleWindow(benchmark::State& state)
{
    for (auto _ : state)
    {
        StallMeter meter;
        bool quiet = false;
        QTimer::singleShot(Parameter("STALL_IDLE_MS", 20000), [&quiet] { quiet = true; });
        RunUntil([&quiet] { return quiet; });
        Report(state, "idle_window", meter.WorstMs(), __func__);
    }
}

#define STALL_BENCHMARK(name)                                                                      \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Apply(Repeated)

STALL_BENCHMARK(BM_IdleWindow);
STALL_BENCHMARK(BM_ConvertLongPdf);
STALL_BENCHMARK(BM_ConvertLongPdfOnWindowThread);
STALL_BENCHMARK(BM_FinishedFaxesWithReports);
STALL_BENCHMARK(BM_SyncLandsOnALargeStore);
STALL_BENCHMARK(BM_CheckDownloadedFax);
STALL_BENCHMARK(BM_CheckDownloadedFaxOnWindowThread);

} // namespace

int main(int argc, char** argv)
{
    BenchClient::PreferOffscreen();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto client = std::make_unique<Client>();
    g_pClient = client.get();
    if (!ConversionFixtures::MakePdf(client->files.filePath(QStringLiteral("long.pdf")), kPages))
    {
        std::fprintf(stderr, "cannot make the PDF\n");
        return 1;
    }
    RatioReporter reporter;
    reporter.RunInRounds();
    std::printf("\nlongest stall of the window's event loop (goal: under 50 ms each)\n");
    for (const auto& [name, benchmarkName] : g_stalls)
    {
        std::printf("MS stall_%s %.1f\n", name.c_str(), reporter.SpreadOf(benchmarkName).median);
        // The same work on the window's thread shows what the worker saves;
        // it has no goal of its own.
        if (benchmarkName != "BM_IdleWindow" && name.find("window_thread") == std::string::npos)
            reporter.Row("longest window stall, warm (the client running): " + name, benchmarkName,
                         "the machine's own, the client idle", "BM_IdleWindow", std::string(),
                         RatioReporter::Goal::Under(50));
    }
    reporter.PrintFigures();
    client.reset();
    benchmark::Shutdown();
    return 0;
}
