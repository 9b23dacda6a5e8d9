// Searches of every box through the full-text index (FaxSearch) at 1,000,
// 10,000 and 100,000 received faxes, each with a page of read text, against
// the anchor of the same run: plain FTS5 on the same index, the query
// written by hand in the index's form, its hits' rows read newest first -
// the same work without the search's words-to-terms, its boxes and its
// other pools. A LIKE scan of the same columns and texts, as a store without
// the index would have to search, shows what the index saves.
//
// Queries: a local number's tail as typed, a two-character Chinese word on a
// few faxes' pages, a Latin word typed in part that a tenth of the faxes
// hold. The goal is under 50 ms at 100,000 faxes. Both sides are warm and
// in this process: the store stays open from one search to the next, as in
// the running client, so its open is not in the figure (a command-line
// search opens it first). The last lines are rows
// of the figures table and "RATIO name value" (search time / plain FTS5 time)
// for scripts.
#include "CObjFaxInfoDB.h"
#include "Charset.h"
#include "Constants.h"
#include "FaxSearch.h"
#include "RatioReporter.h"
#include "StrUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace
{
const char* const kWords[] = {"合同",    "发票",     "报价",    "订单",      "会议",    "通知",
                              "付款",    "确认",     "样品",    "运输",      "invoice", "order",
                              "meeting", "shipment", "payment", "quotation", "sample",  "notice"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

struct UserFolder
{
    QTemporaryDir dir;
    std::string path;
    UserFolder() : path(dir.path().toStdString() + "/") { QDir().mkpath(dir.path() + "/Data"); }
};

// About 300 characters of a page: words of the list in a spread that
// differs by fax, and on every 997th fax the rare word 违约.
std::string PageText(int i)
{
    std::string text;
    for (int k = 0; k < 40; ++k)
        text += std::string(kWords[(i * 7 + k * 13 + k * k) % kWordCount]) + ' ';
    if (i % 997 == 0)
        text += "违约金 ";
    if (i % 10 == 0)
        text += "penalty ";
    return text;
}

struct Filled
{
    UserFolder folder;
    std::unique_ptr<CObjFaxInfoDB> store;
};

// The stores made so far, closed before main returns: a store closed at
// exit, after Qt's text codecs are gone, could not name its files.
std::map<int, std::unique_ptr<Filled>>& Stores()
{
    static std::map<int, std::unique_ptr<Filled>> stores;
    return stores;
}

Filled& StoreOf(int count)
{
    std::unique_ptr<Filled>& filled = Stores()[count];
    if (filled)
        return *filled;
    filled = std::make_unique<Filled>();
    filled->store = std::make_unique<CObjFaxInfoDB>(filled->folder.path);
    CObjFaxInfoDB& store = *filled->store;
    for (int i = 0; i < count; ++i)
    {
        if (i % 1000 == 0)
            store.BeginTransaction();
        FAX_INFO_RECV fax;
        fax.fax_seq_id = uint32_t(i + 1);
        fax.time_up = uint32_t(1700000000 + i * 37);
        fax.fax_pages = 1;
        fax.caller = FormatString("0755-%04d %04d", 8000 + i % 2000, i % 10000);
        fax.fax_remarks = Utf8ToAnsi(std::string(kWords[i % kWordCount]));
        store.InsertRecvPool(fax);
        store.SearchIndex().SetPageText(POOL_RECV, fax.fax_seq_id, 1, PageText(i));
        if (i % 1000 == 999 || i + 1 == count)
            store.CommitTransaction();
    }
    return *filled;
}

struct Probe
{
    const char* name;
    const char* words;
    const char* match; // plain FTS5's query, in the index's form
    const char* like;  // the scan's pattern
};

const Probe kProbes[] = {
    {"number", "4321", "\"4321\"*", "%4321%"},
    {"chinese", "违约", "\"违 约\"*", "%违约%"},
    {"latin", "penal", "\"penal\"*", "%penal%"},
};

sqlite3* OpenPlain(int count)
{
    sqlite3* db = nullptr;
    sqlite3_open((StoreOf(count).folder.path + DIR_DATA + FILE_FAX_INFO_DB).c_str(), &db);
    return db;
}

// Steps a prepared query to its end and counts its rows, reading each
// row's columns as the search reads its hits.
size_t RowsOf(sqlite3_stmt* stmt)
{
    size_t found = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
    {
        for (int column = 0; column < sqlite3_column_count(stmt); ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
        ++found;
    }
    sqlite3_reset(stmt);
    return found;
}

void Index(benchmark::State& state)
{
    const Probe& probe = kProbes[state.range(1)];
    CObjFaxInfoDB& store = *StoreOf(int(state.range(0))).store;
    FaxSearch::Query query;
    query.words = probe.words;
    size_t found = 0;
    for (auto _ : state)
        found = FaxSearch::Run(store, query).size();
    state.counters["found"] = double(found);
}

// A plain query on the store of the benchmark's size, its one parameter
// the probe's pattern; the hits counted as "found".
void RunPlainQuery(benchmark::State& state, const char* sql, const char* pattern)
{
    sqlite3* db = OpenPlain(int(state.range(0)));
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, pattern, -1, SQLITE_STATIC);
    size_t found = 0;
    for (auto _ : state)
        found = RowsOf(stmt);
    state.counters["found"] = double(found);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Plain FTS5: the index asked with the query in its own form, the hits'
// rows read newest first.
void PlainFts5(benchmark::State& state)
{
    RunPlainQuery(state,
                  "SELECT r.* FROM tb_RecvPool r WHERE r.fax_seq_id IN (SELECT rowid FROM "
                  "tb_FaxSearch WHERE tb_FaxSearch MATCH ?1) ORDER BY r.time_up DESC LIMIT 500;",
                  kProbes[state.range(1)].match);
}

// Every text column and the page texts, as the user typed them.
void LikeScan(benchmark::State& state)
{
    RunPlainQuery(state,
                  "SELECT r.fax_seq_id FROM tb_RecvPool r WHERE r.fax_remarks LIKE ?1 OR "
                  "replace(replace(r.caller,'-',''),' ','') LIKE ?1 OR r.user_name LIKE ?1 "
                  "OR EXISTS (SELECT 1 FROM tb_FaxText t WHERE t.pool=0 AND "
                  "t.fax_seq_id=r.fax_seq_id AND t.text LIKE ?1) "
                  "ORDER BY r.time_up DESC LIMIT 500;",
                  kProbes[state.range(1)].like);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    for (int count : {1000, 10000, 100000})
        for (int probe = 0; probe < 3; ++probe)
            bench->Args({count, probe});
    bench->Unit(benchmark::kMillisecond)->Apply(Repeated);
}

// Registered side by side so that each round runs a search, its anchor and
// the scan one after the other.
BENCHMARK(Index)->Apply(Sizes);
BENCHMARK(PlainFts5)->Apply(Sizes);
BENCHMARK(LikeScan)->Apply(Sizes);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    for (int count : {1000, 10000, 100000})
        for (int probe = 0; probe < 3; ++probe)
        {
            const std::string args = std::to_string(count) + "/" + std::to_string(probe);
            const std::string what = "search of " + std::to_string(count) + " faxes, " +
                                     kProbes[probe].name + ", warm (store open)";
            reporter.Row(what, "Index/" + args, "plain FTS5 on the same index", "PlainFts5/" + args,
                         std::string("search_vs_fts5_") + kProbes[probe].name + "_" +
                             std::to_string(count),
                         RatioReporter::Goal::Under(50));
            reporter.Row("the same", "Index/" + args, "a LIKE scan (no index)", "LikeScan/" + args);
        }
    reporter.PrintFigures();
    Stores().clear();
    benchmark::Shutdown();
    return 0;
}
