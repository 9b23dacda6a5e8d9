// Opening the fax store as its size grows, and a whole `Tessary --search`
// against the sqlite3 shell running the same full-text query:
//   OpenStore/N      the client's opening at login (read and write), then
//                    its closing, on a store of N received faxes
//   OpenReadOnly/N   the command line's opening (--list, --search, --fetch)
//   PlainOpen/N      anchor: sqlite3_open_v2, the schema read, the close
//   SearchProcess    `Tessary --search penal --user ...` at 100,000 faxes,
//                    a whole process from its start to its end (the
//                    program of this build, copied into a program folder
//                    of the benchmark's, as a user's copy runs beside its
//                    data)
//   ShellSearch      anchor: the `sqlite3` shell on the same file with the
//                    same FTS5 query in the index's form, its hits' rows
//                    newest first; a whole process too
// Goals: an opening at 1,000,000 faxes within 3x the opening at 1,000 (an
// opening reads no more as the store grows); the search process within 2x
// the shell's. Stores are made once (the 1,000,000 take a minute or two) and
// are warm in the page cache on both sides. Every benchmark runs once a
// round beside the others, five rounds: medians with the fastest and
// slowest round beside them. The last lines are "RATIO name value" and the
// figures table's rows ("FIGURE ...") for scripts.
// Run: build/bench/BenchStoreOpen (OPEN_SIZES=1000,100000 to leave out the
// largest store; OPEN_KEEP=1 keeps the program folder with its stores, for a
// look by hand)
#include "CObjFaxInfoDB.h"
#include "Constants.h"
#include "RatioReporter.h"
#include "StrUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int kSearchSize = 100000;
const char* const kSearchWord = "penal";
const char* const kShellQuery =
    "SELECT r.* FROM tb_RecvPool r WHERE r.fax_seq_id IN (SELECT rowid FROM tb_FaxSearch "
    "WHERE tb_FaxSearch MATCH '\"penal\"*') ORDER BY r.time_up DESC LIMIT 500;";

std::vector<int> Sizes()
{
    std::vector<int> sizes;
    const char* wanted = std::getenv("OPEN_SIZES");
    if (wanted != nullptr)
        for (const QString& size : QString::fromLatin1(wanted).split(QLatin1Char(',')))
            if (size.toInt() > 0)
                sizes.push_back(size.toInt());
    if (sizes.empty())
        sizes = {1000, 100000, 1000000};
    return sizes;
}

std::string AccountOf(int count)
{
    return "bench" + std::to_string(count);
}

// A program folder with this build's Tessary in it: its users' data lie
// beside it, as in a copy run from a folder of its own.
struct ProgramFolder
{
    QTemporaryDir dir;
    QString program;
    ProgramFolder()
    {
        const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                            QStringLiteral("/../bin/Tessary");
        program = dir.filePath(QStringLiteral("Tessary"));
        QFile::copy(bin, program);
        if (std::getenv("OPEN_KEEP") != nullptr)
        {
            dir.setAutoRemove(false);
            std::fprintf(stderr, "The stores are kept in %s\n", qPrintable(dir.path()));
        }
    }
    std::string UserDir(int count) const
    {
        return dir.path().toStdString() + "/users/" + AccountOf(count) + "/";
    }
};

ProgramFolder& Folder()
{
    static ProgramFolder folder;
    return folder;
}

// About 300 characters of read page text, as a fax's first page gives:
// words of the list in a spread that differs by fax; a tenth of the faxes
// hold the searched word.
std::string PageText(int i)
{
    static const char* const kWords[] = {"合同",    "发票",     "报价",    "订单",    "会议",
                                         "通知",    "付款",     "确认",    "invoice", "order",
                                         "meeting", "shipment", "payment", "sample",  "notice"};
    constexpr int kCount = sizeof(kWords) / sizeof(kWords[0]);
    std::string text;
    for (int k = 0; k < 40; ++k)
        text += std::string(kWords[(i * 7 + k * 13 + k * k) % kCount]) + ' ';
    if (i % 10 == 0)
        text += "penalty ";
    return text;
}

// The store of count received faxes with a page of text each, made once.
const std::string& StoreOf(int count)
{
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found != made.end())
        return found->second;
    const std::string userDir = Folder().UserDir(count);
    QDir().mkpath(QString::fromStdString(userDir + DIR_DATA));
    {
        CObjFaxInfoDB store(userDir);
        std::vector<FAX_INFO_RECV> batch;
        for (int i = 0; i < count; ++i)
        {
            FAX_INFO_RECV fax;
            fax.fax_seq_id = uint32_t(i + 1);
            fax.time_up = uint32_t(1700000000 + i * 37);
            fax.fax_pages = 1;
            fax.caller = FormatString("0755-%04d %04d", 8000 + i % 2000, i % 10000);
            batch.push_back(fax);
            if (batch.size() == 1000 || i + 1 == count)
            {
                store.BeginTransaction();
                store.SyncRecvRows(batch);
                for (const FAX_INFO_RECV& stored : batch)
                    store.SearchIndex().SetPageText(POOL_RECV, stored.fax_seq_id, 1,
                                                    PageText(int(stored.fax_seq_id) - 1));
                store.CommitTransaction();
                batch.clear();
            }
        }
    }
    return made.emplace(count, userDir).first->second;
}

std::string DatabaseOf(int count)
{
    return StoreOf(count) + DIR_DATA + FILE_FAX_INFO_DB;
}

// Runs the program with its output thrown away and waits for its end, as a
// shell runs it; true when it ended with exit code 0.
bool RunProcess(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void OpenStore(benchmark::State& state)
{
    const std::string& userDir = StoreOf(int(state.range(0)));
    for (auto _ : state)
    {
        CObjFaxInfoDB store(userDir);
        if (!store.IsOpen())
            state.SkipWithError("the store did not open");
    }
}

void OpenReadOnly(benchmark::State& state)
{
    const std::string& userDir = StoreOf(int(state.range(0)));
    for (auto _ : state)
    {
        CObjFaxInfoDB store(userDir, CObjFaxInfoDB::Access::ReadOnly);
        if (!store.IsOpen())
            state.SkipWithError("the store did not open");
    }
}

void PlainOpen(benchmark::State& state)
{
    const std::string path = DatabaseOf(int(state.range(0)));
    for (auto _ : state)
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            state.SkipWithError("the database did not open");
        sqlite3_close(db);
    }
}

void SearchProcess(benchmark::State& state)
{
    StoreOf(kSearchSize);
    const std::string program = Folder().program.toStdString();
    for (auto _ : state)
        if (!RunProcess({program, "--search", kSearchWord, "--user", AccountOf(kSearchSize)}))
            state.SkipWithError("Tessary --search failed");
}

void ShellSearch(benchmark::State& state)
{
    const std::string path = DatabaseOf(kSearchSize);
    for (auto _ : state)
        if (!RunProcess({"sqlite3", "-readonly", path, kShellQuery}))
            state.SkipWithError("sqlite3 failed (package sqlite3)");
}

void EverySize(benchmark::internal::Benchmark* bench)
{
    for (int count : Sizes())
        bench->Arg(count);
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
}

// Registered side by side so that each round runs an opening beside its
// anchors, and the search beside the shell's.
BENCHMARK(OpenStore)->Apply(EverySize);
BENCHMARK(OpenReadOnly)->Apply(EverySize);
BENCHMARK(PlainOpen)->Apply(EverySize);
BENCHMARK(SearchProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(ShellSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::vector<int> sizes = Sizes();
    // Made before the first round, so no round pays for them.
    for (int count : sizes)
        StoreOf(count);
    StoreOf(kSearchSize);
    RatioReporter reporter;
    reporter.RunInRounds();
    const std::string smallest = std::to_string(sizes.front());
    for (int count : sizes)
    {
        const std::string size = std::to_string(count);
        if (count != sizes.front())
        {
            reporter.Row("the client's opening of the fax store at " + size + " faxes",
                         "OpenStore/" + size, "its opening at " + smallest + " faxes",
                         "OpenStore/" + smallest, "open_" + size + "_vs_" + smallest,
                         RatioReporter::Goal::AtMost(3));
            reporter.Row("the command line's opening at " + size + " faxes", "OpenReadOnly/" + size,
                         "its opening at " + smallest + " faxes", "OpenReadOnly/" + smallest,
                         "open_readonly_" + size + "_vs_" + smallest,
                         RatioReporter::Goal::AtMost(3));
        }
        reporter.Row("the client's opening at " + size + " faxes", "OpenStore/" + size,
                     "plain sqlite3_open_v2 and the schema read", "PlainOpen/" + size);
    }
    reporter.Row("Tessary --search, whole process, " + std::to_string(kSearchSize) + " faxes",
                 "SearchProcess", "the sqlite3 shell's same FTS5 query, whole process",
                 "ShellSearch", "search_process_vs_shell", RatioReporter::Goal::AtMost(2));
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
