// The fax list sync, the first inbox page and the box counts against plain
// SQLite on the same data, in the same run. The first sync writes the
// received faxes into an empty store the way the fax list task does
// (SyncRecvRows: one transaction per 101 rows); its anchor is plain SQLite
// doing the same work in the same batches: one prepared statement, each
// batch's rows and then their search-index rows (what a store keeping its
// index writes) committed every 101 faxes, with the store's settings. The
// floor beside it writes the rows and index rows in one transaction, the
// way plain SQLite writes them fastest; further rows write the rows alone,
// into a database the store made and into a bare table of a default
// database. The second
// sync lists the same faxes again: the store looks each up, finds it
// unchanged and writes nothing; its plain form looks every row up by its id
// and compares its columns, in one transaction. The first page is the inbox
// query of the main window against the same query in plain SQLite. The box
// counts are read from stores of 1,000 and of FAXINFO_COUNT faxes: they
// should not grow with the boxes; warm (the store open, its pages read
// before) and cold, as the first call of a fresh process that has just
// opened the store (this program again, with --first-box-counts), timed
// in that process. The database files are in the page cache throughout;
// every first sync starts from a new, empty file.
//
// FAXINFO_COUNT (default 10000) sets the number of faxes. Every benchmark
// runs once a round beside its anchors, five rounds: medians, with the
// fastest and slowest beside them; the last lines are "RATIO name value" and
// "FIGURE ..." rows for scripts.
#include "CFaxInfoSchema.h"
#include "CObjFaxInfoDB.h"
#include "Constants.h"
#include "FaxSearchIndex.h"
#include "RatioReporter.h"
#include "StrUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
const int kFaxCount = []
{
    const char* value = std::getenv("FAXINFO_COUNT");
    const int count = value ? std::atoi(value) : 0;
    return count > 0 ? count : 10000;
}();
constexpr int kSmallBox = 1000; // the box size the counts are compared with
constexpr int kBatch = 101;     // the fax list task writes its queue at 101 rows
constexpr int kPageSize = 50;

std::vector<FAX_INFO_RECV> MakeFaxes(int count = kFaxCount)
{
    std::vector<FAX_INFO_RECV> faxes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        FAX_INFO_RECV& fax = faxes[size_t(i)];
        fax.fax_seq_id = uint32_t(5000000 + i);
        fax.part_tag = uint32_t(i % 7);
        fax.time_up = uint32_t(1700000000 + i * 37);
        fax.fax_size = uint32_t(40000 + i % 5000);
        fax.fax_pages = uint16_t(1 + i % 9);
        fax.Flags = FAX_FLAG_ON_SERVER;
        fax.state_code = 2;
        fax.caller = FormatString("0755-%08d", 81000000 + i);
    }
    return faxes;
}

const std::vector<FAX_INFO_RECV>& Faxes()
{
    static const std::vector<FAX_INFO_RECV> faxes = MakeFaxes();
    return faxes;
}

// A user folder with its "Data/" folder; the store's file is made inside.
struct UserFolder
{
    QTemporaryDir dir;
    std::string path;
    UserFolder() : path(dir.path().toStdString() + "/") { QDir().mkpath(dir.path() + "/Data"); }
    std::string DbPath() const { return path + DIR_DATA + FILE_FAX_INFO_DB; }
};

void SyncAll(CObjFaxInfoDB& db, const std::vector<FAX_INFO_RECV>& faxes = Faxes())
{
    for (size_t first = 0; first < faxes.size(); first += kBatch)
    {
        db.BeginTransaction();
        const auto from = faxes.begin() + long(first);
        db.SyncRecvRows(std::vector<FAX_INFO_RECV>(
            from, from + long(std::min<size_t>(kBatch, faxes.size() - first))));
        db.CommitTransaction();
    }
}

// The index rows of faxes first to end, one prepared statement.
void PlainIndex(sqlite3* db, size_t first, size_t end)
{
    sqlite3_stmt* index = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tb_FaxSearch (rowid, subject, people, numbers, pages) "
                       "VALUES (?,'','',?,'');",
                       -1, &index, nullptr);
    for (size_t i = first; i < end; ++i)
    {
        const FAX_INFO_RECV& fax = Faxes()[i];
        const std::string numbers = FaxSearchIndex::IndexedNumbers(fax.caller + ';' + fax.called);
        sqlite3_bind_int64(index, 1, fax.fax_seq_id);
        sqlite3_bind_text(index, 2, numbers.data(), int(numbers.size()), SQLITE_TRANSIENT);
        sqlite3_step(index);
        sqlite3_reset(index);
    }
    sqlite3_finalize(index);
}

// One prepared statement; a commit every batch rows (all rows: one
// transaction). indexed: the search index's rows too (each fax's numbers in
// the index's form, the other columns empty as the faxes' are), written as
// plain SQLite does it best: each transaction's table rows first, then
// their index rows (rows and index rows written in turn cost FTS5 far more:
// it merges its segments as it goes).
void PlainInsertAll(sqlite3* db, size_t batch, bool indexed = false)
{
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tb_RecvPool (fax_seq_id,part_tag,time_up,time_begin,time_end,"
                       "fax_size,fax_pages,Flags,secret_ind,state_code,user_name,caller,called,"
                       "fax_remarks) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
                       -1, &stmt, nullptr);
    size_t written = 0;
    size_t indexedUpTo = 0;
    for (const FAX_INFO_RECV& fax : Faxes())
    {
        sqlite3_bind_int(stmt, 1, int(fax.fax_seq_id));
        sqlite3_bind_int(stmt, 2, int(fax.part_tag));
        sqlite3_bind_int(stmt, 3, int(fax.time_up));
        sqlite3_bind_int(stmt, 4, int(fax.time_begin));
        sqlite3_bind_int(stmt, 5, int(fax.time_end));
        sqlite3_bind_int(stmt, 6, int(fax.fax_size));
        sqlite3_bind_int(stmt, 7, fax.fax_pages);
        sqlite3_bind_int(stmt, 8, fax.Flags);
        sqlite3_bind_int(stmt, 9, fax.secret_ind);
        sqlite3_bind_int(stmt, 10, fax.state_code);
        sqlite3_bind_text(stmt, 11, fax.user_name.data(), int(fax.user_name.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 12, fax.caller.data(), int(fax.caller.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 13, fax.called.data(), int(fax.called.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 14, fax.fax_remarks.data(), int(fax.fax_remarks.size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (++written % batch == 0)
        {
            if (indexed)
                PlainIndex(db, std::exchange(indexedUpTo, written), written);
            sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(stmt);
    if (indexed)
        PlainIndex(db, indexedUpTo, written);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
}

// This process's CPU time in ms: with the wall time it tells work from
// waiting (for the disk, or for a core on a busy machine).
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The CPU time of the timed part of every iteration, as the counter cpu_ms.
class CpuCounter
{
public:
    explicit CpuCounter(benchmark::State& state) : m_state(state) {}
    void Start() { m_start = ProcessCpuMs(); }
    void Stop() { m_total += ProcessCpuMs() - m_start; }
    ~CpuCounter()
    {
        m_state.counters["cpu_ms"] =
            benchmark::Counter(m_total, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    double m_start = 0;
    double m_total = 0;
};

// Each run starts from an empty user folder; the time includes closing the
// database, so whatever the connection still had to write is counted.
void BM_StoreSync(benchmark::State& state)
{
    CpuCounter cpu(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto folder = std::make_unique<UserFolder>();
        auto db = std::make_unique<CObjFaxInfoDB>(folder->path);
        state.ResumeTiming();
        cpu.Start();
        SyncAll(*db);
        db.reset();
        cpu.Stop();
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
}

// The next sync of the same list: every fax is stored and unchanged, so
// nothing is written.
void BM_StoreResync(benchmark::State& state)
{
    UserFolder folder;
    CObjFaxInfoDB db(folder.path);
    SyncAll(db);
    for (auto _ : state)
        SyncAll(db);
}

// The same rows with one prepared statement, in one transaction unless a
// batch is given. sameFile: into a database the store made (its tables,
// indexes and journal), else into a bare tb_RecvPool of a default database.
void PlainInsert(benchmark::State& state, bool sameFile, size_t batch = Faxes().size(),
                 bool indexed = false)
{
    CpuCounter cpu(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto folder = std::make_unique<UserFolder>();
        if (sameFile)
            CObjFaxInfoDB made(folder->path);
        sqlite3* db = nullptr;
        sqlite3_open(folder->DbPath().c_str(), &db);
        if (!sameFile)
            sqlite3_exec(db, CFaxInfoSchema::CreateTableSql("tb_RecvPool").c_str(), nullptr,
                         nullptr, nullptr);
        // Committing in batches, the connection waits for the disk as the
        // store's does: at checkpoints, not at every commit.
        if (batch < Faxes().size())
            sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        cpu.Start();
        PlainInsertAll(db, batch, indexed);
        sqlite3_close(db);
        cpu.Stop();
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
}

// What the second sync does, in plain SQLite: every listed fax looked up
// by its id and its columns compared with the list's, nothing written.
void BM_PlainLookUpAndCompare(benchmark::State& state)
{
    UserFolder folder;
    {
        CObjFaxInfoDB db(folder.path);
        SyncAll(db);
    }
    sqlite3* db = nullptr;
    sqlite3_open(folder.DbPath().c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tb_RecvPool WHERE fax_seq_id=?;", -1, &stmt, nullptr);
    const auto text = [&](int column)
    { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column))); };
    for (auto _ : state)
    {
        size_t changed = 0;
        sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
        for (const FAX_INFO_RECV& fax : Faxes())
        {
            sqlite3_bind_int(stmt, 1, int(fax.fax_seq_id));
            if (sqlite3_step(stmt) != SQLITE_ROW)
                ++changed;
            else if (uint32_t(sqlite3_column_int(stmt, 1)) != fax.part_tag ||
                     uint32_t(sqlite3_column_int(stmt, 2)) != fax.time_up ||
                     uint32_t(sqlite3_column_int(stmt, 3)) != fax.time_begin ||
                     uint32_t(sqlite3_column_int(stmt, 4)) != fax.time_end ||
                     uint32_t(sqlite3_column_int(stmt, 5)) != fax.fax_size ||
                     sqlite3_column_int(stmt, 6) != fax.fax_pages ||
                     sqlite3_column_int(stmt, 7) != fax.Flags ||
                     sqlite3_column_int(stmt, 8) != fax.secret_ind ||
                     sqlite3_column_int(stmt, 9) != fax.state_code || text(10) != fax.user_name ||
                     text(11) != fax.caller || text(12) != fax.called ||
                     text(13) != fax.fax_remarks)
                ++changed;
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        if (changed != 0)
            state.SkipWithError("the stored rows differ from the list");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_PlainInsert(benchmark::State& state)
{
    PlainInsert(state, true);
}

// Plain SQLite committing as often as the sync does, with the store's
// settings: what the batches cost by themselves, without the store.
void BM_PlainInsertBatched(benchmark::State& state)
{
    PlainInsert(state, true, kBatch);
}

// The same rows and their index rows, one transaction.
void BM_PlainInsertIndexed(benchmark::State& state)
{
    PlainInsert(state, true, Faxes().size(), true);
}

// The sync's work in plain SQLite: the rows and their index rows, committed
// every 101 faxes as the sync commits.
void BM_PlainInsertIndexedBatched(benchmark::State& state)
{
    PlainInsert(state, true, kBatch, true);
}

void BM_PlainInsertBareTable(benchmark::State& state)
{
    PlainInsert(state, false);
}

// One filled store shared by both page benchmarks.
struct FilledStore
{
    UserFolder folder;
    CObjFaxInfoDB db{folder.path};
    FilledStore() { SyncAll(db); }
};

FilledStore& Filled()
{
    static FilledStore store;
    return store;
}

void CollectRow(FAX_INFO_RECV* record, int, bool end, void* user)
{
    if (!end)
        static_cast<std::vector<FAX_INFO_RECV>*>(user)->push_back(*record);
}

void BM_StoreFirstPage(benchmark::State& state)
{
    CObjFaxInfoDB& db = Filled().db;
    const std::string sql = FormatString("SELECT * FROM tb_RecvPool WHERE Flags&(%d)<>%d order "
                                         "by [time_up] desc limit %d offset %d;",
                                         FAX_FLAG_RECYCLE, FAX_FLAG_RECYCLE, kPageSize, 0);
    for (auto _ : state)
    {
        std::vector<FAX_INFO_RECV> page;
        db.LoadRecvPoolList(sql, CollectRow, &page);
        benchmark::DoNotOptimize(page.data());
        if (page.size() != size_t(kPageSize))
            state.SkipWithError("the page is not full");
    }
}

// The store's query in plain SQLite: the same WHERE and ORDER BY.
void BM_PlainSelect50(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(Filled().folder.DbPath().c_str(), &db);
    const std::string sql = FormatString("SELECT * FROM tb_RecvPool WHERE Flags&(%d)<>%d order "
                                         "by [time_up] desc limit %d offset %d;",
                                         FAX_FLAG_RECYCLE, FAX_FLAG_RECYCLE, kPageSize, 0);
    for (auto _ : state)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        std::vector<FAX_INFO_RECV> page;
        while (sqlite3_step(stmt) == SQLITE_ROW)
        {
            FAX_INFO_RECV& fax = page.emplace_back();
            fax.fax_seq_id = uint32_t(sqlite3_column_int(stmt, 0));
            fax.part_tag = uint32_t(sqlite3_column_int(stmt, 1));
            fax.time_up = uint32_t(sqlite3_column_int(stmt, 2));
            fax.time_begin = uint32_t(sqlite3_column_int(stmt, 3));
            fax.time_end = uint32_t(sqlite3_column_int(stmt, 4));
            fax.fax_size = uint32_t(sqlite3_column_int(stmt, 5));
            fax.fax_pages = uint16_t(sqlite3_column_int(stmt, 6));
            fax.Flags = uint16_t(sqlite3_column_int(stmt, 7));
            fax.secret_ind = uint8_t(sqlite3_column_int(stmt, 8));
            fax.state_code = uint8_t(sqlite3_column_int(stmt, 9));
            fax.user_name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 10));
            fax.caller = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 11));
            fax.called = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 12));
            fax.fax_remarks = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 13));
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(page.data());
    }
    sqlite3_close(db);
}

// A store of the given size with faxes in every box (recycled, sent,
// failed, sending, marketing), kept for the run.
struct BoxStore
{
    UserFolder folder;
    std::unique_ptr<CObjFaxInfoDB> db;
};

BoxStore& BoxStoreOf(int faxes)
{
    static std::map<int, std::unique_ptr<BoxStore>> stores;
    std::unique_ptr<BoxStore>& store = stores[faxes];
    if (store)
        return *store;
    store = std::make_unique<BoxStore>();
    store->db = std::make_unique<CObjFaxInfoDB>(store->folder.path);
    CObjFaxInfoDB& db = *store->db;
    std::vector<FAX_INFO_RECV> received = MakeFaxes(faxes);
    for (size_t i = 0; i < received.size(); i += 10)
        received[i].Flags |= FAX_FLAG_RECYCLE;
    SyncAll(db, received);
    db.BeginTransaction();
    for (int i = 0; i < faxes; ++i)
    {
        FAX_INFO_SEND sent;
        sent.fax_seq_id = uint32_t(7000000 + i);
        sent.time_up = uint32_t(1700000000 + i);
        sent.is_send_end = i % 5 != 0;
        sent.success_mark = uint8_t(1 + i % 2);
        sent.rep = uint8_t(i % 7 == 0);
        db.InsertSendPool(sent);
    }
    db.CommitTransaction();
    return *store;
}

// The box counts of the main window, warm: the store open, asked again.
void BoxCountsOf(benchmark::State& state, int faxes)
{
    CObjFaxInfoDB& db = *BoxStoreOf(faxes).db;
    for (auto _ : state)
        benchmark::DoNotOptimize(db.BoxCounts());
}

// Cold: the first call of a fresh process that has just opened the store,
// as the main window's first counts after a start. The child times the
// call alone.
void FirstBoxCountsOf(benchmark::State& state, int faxes)
{
    const QString folder = QString::fromStdString(BoxStoreOf(faxes).folder.path);
    for (auto _ : state)
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-box-counts"), folder});
        const bool ended = child.waitForFinished(60000);
        const double ms = child.readAllStandardOutput().trimmed().toDouble();
        if (!ended || child.exitCode() != 0 || ms <= 0)
        {
            state.SkipWithError("the counts of a fresh process failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

// The child of FirstBoxCountsOf: opens the store in folder and times its
// first counts.
int RunFirstBoxCounts(const std::string& folder)
{
    CObjFaxInfoDB db(folder);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<int> counts = db.BoxCounts();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (counts.empty())
        return 1;
    std::printf("%.4f\n", ms);
    return 0;
}

void BM_BoxCountsSmall(benchmark::State& state)
{
    BoxCountsOf(state, kSmallBox);
}

void BM_BoxCountsLarge(benchmark::State& state)
{
    BoxCountsOf(state, kFaxCount);
}

void BM_FirstBoxCountsSmall(benchmark::State& state)
{
    FirstBoxCountsOf(state, kSmallBox);
}

void BM_FirstBoxCountsLarge(benchmark::State& state)
{
    FirstBoxCountsOf(state, kFaxCount);
}

#define STORE_BENCHMARK(name, unit) BENCHMARK(name)->Unit(unit)->UseRealTime()->Apply(Repeated)

STORE_BENCHMARK(BM_StoreSync, benchmark::kMillisecond);
STORE_BENCHMARK(BM_PlainInsert, benchmark::kMillisecond);
STORE_BENCHMARK(BM_PlainInsertBareTable, benchmark::kMillisecond);
STORE_BENCHMARK(BM_PlainInsertIndexed, benchmark::kMillisecond);
STORE_BENCHMARK(BM_PlainInsertBatched, benchmark::kMillisecond);
STORE_BENCHMARK(BM_PlainInsertIndexedBatched, benchmark::kMillisecond);
STORE_BENCHMARK(BM_StoreResync, benchmark::kMillisecond);
STORE_BENCHMARK(BM_PlainLookUpAndCompare, benchmark::kMillisecond);
STORE_BENCHMARK(BM_StoreFirstPage, benchmark::kMicrosecond);
STORE_BENCHMARK(BM_PlainSelect50, benchmark::kMicrosecond);
STORE_BENCHMARK(BM_BoxCountsSmall, benchmark::kMicrosecond);
STORE_BENCHMARK(BM_BoxCountsLarge, benchmark::kMicrosecond);
// One call a repetition, timed by the fresh process that made it.
#define FIRST_CALL_BENCHMARK(name)                                                                 \
    BENCHMARK(name)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1)->Apply(Repeated)
FIRST_CALL_BENCHMARK(BM_FirstBoxCountsSmall);
FIRST_CALL_BENCHMARK(BM_FirstBoxCountsLarge);
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--first-box-counts")
        return RunFirstBoxCounts(argv[2]);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    const std::string faxes = std::to_string(kFaxCount) + " faxes";
    const std::string sync = "first sync of " + faxes + " (101 a transaction)";
    reporter.Row(sync, "BM_StoreSync",
                 "plain SQLite, the same batches: each 101 rows, then their search-index rows, "
                 "committed",
                 "BM_PlainInsertIndexedBatched", "sync_vs_plain_batches_indexed",
                 RatioReporter::Goal::AtMost(1.3));
    reporter.Row("the same", "BM_StoreSync",
                 "the floor: plain insert of all rows, then all their search-index rows, one "
                 "transaction",
                 "BM_PlainInsertIndexed", "sync_vs_plain_indexed");
    const RatioReporter::Spread syncCpu = reporter.CounterSpread("BM_StoreSync", "cpu_ms");
    const RatioReporter::Spread plainCpu =
        reporter.CounterSpread("BM_PlainInsertIndexedBatched", "cpu_ms");
    if (syncCpu.median > 0 && plainCpu.median > 0)
    {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2fx", syncCpu.median / plainCpu.median);
        reporter.RawRow("CPU time of that first sync", RatioReporter::Text(syncCpu),
                        "plain SQLite in the same batches, " + RatioReporter::Text(plainCpu),
                        ratio);
        reporter.AddFigure("RATIO", "sync_cpu_vs_plain_batches_indexed",
                           syncCpu.median / plainCpu.median);
    }
    reporter.Row("the same", "BM_StoreSync", "plain insert of the rows alone, one transaction",
                 "BM_PlainInsert", "sync");
    reporter.Row("the same", "BM_StoreSync", "plain insert into a bare table",
                 "BM_PlainInsertBareTable", "sync_vs_bare_table");
    reporter.Row("the same", "BM_StoreSync", "plain insert of the rows alone, a commit every 101",
                 "BM_PlainInsertBatched", "sync_vs_plain_batches");
    reporter.Row("second sync of " + faxes + " (all stored, unchanged), warm", "BM_StoreResync",
                 "plain look-up and compare of every row", "BM_PlainLookUpAndCompare", "resync");
    reporter.Row("first inbox page of 50, " + faxes + ", warm (store open)", "BM_StoreFirstPage",
                 "the same query in plain SQLite", "BM_PlainSelect50", "first_page");
    reporter.Row("box counts, " + faxes + ", warm (store open, asked before)", "BM_BoxCountsLarge",
                 "the counts of 1,000 faxes, warm", "BM_BoxCountsSmall",
                 "box_counts_large_vs_small");
    reporter.Row("box counts, " + faxes +
                     ", cold: the first call of a fresh process, the store "
                     "just opened",
                 "BM_FirstBoxCountsLarge", "the counts of 1,000 faxes, cold",
                 "BM_FirstBoxCountsSmall", "first_box_counts_large_vs_small");
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
