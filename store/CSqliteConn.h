#pragma once

#include "CSqlStmt.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

// One SQLite connection of a per-user store. It is opened in serialized mode:
// the modem thread reaches the fax-box store while the GUI thread uses it.
// The store holds Lock() around each of its operations, so one operation of a
// thread never interleaves with another's (a commit never meets a half-read
// statement of the other thread).
//
// Statements are prepared once per text and kept (Cached): the batches of
// the fax-list sync and the paged box lists would otherwise spend much of
// their time preparing. At most 64 are kept.
class CSqliteConn
{
public:
    CSqliteConn() = default;
    ~CSqliteConn();
    CSqliteConn(const CSqliteConn&) = delete;
    CSqliteConn& operator=(const CSqliteConn&) = delete;

    // Opens (creating when missing) the database at a GBK path. False when it
    // cannot be opened; the connection then stays closed. Read-only, a
    // missing database is not created and nothing is ever written.
    bool Open(const std::string& path, bool readOnly = false);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }

    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_mutex); }

    // A statement of UTF-8 sql, prepared anew; not Ok() when closed or wrong.
    CSqlStmt Prepare(const std::string& sql);
    // The same, kept for the next use of the same text. Not for a statement
    // handed to a caller (those are finalized by the caller).
    CSqlStmt Cached(const std::string& sql);

    // Runs the statements of sql in order, stopping at the first that fails
    // (sqlite3_exec); true when all ran.
    bool ExecBatch(const std::string& sql);

    // Rewrites, in one transaction, every text value of every table that is
    // still in the older client's three-byte form (OldUtf8Form.h), so that
    // comparisons with new text find it, and marks the database done
    // (user_version 1): it runs when a store is opened, once per database.
    // The number of values rewritten; -1 when it failed, which leaves the
    // database as it was, to be tried again at the next opening. The log
    // names the database (name) when anything was rewritten or failed.
    int ConvertOldTextForm(const std::string& name);

    // Transactions. A commit that fails rolls the transaction back, so none
    // is ever left open behind a failed commit.
    bool Begin();
    bool Commit();
    // Ends an open transaction without its writes; true also when none is open.
    bool Rollback();
    bool InTransaction() const;

    // Runs work as one unit: when it returns false, or its end cannot be
    // written, everything it wrote is undone and the result is false. A
    // savepoint nests inside a caller's transaction, where "begin" would fail.
    bool AllOrNothing(const std::function<bool()>& work);

    // Damage of the file that a statement met (StoreRescue::IsDamage): a
    // query stops at a damaged page, and what it read until then looks
    // whole. The handler is called the first time after each opening, on
    // the thread that met it, with the connection's lock held.
    void OnDamage(std::function<void()> handler);
    bool DamageMet() const { return m_damageMet; }
    // Every result of this connection's statements passes here.
    void NoteResult(int result);

private:
    friend class CSqlStmt;
    struct TextValue;
    int RewriteOldTextForm();
    bool FindOldTextForm(const std::string& table, const std::vector<std::string>& columns,
                         std::vector<TextValue>* found);
    std::vector<std::string> UserTables();
    std::vector<std::string> ColumnsOf(const std::string& table);
    void GiveBack(sqlite3_stmt* stmt);
    void FinalizeCache();

    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_damageMet{false};
    std::function<void()> m_onDamage;
    std::map<std::string, sqlite3_stmt*> m_cache; // idle cached statements by text
};
