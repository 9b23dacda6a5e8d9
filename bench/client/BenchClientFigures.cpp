// The fax client's figures, measured on the real program Tessary against the
// fake fax server in this process:
//   StartToLoginDialog   from starting the process to its login dialog shown;
//                        the main window is built after that, while the
//                        dialog is up: the counter MainWindowReadyMs is the
//                        time from the start to the main window built
//   LoginToInbox         from pressing 登录 to the inbox shown, 10,000 faxes
//                        stored from an earlier login; pressed once the main
//                        window is built, as a user who types the password
//                        finds it (a login at once builds it first)
//   PeakMemory           peak resident memory (VmHWM) with those faxes
//                        listed and a fax of 100 pages fetched and open,
//                        every page shown
// The first login's list sync of the 10,000 faxes is reported as a counter
// of LoginToInbox (FirstSyncSeconds). Baseline in the same run:
//   BareDialogStart      from starting a process to a small login dialog
//                        shown: BareLoginDialog beside this program, a
//                        plain Qt Widgets program of its own
// Starts are warm: the programs and libraries are in the page cache after
// the first start (the same holds for both sides). Both sides run on the
// offscreen platform unless TESSARY_ON_SCREEN is set (then on the display:
// scripts/figures runs it both ways, the goal is for X). Every benchmark
// runs once a round, five rounds, beside the others: the medians, with the
// fastest and slowest round beside them. The last
// lines are "RATIO name value", "MS name value" / "MB name value" and the
// figures table's rows ("FIGURE ...") for scripts.
// Run: build/bench/BenchClientFigures

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"
#include "TessaryProcess.h"

#include "RatioReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr int kFaxes = 10000;

QString InboxCaption(int count)
{
    return QStringLiteral("收件箱 (%1)").arg(count);
}

// The main window with the inbox counted, the inbox picked as a user
// would, and its first page of 50 rows listed.
bool ShowInbox(TessaryProcess& client, int count)
{
    return client.Ok({"visible", "QT_CdlgTessary"}) &&
           client.Ok({"text", "tree_GroupBox", InboxCaption(count)}) &&
           client.Ok({"pick", "tree_GroupBox", QStringLiteral("收件箱")}) &&
           client.Ok({"rows", "tree_FaxList", "50"});
}

// The server with 10,000 received faxes, the newest of them 100 pages long,
// and a program folder whose client has listed them all once.
struct TenThousandFaxes
{
    FakeFaxServer server;
    FakeFaxDemo demo{server};
    std::unique_ptr<TessaryProcess> client = std::make_unique<TessaryProcess>();

    int inbox = 0;
    double firstSyncSeconds = 0;
    bool ready = false;

    TenThousandFaxes()
    {
        server.Listen();
        // The three of the demo, the many, and the catalogue as the newest.
        demo.AddReceivedFaxes(kFaxes - 4);
        demo.AddReceived("075526880001", QStringLiteral("catalogue"));
        inbox = kFaxes;
        client->PointAt(server.Port());
        if (!LogIn())
            return;
        QElapsedTimer sync;
        sync.start();
        ready = client->Ok({"text", "tree_GroupBox", InboxCaption(inbox)}, nullptr, 120000);
        firstSyncSeconds = sync.elapsed() / 1000.0;
        if (!ready)
            qWarning("boxes: %s", qPrintable(client->Command({"text", "tree_GroupBox"})));
        client->Kill(); // what is listed is stored as it comes
    }

    // A new start of the client in the same folder, at its login dialog,
    // the main window built behind it.
    bool Restart()
    {
        return client->Start() && client->Ok({"visible", "CdlgLogin"}) &&
               client->Ok({"state", "QT_CdlgTessary"});
    }

    bool LogIn()
    {
        return Restart() && client->Ok({"set", "CdlgLogin/combo_UserName", "demo"}) &&
               client->Ok({"set", "CdlgLogin/edt_PassWord", "demo1234"}) &&
               client->Ok({"click", "CdlgLogin/btn_Login"});
    }

    static TenThousandFaxes& Get()
    {
        static TenThousandFaxes instance;
        return instance;
    }
};

void StartToLoginDialog(benchmark::State& state)
{
    for (auto _ : state)
    {
        TessaryProcess client;
        client.PointAt(1); // nobody listens: the dialog comes all the same
        if (!client.Start() || !client.Ok({"visible", "CdlgLogin"}))
        {
            state.SkipWithError("no login dialog");
            return;
        }
        state.SetIterationTime(client.SinceStart() / 1000.0);
        // The main window object exists once built (hidden until the login).
        if (!client.Ok({"state", "QT_CdlgTessary"}))
        {
            state.SkipWithError("the main window was not built");
            return;
        }
        state.counters["MainWindowReadyMs"] = double(client.SinceStart());
        client.Kill();
    }
}
BENCHMARK(StartToLoginDialog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Apply(Repeated);

// The floor of a start: a plain Qt program that shows a small login dialog
// and says so.
void BareDialogStart(benchmark::State& state)
{
    for (auto _ : state)
    {
        QProcess process;
        // On the same platform as the client it is held against.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("TESSARY_ON_SCREEN")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        QElapsedTimer started;
        started.start();
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/BareLoginDialog"),
                      QStringList());
        if (!process.waitForReadyRead(60000))
        {
            state.SkipWithError("no bare dialog");
            return;
        }
        state.SetIterationTime(started.elapsed() / 1000.0);
        process.waitForFinished(10000);
    }
}
BENCHMARK(BareDialogStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Apply(Repeated);

void LoginToInbox(benchmark::State& state)
{
    TenThousandFaxes& setup = TenThousandFaxes::Get();
    if (!setup.ready)
    {
        state.SkipWithError("the first sync of the faxes did not end");
        return;
    }
    for (auto _ : state)
    {
        TessaryProcess& client = *setup.client;
        if (!setup.Restart() || !client.Ok({"set", "CdlgLogin/combo_UserName", "demo"}) ||
            !client.Ok({"set", "CdlgLogin/edt_PassWord", "demo1234"}))
        {
            state.SkipWithError("no login dialog");
            return;
        }
        QElapsedTimer shown;
        shown.start();
        const bool inbox =
            client.Ok({"click", "CdlgLogin/btn_Login"}) && ShowInbox(client, setup.inbox);
        state.SetIterationTime(shown.elapsed() / 1000.0);
        client.Kill();
        if (!inbox)
        {
            state.SkipWithError("the inbox was not shown");
            return;
        }
    }
    state.counters["FirstSyncSeconds"] = setup.firstSyncSeconds;
}
BENCHMARK(LoginToInbox)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Apply(Repeated);

void PeakMemory(benchmark::State& state)
{
    TenThousandFaxes& setup = TenThousandFaxes::Get();
    TessaryProcess& client = *setup.client;
    for (auto _ : state)
    {
        const bool open = setup.ready && setup.LogIn() && ShowInbox(client, setup.inbox) &&
                          client.Ok({"select", "tree_FaxList", "0"}) &&
                          client.Ok({"click", "CtlTbarLookOrStamp"}); // 查看: fetched and shown
        // The newest fax is the catalogue: its pages shown one by one.
        bool paged = open && client.Ok({"text", "edt_Page", "1/100"}, nullptr, 120000);
        for (int page = 2; paged && page <= 100; ++page)
            paged = client.Ok({"click", "btn_NextPage"}) &&
                    client.Ok({"text", "edt_Page", QStringLiteral("%1/100").arg(page)});
        state.counters["PeakRssMiB"] = client.PeakRssKiB() / 1024.0;
        state.counters["PagesShown"] = paged ? 100 : 0;
        client.Kill();
        if (!open)
            state.SkipWithError("the inbox was not shown");
    }
}
BENCHMARK(PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(Repeated);
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("FAX_BIN_DIR"))
        qputenv("FAX_BIN_DIR", QDir::cleanPath(app.applicationDirPath() + "/../bin").toUtf8());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    const bool onScreen = qEnvironmentVariableIsSet("TESSARY_ON_SCREEN");
    reporter.Row(
        onScreen ? "start to the login dialog, on X (warm: programs in the page cache)"
                 : "start to the login dialog, offscreen (warm: programs in the page cache)",
        "StartToLoginDialog", "a plain Qt program showing a small login dialog", "BareDialogStart",
        onScreen ? "start_vs_bare_dialog_on_x" : "start_vs_bare_dialog_offscreen",
        onScreen ? RatioReporter::Goal::AtMost(1.5) : RatioReporter::Goal());
    const RatioReporter::Spread ready =
        reporter.CounterSpread("StartToLoginDialog", "MainWindowReadyMs");
    if (ready.median > 0)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f ms (%.0f-%.0f)", ready.median, ready.min, ready.max);
        reporter.RawRow("start to the main window built behind the login dialog (warm)", text, "",
                        "");
    }
    reporter.Row("login to the inbox shown (10k faxes synced before; the store in the page cache)",
                 "LoginToInbox");
    const RatioReporter::Spread peak = reporter.CounterSpread("PeakMemory", "PeakRssMiB");
    if (peak.median > 0)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f MB (%.0f-%.0f)", peak.median, peak.min, peak.max);
        reporter.RawRow("peak memory paging through 100 pages of a fax, 10k faxes listed", text, "",
                        "");
        reporter.AddFigure("MB", "peak_memory", peak.median);
    }
    if (reporter.SpreadOf("StartToLoginDialog").median > 0)
        reporter.AddFigure("MS", "start_to_login_dialog",
                           reporter.SpreadOf("StartToLoginDialog").median);
    if (reporter.SpreadOf("LoginToInbox").median > 0)
        reporter.AddFigure("MS", "login_to_inbox", reporter.SpreadOf("LoginToInbox").median);
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
