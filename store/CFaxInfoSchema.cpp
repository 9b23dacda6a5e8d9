/*
 * Builds the fax store's schema as SQL text: the five pool tables, the columns added to them
 * later, extra indexes, a box-count table with its triggers and fill statements, the query that
 * reads the counts, and the sync-state tables. Every accessor except CreateTableSql builds its
 * result once in a function-local static and returns a reference to it. The box counts rest on
 * CountedPools: a CASE expression built from the boxes' own conditions sorts each pool's rows into
 * numbered classes. Triggers keep a row count per class, and BoxCountsQuery sums the classes that
 * each slot's box counts.
 */
#include "CFaxInfoSchema.h"

#include "BoxCountSlots.h"
#include "FaxBoxes.h"
#include "FaxInfoTypes.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
using Items = std::vector<std::string>;

// Keyed by table name, and each entry is one column or constraint, joined in this order by
// CreateTableSql. SQLite reads type names such as INTEGER(4) or CHAR(32) only for their affinity,
// so they set no width limit.
const std::map<std::string, Items>& TableItems()
{
    static const std::map<std::string, Items> items = {
        {"tb_RecvPool",
         {
             "[fax_seq_id] INTEGER(4) NOT NULL ON CONFLICT FAIL",
             "[part_tag] INTEGER(4) NOT NULL",
             "[time_up] INTEGER(4) NOT NULL",
             "[time_begin] INTEGER(4) NOT NULL",
             "[time_end] INTEGER(4) NOT NULL",
             "[fax_size] INTEGER(4) NOT NULL",
             "[fax_pages] SMALLINT(2) NOT NULL",
             "[Flags] SMALLINT(2) NOT NULL",
             "[secret_ind] TINYINT(1) NOT NULL",
             "[state_code] TINYINT(1) NOT NULL",
             "[user_name] CHAR(32) NOT NULL",
             "[caller] CHAR(32) NOT NULL",
             "[called] CHAR(32) NOT NULL",
             "[fax_remarks] CHAR(250) NOT NULL",
             "[upload_began] INTEGER(4) NOT NULL DEFAULT 0",
             "CONSTRAINT [] PRIMARY KEY ([fax_seq_id])",
         }},
        {"tb_SendPool",
         {
             "[fax_seq_id] INTEGER(4) NOT NULL ON CONFLICT FAIL",
             "[part_tag] INTEGER(4) NOT NULL",
             "[time_up] INTEGER(4) NOT NULL",
             "[time_begin] INTEGER(4) NOT NULL",
             "[time_end] INTEGER(4) NOT NULL",
             "[time_fix] INTEGER(4) NOT NULL",
             "[fax_size] INTEGER(4) NOT NULL",
             "[fax_pages] SMALLINT(2) NOT NULL",
             "[secret_ind] TINYINT(1) NOT NULL",
             "[fi_state_ind] TINYINT(1) NOT NULL",
             "[rep] TINYINT(1) NOT NULL",
             "[success_mark] TINYINT(1) NOT NULL",
             "[is_send_end] TINYINT(1) NOT NULL",
             "[Flags] SMALLINT(2) NOT NULL",
             "[user_name] CHAR(32) NOT NULL",
             "[caller] CHAR(32) NOT NULL",
             "[fax_subject] CHAR(250) NOT NULL",
             "[cov_status] [CHAR(1)] NOT NULL DEFAULT 3",
             "CONSTRAINT [sqlite_autoindex_tb_SendPool_1] PRIMARY KEY ([fax_seq_id])",
         }},
        {"tb_MarketPool",
         {
             "[fax_seq_id] INTEGER(4) NOT NULL ON CONFLICT FAIL",
             "[part_tag] INTEGER(4) NOT NULL",
             "[time_up] INTEGER(4) NOT NULL",
             "[time_begin] INTEGER(4) NOT NULL",
             "[time_end] INTEGER(4) NOT NULL",
             "[time_fix] INTEGER(4) NOT NULL",
             "[fax_size] INTEGER(4) NOT NULL",
             "[fax_pages] SMALLINT(2) NOT NULL",
             "[secret_ind] TINYINT(1) NOT NULL",
             "[fi_state_ind] TINYINT(1) NOT NULL",
             "[total_num] INTEGER(4) NOT NULL",
             "[send_num] INTEGER(4) NOT NULL",
             "[success_num] INTEGER(4) NOT NULL",
             "[bill_num] INTEGER(4) NOT NULL",
             "[fax_charge] INTEGER(4) NOT NULL",
             "[success_mark] TINYINT(1) NOT NULL",
             "[is_send_end] TINYINT(1) NOT NULL",
             "[Flags] SMALLINT(2) NOT NULL",
             "[user_name] CHAR(32) NOT NULL",
             "[caller] CHAR(32) NOT NULL",
             "[fax_subject] CHAR(250) NOT NULL",
             "[country_info] VARCHAR(100) NOT NULL",
             "[province_info] VARCHAR(100) NOT NULL",
             "[city_info] VARCHAR(100) NOT NULL",
             "[vocation_info] VARCHAR(100) NOT NULL",
             "[if_money_total] INTEGER(4) DEFAULT 0 NOT NULL",
             "[if_success_total] INTEGER(4) DEFAULT 0 NOT NULL",
             "[cov_status] [CHAR(1)] NOT NULL DEFAULT 3",
             "CONSTRAINT [sqlite_autoindex_tb_MarketPool_1] PRIMARY KEY ([fax_seq_id])",
         }},
        {"tb_Number",
         {
             "[fax_seq_id] INTEGER(4) NOT NULL",
             "[state_code] TINYINT(1) NOT NULL",
             "[error_code] TINYINT(1) NOT NULL",
             "[retrytime] INTEGER(4) NOT NULL",
             "[num] CHAR(32) NOT NULL",
         }},
        {"tb_CreatePool",
         {
             "[fax_seq_id] INTEGER(4) NOT NULL ON CONFLICT FAIL",
             "[time_up] INTEGER(4) NOT NULL",
             "[time_fix] INTEGER(4) NOT NULL",
             "[fax_size] INTEGER(4) NOT NULL",
             "[fax_pages] SMALLINT(2) NOT NULL",
             "[total_num] INTEGER(4) NOT NULL",
             "[secret_ind] TINYINT(1) NOT NULL",
             "[Flags] SMALLINT(2) NOT NULL",
             "[fax_subject] CHAR(250) NOT NULL",
             "[AccessoryMd5] CHAR(32) NOT NULL",
             "[AccessorySum] TEXT NOT NULL",
             "[CalledSum] TEXT NOT NULL",
             "[country_info] VARCHAR(100) NOT NULL",
             "[province_info] VARCHAR(100) NOT NULL",
             "[city_info] VARCHAR(100) NOT NULL",
             "[vocation_info] VARCHAR(100) NOT NULL",
             "[if_money_total] INTEGER(4) DEFAULT 0 NOT NULL",
             "[if_success_total] INTEGER(4) DEFAULT 0 NOT NULL",
             "[server_cov_seq] [INTEGER(4)] NOT NULL ON CONFLICT FAIL DEFAULT 0",
             "[server_cov_state] [CHAR(1)] NOT NULL DEFAULT -1",
             "[cover_name] VARCHAR(64) NOT NULL DEFAULT ''",
             "[cover_note] TEXT NOT NULL DEFAULT ''",
             "[cover_to] VARCHAR(100) NOT NULL DEFAULT ''",
             "[send_asked] TINYINT(1) NOT NULL DEFAULT 0",
             "[upload_began] INTEGER(4) NOT NULL DEFAULT 0",
             "CONSTRAINT [sqlite_autoindex_tb_CreatePool_1] PRIMARY KEY ([fax_seq_id])",
         }},
    };
    return items;
}
} // namespace

// FaxBoxes::TableOf must give names that are keys of TableItems, or CreateTableSql returns empty
// text for them; tb_Number sits fourth, between the send pools and the create pool.
const std::vector<std::string>& CFaxInfoSchema::Tables()
{
    static const std::vector<std::string> tables = {
        FaxBoxes::TableOf(POOL_RECV), FaxBoxes::TableOf(POOL_SEND), FaxBoxes::TableOf(POOL_MARKET),
        "tb_Number", FaxBoxes::TableOf(POOL_CREATE)};
    return tables;
}

// Each item is preceded by tabs and spaces and followed by ", " or, for the last one, ");"; for
// example, items a and b give "CREATE TABLE IF NOT EXISTS [t] (\t\t\t\t  a, \t\t\t\t  b);". SQLite
// keeps this text as written in sqlite_master, so the spacing is part of what makes databases look
// alike.
std::string CFaxInfoSchema::CreateTableSql(const std::string& table)
{
    const auto it = TableItems().find(table);
    if (it == TableItems().end())
        return std::string();
    std::string sql = "CREATE TABLE IF NOT EXISTS [" + table + "] (";
    const Items& items = it->second;
    for (size_t i = 0; i < items.size(); ++i)
        sql += "\t\t\t\t  " + items[i] + (i + 1 < items.size() ? ", " : ");");
    return sql;
}

// Each entry names its table and column, so a caller can check for the column before running the
// ALTER, which SQLite rejects for a column already present. A table made from CreateTableSql
// already has every one of these columns.
const std::vector<CFaxInfoSchema::AddedColumn>& CFaxInfoSchema::AddedColumns()
{
    static const std::vector<AddedColumn> columns = {
        {"tb_CreatePool", "if_money_total",
         "ALTER table [tb_CreatePool] ADD [if_money_total] [INTEGER(4)] default 0 NOT NULL;"},
        {"tb_CreatePool", "if_success_total",
         "ALTER table [tb_CreatePool] ADD [if_success_total] [INTEGER(4)] default 0 NOT NULL;"},
        {"tb_MarketPool", "if_money_total",
         "ALTER table [tb_MarketPool] ADD [if_money_total] [INTEGER(4)] default 0 NOT NULL;"},
        {"tb_MarketPool", "if_success_total",
         "ALTER table [tb_MarketPool] ADD [if_success_total] [INTEGER(4)] default 0 NOT NULL;"},
        {"tb_CreatePool", "server_cov_seq",
         "ALTER table [tb_CreatePool] ADD [server_cov_seq] [INTEGER(4)] default 0 NOT NULL;"},
        {"tb_CreatePool", "server_cov_state",
         "ALTER table [tb_CreatePool] ADD [server_cov_state] [CHAR(1)] DEFAULT -1 NOT NULL;"},
        {"tb_CreatePool", "cover_name",
         "ALTER table [tb_CreatePool] ADD [cover_name] VARCHAR(64) DEFAULT '' NOT NULL;"},
        {"tb_CreatePool", "cover_note",
         "ALTER table [tb_CreatePool] ADD [cover_note] TEXT DEFAULT '' NOT NULL;"},
        {"tb_CreatePool", "cover_to",
         "ALTER table [tb_CreatePool] ADD [cover_to] VARCHAR(100) DEFAULT '' NOT NULL;"},
        {"tb_CreatePool", "send_asked",
         "ALTER table [tb_CreatePool] ADD [send_asked] TINYINT(1) DEFAULT 0 NOT NULL;"},
        {"tb_CreatePool", "upload_began",
         "ALTER table [tb_CreatePool] ADD [upload_began] INTEGER(4) DEFAULT 0 NOT NULL;"},
        {"tb_SendPool", "cov_status",
         "ALTER table [tb_SendPool] ADD [cov_status] [CHAR(1)] default 3 NOT NULL;"},
        {"tb_MarketPool", "cov_status",
         "ALTER table [tb_MarketPool] ADD [cov_status] [CHAR(1)] default 3 NOT NULL;"},
        {"tb_RecvPool", "upload_began",
         "ALTER table [tb_RecvPool] ADD [upload_began] INTEGER(4) DEFAULT 0 NOT NULL;"},
    };
    return columns;
}

const std::vector<std::string>& CFaxInfoSchema::IndexSql()
{
    // The recipients of a sent fax are looked up, replaced and deleted by its
    // id on every read and write of the fax. The boxes are paged newest first:
    // with time_up indexed a page reads its 50 rows instead of sorting the pool.
    static const std::vector<std::string> indexes = {
        "CREATE INDEX IF NOT EXISTS [idx_Number_fax_seq_id] ON [tb_Number] ([fax_seq_id]);",
        "CREATE INDEX IF NOT EXISTS [idx_RecvPool_time_up] ON [tb_RecvPool] ([time_up]);",
        "CREATE INDEX IF NOT EXISTS [idx_SendPool_time_up] ON [tb_SendPool] ([time_up]);",
        "CREATE INDEX IF NOT EXISTS [idx_MarketPool_time_up] ON [tb_MarketPool] ([time_up]);",
        // The box counts, taken whenever a list changes: the recycle box is
        // counted from indexes of its faxes alone (a box is then the pool's
        // size less its recycled faxes), the send boxes from their states.
        "CREATE INDEX IF NOT EXISTS [idx_RecvPool_recycled] ON [tb_RecvPool] ([fax_seq_id]) "
        "WHERE Flags&4=4;",
        "CREATE INDEX IF NOT EXISTS [idx_SendPool_recycled] ON [tb_SendPool] ([fax_seq_id]) "
        "WHERE Flags&4=4;",
        "CREATE INDEX IF NOT EXISTS [idx_MarketPool_recycled] ON [tb_MarketPool] ([fax_seq_id]) "
        "WHERE Flags&4=4;",
        "CREATE INDEX IF NOT EXISTS [idx_CreatePool_Flags] ON [tb_CreatePool] ([Flags]);",
        "CREATE INDEX IF NOT EXISTS [idx_SendPool_state] ON [tb_SendPool] "
        "([is_send_end], [success_mark], [rep], [Flags]);",
        "CREATE INDEX IF NOT EXISTS [idx_MarketPool_state] ON [tb_MarketPool] "
        "([is_send_end], [Flags]);",
    };
    return indexes;
}

namespace
{
using Box = FaxBoxCatalogue::Box;

// The rows of a box in a pool's class: CASE WHEN <boxes' conditions> THEN
// <class> ... ELSE <rest> END, the classes tried in turn. A class of two
// boxes would hold the rows in both.
struct BoxClass
{
    std::vector<Box> boxes;
    // The key of the class's row in tb_BoxCount, so values must differ across all pools: each pool
    // takes its own tens (10s receive, 20s create, 30s send, 40s market).
    int klass;
};

// A pool and the classes of its rows, as an SQL expression over the row's
// columns (prefixed "NEW." or "OLD." in the triggers). The classes are the
// boxes' own conditions, so a count always matches its list, a NULL column
// included.
struct CountedPool
{
    int pool;
    std::vector<BoxClass> classes;
    int rest; // the class of a row the conditions leave

    std::string Table() const { return FaxBoxes::TableOf(pool); }

    // r is the column prefix handed to FaxBoxes::Where. For the receive pool with "NEW." this
    // gives (CASE WHEN (<Recycle condition>) THEN 11 WHEN (<Inbox condition>) THEN 10 ELSE 10
    // END). The branches are tried in order, so a row is counted in the first class whose
    // conditions it meets. Because the CASE always ends in ELSE, its value is never NULL.
    std::string ClassOf(const std::string& r) const
    {
        std::string sql = "(CASE";
        for (const BoxClass& entry : classes)
        {
            std::string all;
            for (Box box : entry.boxes)
                all += (all.empty() ? "(" : " AND (") + FaxBoxes::Where(box, pool, r) + ")";
            sql += " WHEN " + all + " THEN " + std::to_string(entry.klass);
        }
        return sql + " ELSE " + std::to_string(rest) + " END)";
    }
};

// Recycle comes first in every pool, so a recycled fax is counted only as recycled. The rest
// classes 20, 30 and 40 name no box, so no slot counts their rows. The receive pool's rest shares
// 10 with Inbox, so every received fax that is not recycled counts in the inbox. Sending appears
// in both the send pool (33) and the market pool (42).
const std::vector<CountedPool>& CountedPools()
{
    using B = FaxBoxCatalogue;
    static const std::vector<CountedPool> pools = {
        {POOL_RECV, {{{B::Recycle}, 11}, {{B::Inbox}, 10}}, 10},
        {POOL_CREATE, {{{B::Recycle}, 21}, {{B::Outbox}, 22}, {{B::Drafts}, 23}}, 20},
        {POOL_SEND,
         {{{B::Recycle}, 31},
          {{B::Succeeded}, 32},
          {{B::Sending}, 33},
          {{B::Failed}, 34},
          {{B::Mass}, 35}},
         30},
        {POOL_MARKET, {{{B::Recycle}, 41}, {{B::Sending}, 42}, {{B::Marketing}, 43}}, 40},
    };
    return pools;
}

// The classes whose rows a box's count counts: those of the box, or of the
// boxes below it that count in it, each once.
std::set<int> ClassesCounted(Box box)
{
    const std::vector<Box> counted = FaxBoxCatalogue::CountedBoxes(box);
    std::set<int> classes;
    for (const CountedPool& pool : CountedPools())
        for (const BoxClass& entry : pool.classes)
            for (Box of : entry.boxes)
                if (std::find(counted.begin(), counted.end(), of) != counted.end())
                    classes.insert(entry.klass);
    return classes;
}

// For classes {33, 42} the column is total(n*(class IN (33,42))), where IN yields 1 or 0 for each
// row. total returns 0.0 rather than NULL when no row matches, so an empty tb_BoxCount still reads
// as zeros. None, or a box with no classes, gives the constant 0, which keeps one column per slot.
std::string CountOfSlot(Box box)
{
    const std::set<int> classes = ClassesCounted(box);
    if (box == FaxBoxCatalogue::None || classes.empty())
        return "0";
    std::string list;
    for (int klass : classes)
        list += (list.empty() ? "" : ",") + std::to_string(klass);
    return "total(n*(class IN (" + list + ")))";
}

// An upsert: the first row of a class starts at delta, and later ones add delta to n. The
// parentheses make "-1" read as n=n+(-1). klass may be a whole CASE expression, evaluated against
// the trigger's row, and a class's row is kept when it reaches zero.
std::string Add(const std::string& klass, const char* delta)
{
    return "INSERT INTO [tb_BoxCount] (class,n) VALUES (" + klass + "," + delta +
           ") ON CONFLICT(class) DO UPDATE SET n=n+(" + delta + ");";
}
} // namespace

// Three triggers per pool. Insert adds 1 to the new row's class and delete takes 1 from the old
// row's class. Update moves 1 from the old class to the new one only when the two differ, so edits
// within a class leave tb_BoxCount untouched. With IF NOT EXISTS, a trigger already stored under
// the same name is kept as it is.
const std::vector<std::string>& CFaxInfoSchema::BoxCountSql()
{
    static const std::vector<std::string> sql = []
    {
        std::vector<std::string> all = {"CREATE TABLE IF NOT EXISTS [tb_BoxCount] (class INTEGER "
                                        "PRIMARY KEY, n INTEGER NOT NULL);"};
        for (const CountedPool& pool : CountedPools())
        {
            const std::string table = pool.Table();
            const std::string before = pool.ClassOf("OLD.");
            const std::string after = pool.ClassOf("NEW.");
            all.push_back("CREATE TRIGGER IF NOT EXISTS [count_" + table +
                          "_insert] AFTER INSERT ON [" + table + "] BEGIN " + Add(after, "1") +
                          " END;");
            all.push_back("CREATE TRIGGER IF NOT EXISTS [count_" + table +
                          "_delete] AFTER DELETE ON [" + table + "] BEGIN " + Add(before, "-1") +
                          " END;");
            all.push_back("CREATE TRIGGER IF NOT EXISTS [count_" + table +
                          "_update] AFTER UPDATE ON [" + table + "] WHEN " + before + "<>" + after +
                          " BEGIN " + Add(before, "-1") + Add(after, "1") + " END;");
        }
        return all;
    }();
    return sql;
}

// Groups each pool's rows by the same CASE expression with no prefix, so the bare column names
// refer to the row. A receive pool of 5 rows, 2 of them recycled, inserts (11,2) and (10,3), and a
// pool with no rows inserts nothing. These plain INSERTs fail on classes already present, which is
// why the table must be empty.
const std::vector<std::string>& CFaxInfoSchema::FillBoxCountSql()
{
    static const std::vector<std::string> sql = []
    {
        std::vector<std::string> all;
        for (const CountedPool& pool : CountedPools())
            all.push_back("INSERT INTO [tb_BoxCount] (class,n) SELECT " + pool.ClassOf("") +
                          " AS c, count(*) FROM [" + pool.Table() + "] GROUP BY c;");
        return all;
    }();
    return sql;
}

// There is one column per slot in BoxCountSlots::Layout order, so column i of the single row is
// the count for slot i; the slot never used always reads 0.
const std::string& CFaxInfoSchema::BoxCountsQuery()
{
    static const std::string sql = []
    {
        std::string columns;
        for (Box box : BoxCountSlots::Layout())
            columns += (columns.empty() ? "" : ",") + CountOfSlot(box);
        return "SELECT " + columns + " FROM [tb_BoxCount];";
    }();
    return sql;
}

// tb_SyncProgress is keyed by pool and fax, so storing the same fax twice during a sync leaves one
// row. SyncProgressRebuildSql reuses the second text by its index, so it must stay at position 1.
const std::vector<std::string>& CFaxInfoSchema::SyncStateSql()
{
    static const std::vector<std::string> sql = {
        "CREATE TABLE IF NOT EXISTS [tb_SyncAnchor] (pool INTEGER PRIMARY KEY, anchor INTEGER NOT "
        "NULL);",
        "CREATE TABLE IF NOT EXISTS [tb_SyncProgress] (pool INTEGER NOT NULL, target_seq INTEGER "
        "NOT NULL, fax_seq_id INTEGER NOT NULL, PRIMARY KEY (pool, fax_seq_id));",
    };
    return sql;
}

// SQLite 3.40 reports every row of a WITHOUT ROWID table with a NOT NULL
// column outside its key as damaged in "PRAGMA integrity_check": a user or a
// tool running the check would take a healthy store for a broken one.
const std::vector<std::string>& CFaxInfoSchema::SyncProgressRebuildSql()
{
    // The rename must come first: the create is IF NOT EXISTS and would otherwise find the old
    // table and do nothing. The rows are then copied across and the old table dropped, and INSERT
    // OR REPLACE keeps one row per key if the old table held duplicates.
    static const std::vector<std::string> sql = {
        "ALTER TABLE [tb_SyncProgress] RENAME TO [tb_SyncProgress_old];",
        SyncStateSql().at(1),
        "INSERT OR REPLACE INTO [tb_SyncProgress] (pool, target_seq, fax_seq_id) SELECT pool, "
        "target_seq, fax_seq_id FROM [tb_SyncProgress_old];",
        "DROP TABLE [tb_SyncProgress_old];",
    };
    return sql;
}
