#include "CSqliteConn.h"

#include "FileUtil.h"
#include "OldUtf8Form.h"
#include "StoreRescue.h"
#include "WriteLog.h"

#include <sqlite3.h>

namespace
{
constexpr size_t kMaxCached = 64;
// The database's user_version once its texts are all in standard UTF-8.
// Files of the older client have 0; nothing else sets it.
constexpr int kStandardTextVersion = 1;

std::string QuotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}
} // namespace

struct CSqliteConn::TextValue
{
    sqlite3_int64 rowid;
    std::string column;
    std::string text;
};

CSqliteConn::~CSqliteConn()
{
    Close();
}

bool CSqliteConn::Open(const std::string& path, bool readOnly)
{
    Close();
    const std::string native = NativePath(path);
    sqlite3* db = nullptr;
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(native.c_str(), &db, flags, nullptr) != SQLITE_OK)
    {
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    m_damageMet = false;
    if (readOnly)
        return true;
    // The fax list sync commits a batch every few hundred rows: with a
    // write-ahead log a commit does not wait for the disk, and a crash still
    // leaves the last complete commit. The log is copied back into the
    // database (and waited for) every 40 MB rather than every 4 MB: a first
    // sync waits for the disk a few times instead of dozens; after each copy
    // the log's file is cut back to 4 MB.
    ExecBatch("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
              "PRAGMA wal_autocheckpoint=10000; PRAGMA journal_size_limit=4194304;");
    return true;
}

void CSqliteConn::Close()
{
    auto lock = Lock();
    if (m_db == nullptr)
        return;
    FinalizeCache();
    // A statement still out (a caller's cursor) keeps the handle until it is
    // finalized, instead of making the close fail and leak it.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

CSqlStmt CSqliteConn::Prepare(const std::string& sql)
{
    CSqlStmt stmt(m_db, sql);
    if (stmt.Ok())
        stmt.m_owner = this;
    else if (m_db != nullptr)
        NoteResult(sqlite3_extended_errcode(m_db)); // a schema that cannot be read
    return stmt;
}

CSqlStmt CSqliteConn::Cached(const std::string& sql)
{
    auto lock = Lock();
    if (m_db == nullptr)
        return CSqlStmt();
    auto it = m_cache.find(sql);
    if (it != m_cache.end())
    {
        sqlite3_stmt* stmt = it->second;
        m_cache.erase(it);
        CSqlStmt cached(stmt, this);
        cached.m_owner = this;
        return cached;
    }
    CSqlStmt fresh = Prepare(sql);
    CSqlStmt cached(fresh.Release(), this);
    cached.m_owner = cached.Ok() ? this : nullptr;
    return cached;
}

void CSqliteConn::GiveBack(sqlite3_stmt* stmt)
{
    auto lock = Lock();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const char* sql = sqlite3_sql(stmt);
    if (m_db == nullptr || sql == nullptr)
    {
        sqlite3_finalize(stmt);
        return;
    }
    // Callers' texts with numbers pasted in would grow the cache without
    // end: when it is full it starts again empty.
    if (m_cache.size() >= kMaxCached)
        FinalizeCache();
    if (!m_cache.emplace(sql, stmt).second)
        sqlite3_finalize(stmt);
}

void CSqliteConn::FinalizeCache()
{
    for (auto& entry : m_cache)
        sqlite3_finalize(entry.second);
    m_cache.clear();
}

bool CSqliteConn::ExecBatch(const std::string& sql)
{
    auto lock = Lock();
    if (m_db == nullptr)
        return false;
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        NoteResult(rc);
    return rc == SQLITE_OK;
}

void CSqliteConn::OnDamage(std::function<void()> handler)
{
    auto lock = Lock();
    m_onDamage = std::move(handler);
}

void CSqliteConn::NoteResult(int result)
{
    if (m_db == nullptr || !StoreRescue::IsDamage(m_db, result))
        return;
    auto lock = Lock();
    if (!m_damageMet.exchange(true) && m_onDamage)
        m_onDamage();
}

bool CSqliteConn::Begin()
{
    return ExecBatch("begin;");
}

bool CSqliteConn::Commit()
{
    auto lock = Lock();
    if (ExecBatch("commit;"))
        return true;
    // A commit can fail and leave the transaction open (a busy lock, a full
    // disk): end it, so the next batch does not pile onto a transaction that
    // never ends.
    if (InTransaction())
        ExecBatch("rollback;");
    return false;
}

bool CSqliteConn::AllOrNothing(const std::function<bool()>& work)
{
    auto lock = Lock();
    if (!ExecBatch("SAVEPOINT all_or_nothing;"))
        return false;
    if (work() && ExecBatch("RELEASE all_or_nothing;"))
        return true;
    ExecBatch("ROLLBACK TO all_or_nothing; RELEASE all_or_nothing;");
    return false;
}

bool CSqliteConn::Rollback()
{
    auto lock = Lock();
    return !InTransaction() || ExecBatch("rollback;");
}

bool CSqliteConn::InTransaction() const
{
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

std::vector<std::string> CSqliteConn::UserTables()
{
    std::vector<std::string> tables;
    CSqlStmt stmt = Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                            "'sqlite\\_%' ESCAPE '\\';");
    while (stmt.StepRow())
        tables.push_back(stmt.ColumnBytes(0));
    return tables;
}

std::vector<std::string> CSqliteConn::ColumnsOf(const std::string& table)
{
    std::vector<std::string> columns;
    CSqlStmt stmt = Prepare("SELECT name FROM pragma_table_info(?);");
    stmt.BindBytes(1, table);
    while (stmt.StepRow())
        columns.push_back(stmt.ColumnBytes(0));
    return columns;
}

bool CSqliteConn::FindOldTextForm(const std::string& table, const std::vector<std::string>& columns,
                                  std::vector<TextValue>* found)
{
    // Every three-byte form of a character below U+0800 begins with E0: one
    // pass over the table picks the few rows holding that byte in a text,
    // which are then looked at closely.
    std::string select = "SELECT rowid";
    std::string where;
    for (const std::string& column : columns)
    {
        const std::string name = QuotedName(column);
        const std::string text =
            "(typeof(" + name + ")='text' AND instr(CAST(" + name + " AS BLOB), X'E0')>0)";
        select += ", CASE WHEN " + text + " THEN CAST(" + name + " AS BLOB) END";
        where += (where.empty() ? " WHERE " : " OR ") + text;
    }
    CSqlStmt stmt = Prepare(select + " FROM " + QuotedName(table) + where + ";");
    if (!stmt.Ok())
        return false;
    int rc = SQLITE_ROW;
    while ((rc = stmt.Step()) == SQLITE_ROW)
    {
        for (size_t i = 0; i < columns.size(); ++i)
        {
            TextValue value{sqlite3_column_int64(stmt.Get(), 0), columns[i], std::string()};
            if (StandardUtf8(stmt.ColumnBytes(int(i) + 1), &value.text))
                found->push_back(std::move(value));
        }
    }
    return rc == SQLITE_DONE;
}

int CSqliteConn::ConvertOldTextForm(const std::string& name)
{
    auto lock = Lock();
    const int rewritten = RewriteOldTextForm();
    if (rewritten > 0)
        WriteLog(0, "%s: %d texts of the older client rewritten in standard UTF-8", name.c_str(),
                 rewritten);
    else if (rewritten < 0)
        WriteLog(1, "%s: texts of the older client could not be rewritten: %s", name.c_str(),
                 m_db ? sqlite3_errmsg(m_db) : "not open");
    return rewritten;
}

int CSqliteConn::RewriteOldTextForm()
{
    if (m_db == nullptr || InTransaction())
        return -1;
    {
        CSqlStmt version = Prepare("PRAGMA user_version;");
        if (version.StepRow() && version.ColumnInt(0) >= kStandardTextVersion)
            return 0;
    }
    if (!Begin())
        return -1;
    int rewritten = 0;
    bool ok = true;
    for (const std::string& table : UserTables())
    {
        // A table without rowids has none of the older client's texts.
        if (!ok || !Prepare("SELECT rowid FROM " + QuotedName(table) + " LIMIT 0;").Ok())
            continue;
        std::vector<TextValue> values;
        ok = FindOldTextForm(table, ColumnsOf(table), &values);
        for (size_t i = 0; ok && i < values.size(); ++i)
        {
            CSqlStmt update = Prepare("UPDATE " + QuotedName(table) + " SET " +
                                      QuotedName(values[i].column) + "=? WHERE rowid=?;");
            update.BindBytes(1, values[i].text);
            ok = sqlite3_bind_int64(update.Get(), 2, values[i].rowid) == SQLITE_OK && update.Run();
            ++rewritten;
        }
    }
    ok = ok && ExecBatch("PRAGMA user_version=" + std::to_string(kStandardTextVersion) + ";");
    if (ok && Commit())
        return rewritten;
    if (InTransaction())
        ExecBatch("rollback;");
    return -1;
}
