#pragma once

#include "SqlValue.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;
class CSqliteConn;

// One prepared statement, finalized (or handed back to its connection's
// cache) when the object goes, on every path. Texts read and written through
// the Text calls are GBK on our side and UTF-8 in the database; the Bytes
// calls pass bytes through unchanged.
class CSqlStmt
{
public:
    CSqlStmt() = default;
    // Prepares sql (UTF-8) on db; Ok() tells whether that worked.
    CSqlStmt(sqlite3* db, const std::string& sql);
    ~CSqlStmt();
    CSqlStmt(CSqlStmt&& other) noexcept;
    CSqlStmt& operator=(CSqlStmt&& other) noexcept;
    CSqlStmt(const CSqlStmt&) = delete;
    CSqlStmt& operator=(const CSqlStmt&) = delete;

    // Takes over a statement prepared elsewhere (a caller's cursor); the
    // damage its steps meet is noted on owner, when given.
    static CSqlStmt Adopt(sqlite3_stmt* stmt, CSqliteConn* owner = nullptr);

    bool Ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* Get() const { return m_stmt; }

    // A bind that fails makes the next Step fail too, so a statement never
    // runs with a value missing.
    void BindInt(int index, int value);
    void BindText(int index, const std::string& gbk);
    void BindBytes(int index, const std::string& bytes);
    // Binds the values to '?' first, first + 1, ...; with first 1 the count
    // must match the statement's parameters exactly.
    bool Bind(const SqlParams& params, int first = 1);

    // SQLite's result of one step (SQLITE_ROW, SQLITE_DONE or an error).
    int Step();
    bool StepRow();
    // Steps once; true when the statement ran to its end.
    bool Run();
    // Ready for another run with other values.
    void Reset();

    int ColumnCount() const;
    const char* ColumnName(int column) const;
    int ColumnInt(int column) const;
    std::string ColumnText(int column) const;
    std::string ColumnBytes(int column) const;

    // Gives the statement up without finalizing it.
    sqlite3_stmt* Release();

private:
    friend class CSqliteConn;
    CSqlStmt(sqlite3_stmt* stmt, CSqliteConn* cache) : m_stmt(stmt), m_cache(cache) {}
    void Clear();

    sqlite3_stmt* m_stmt = nullptr;
    CSqliteConn* m_cache = nullptr; // a cached statement goes back there
    CSqliteConn* m_owner = nullptr; // told of the damage a step meets
    bool m_bBindFailed = false;
};
