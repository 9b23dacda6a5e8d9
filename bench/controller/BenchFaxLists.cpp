// Opening the inbox of a store holding 10,000 received faxes (FAXLIST_COUNT
// sets the number), as the user
// does it in the main window (the box counts taken and written into the box
// tree, the first page of 50 rows read and put into the fax list), beside
// the plain SQLite query for the same 50 rows on the same database, in the
// same run.
//
// Both run once a round, one after the other, five rounds; the ratio uses
// the medians. The last lines are "RATIO name value" and "MS name value" for
// scripts.
#include "BenchClient.h"
#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgTessary.h"
#include "ClientWiring.h"
#include "Constants.h"
#include "RatioReporter.h"
#include "StrUtil.h"
#include "TempProgramFolder.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

namespace
{
const int kFaxCount = []
{
    const int count = qEnvironmentVariableIntValue("FAXLIST_COUNT");
    return count > 0 ? count : 10000;
}();
constexpr int kPageSize = 50;

// The client as the program wires it, logged in as "bench" without a
// server, its store holding the faxes.
struct Client : BenchClient
{
    Client() { Fill(*hub->GetFaxInfoDB()); }

    static void Fill(CObjFaxInfoDB& db)
    {
        db.BeginTransaction();
        for (int i = 0; i < kFaxCount; ++i)
        {
            FAX_INFO_RECV fax;
            fax.fax_seq_id = uint32_t(5000000 + i);
            fax.time_up = uint32_t(1700000000 + i * 37);
            fax.fax_size = uint32_t(40000 + i % 5000);
            fax.fax_pages = uint16_t(1 + i % 9);
            fax.Flags = FAX_FLAG_ON_SERVER | (i % 100 == 0 ? FAX_FLAG_RECYCLE : 0);
            fax.state_code = 2;
            fax.caller = FormatString("0755-%08d", 81000000 + i);
            db.InsertRecvPool(fax);
        }
        db.CommitTransaction();
    }

    QTreeWidgetItem* Box(int child) const
    {
        return window->ui.tree_GroupBox->topLevelItem(0)->child(child);
    }

    std::string DbPath() const
    {
        return hub->GetFaxInfoDB()->GetUserDir() + DIR_DATA + FILE_FAX_INFO_DB;
    }
};

// Made by main while the application exists.
Client* g_pClient = nullptr;

Client& Shared()
{
    return *g_pClient;
}

// From the drafts box to the inbox: counts, then the inbox's first page.
void BM_OpenInbox(benchmark::State& state)
{
    Client& client = Shared();
    QTreeWidget* boxes = client.window->ui.tree_GroupBox;
    for (auto _ : state)
    {
        state.PauseTiming();
        boxes->setCurrentItem(client.Box(1));
        state.ResumeTiming();
        client.control->Boxes()->UpdateBoxCounts();
        boxes->setCurrentItem(client.Box(0));
    }
    if (client.window->ui.tree_FaxList->topLevelItemCount() != kPageSize)
        state.SkipWithError("the inbox page is not full");
}

// The two halves of opening the inbox, to see where the time goes.
void BM_BoxCounts(benchmark::State& state)
{
    for (auto _ : state)
        Shared().control->Boxes()->UpdateBoxCounts();
}

void BM_InboxList(benchmark::State& state)
{
    Client& client = Shared();
    QTreeWidget* boxes = client.window->ui.tree_GroupBox;
    for (auto _ : state)
    {
        state.PauseTiming();
        boxes->setCurrentItem(client.Box(1));
        state.ResumeTiming();
        boxes->setCurrentItem(client.Box(0));
    }
}

void BM_PlainInboxPage(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(Shared().DbPath().c_str(), &db);
    for (auto _ : state)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT * FROM tb_RecvPool WHERE Flags&(4)<>4 order by [time_up] desc "
                           "limit 50 offset 0;",
                           -1, &stmt, nullptr);
        std::vector<FAX_INFO_RECV> page;
        while (sqlite3_step(stmt) == SQLITE_ROW)
        {
            FAX_INFO_RECV& fax = page.emplace_back();
            fax.fax_seq_id = uint32_t(sqlite3_column_int(stmt, 0));
            fax.time_up = uint32_t(sqlite3_column_int(stmt, 2));
            fax.fax_size = uint32_t(sqlite3_column_int(stmt, 5));
            fax.fax_pages = uint16_t(sqlite3_column_int(stmt, 6));
            fax.Flags = uint16_t(sqlite3_column_int(stmt, 7));
            fax.caller = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 11));
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(page.data());
        if (page.size() != size_t(kPageSize))
            state.SkipWithError("the page is not full");
    }
    sqlite3_close(db);
}

#define LIST_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMicrosecond)->Apply(Repeated)

LIST_BENCHMARK(BM_OpenInbox);
LIST_BENCHMARK(BM_BoxCounts);
LIST_BENCHMARK(BM_InboxList);
LIST_BENCHMARK(BM_PlainInboxPage);

} // namespace

int main(int argc, char** argv)
{
    BenchClient::PreferOffscreen();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto client = std::make_unique<Client>();
    g_pClient = client.get();
    RatioReporter reporter;
    reporter.RunInRounds();
    const double mine = reporter.Time("BM_OpenInbox");
    const double plain = reporter.Time("BM_PlainInboxPage");
    if (mine > 0 && plain > 0)
    {
        std::printf("\nopening the inbox of %d faxes: %.0f us, %.2f x the plain query "
                    "(target below 2 x and 50 ms)\n",
                    kFaxCount, mine, mine / plain);
        std::printf("RATIO open_inbox_vs_plain_page %.3f\n", mine / plain);
        std::printf("MS open_inbox %.3f\n", mine / 1000);
        std::printf("MS box_counts %.4f\n", reporter.Time("BM_BoxCounts") / 1000);
    }
    reporter.Row("inbox opened (first page of a " + std::to_string(kFaxCount) +
                     "-fax box), warm: the client running",
                 "BM_OpenInbox", "the page's query in plain SQLite", "BM_PlainInboxPage");
    reporter.Row("box counts of the main window, warm: the client running", "BM_BoxCounts");
    reporter.PrintFigures();
    client.reset();
    benchmark::Shutdown();
    return 0;
}
