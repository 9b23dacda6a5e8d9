#include "CSqliteConn.h"

#include "FileUtil.h"

#include <sqlite3.h>

namespace
{
constexpr size_t kMaxCached = 64;
}

CSqliteConn::~CSqliteConn()
{
    Close();
}

bool CSqliteConn::Open(const std::string& path)
{
    Close();
    const std::string native = NativePath(path);
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(native.c_str(), &db, flags, nullptr) != SQLITE_OK)
    {
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    // The fax list sync commits a batch every few hundred rows: with a
    // write-ahead log a commit does not wait for the disk, and a crash still
    // leaves the last complete commit.
    ExecBatch("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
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
    return CSqlStmt(m_db, sql);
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
        return CSqlStmt(stmt, this);
    }
    CSqlStmt fresh(m_db, sql);
    return CSqlStmt(fresh.Release(), this);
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
    return rc == SQLITE_OK;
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

bool CSqliteConn::InTransaction() const
{
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}
