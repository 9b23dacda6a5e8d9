#include "StoreRescue.h"

#include "FileUtil.h"
#include "WriteLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <sqlite3.h>

namespace
{
std::string Quoted(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Runs sql and hands each row to take, until the end or the first error
// (a damaged page): what came before the error is kept.
template <class Take> void StepUntilError(sqlite3* db, const std::string& sql, Take take)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize(stmt);
        return;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW)
        take(stmt);
    sqlite3_finalize(stmt);
}

std::vector<std::string> ColumnsOf(sqlite3* db, const std::string& table)
{
    std::vector<std::string> columns;
    StepUntilError(db, "PRAGMA table_info(" + Quoted(table) + ");",
                   [&](sqlite3_stmt* row)
                   {
                       if (const unsigned char* name = sqlite3_column_text(row, 1))
                           columns.emplace_back(reinterpret_cast<const char*>(name));
                   });
    return columns;
}

// The rowids of the table that some path still reaches: a scan from the
// start and one from the end, each stopping at the damage, and a scan of
// each index, which names rows behind a damaged page of the table itself.
std::set<sqlite3_int64> ReachableRowids(sqlite3* db, const std::string& table)
{
    std::set<sqlite3_int64> rowids;
    const auto keep = [&rowids](sqlite3_stmt* row) { rowids.insert(sqlite3_column_int64(row, 0)); };
    StepUntilError(db, "SELECT rowid FROM " + Quoted(table) + " NOT INDEXED ORDER BY rowid;", keep);
    StepUntilError(db, "SELECT rowid FROM " + Quoted(table) + " NOT INDEXED ORDER BY rowid DESC;",
                   keep);
    std::vector<std::string> indexes;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?;",
                           -1, &stmt, nullptr) == SQLITE_OK)
    {
        sqlite3_bind_text(stmt, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            if (const unsigned char* name = sqlite3_column_text(stmt, 0))
                indexes.emplace_back(reinterpret_cast<const char*>(name));
    }
    sqlite3_finalize(stmt);
    for (const std::string& index : indexes)
        StepUntilError(
            db, "SELECT rowid FROM " + Quoted(table) + " INDEXED BY " + Quoted(index) + ";", keep);
    return rowids;
}

int CopyTable(sqlite3* from, sqlite3* to, const std::string& table, int* lost)
{
    const std::vector<std::string> theirs = ColumnsOf(from, table);
    const std::vector<std::string> ours = ColumnsOf(to, table);
    std::string names;
    std::string marks;
    for (const std::string& column : theirs)
    {
        if (std::find(ours.begin(), ours.end(), column) == ours.end())
            continue;
        names += (names.empty() ? "" : ",") + Quoted(column);
        marks += marks.empty() ? "?" : ",?";
    }
    if (names.empty())
        return 0;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(from,
                       ("SELECT " + names + " FROM " + Quoted(table) + " WHERE rowid=?;").c_str(),
                       -1, &read, nullptr);
    sqlite3_prepare_v2(
        to,
        ("INSERT OR IGNORE INTO " + Quoted(table) + " (" + names + ") VALUES (" + marks + ");")
            .c_str(),
        -1, &write, nullptr);
    int copied = 0;
    if (read != nullptr && write != nullptr)
    {
        for (const sqlite3_int64 rowid : ReachableRowids(from, table))
        {
            sqlite3_reset(read);
            sqlite3_bind_int64(read, 1, rowid);
            if (sqlite3_step(read) != SQLITE_ROW)
            {
                ++*lost;
                continue;
            }
            sqlite3_reset(write);
            for (int i = 0; i < sqlite3_column_count(read); ++i)
                sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
            if (sqlite3_step(write) == SQLITE_DONE)
                ++copied;
        }
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    return copied;
}
} // namespace

bool StoreRescue::IsSound(sqlite3* db, Check check)
{
    // SQLite 3.40's check reports "NULL value in T.c" for every row of a
    // table made WITHOUT ROWID (as earlier clients made one): not damage.
    std::vector<std::string> withoutRowid;
    StepUntilError(
        db, "SELECT name FROM sqlite_master WHERE type='table' AND sql LIKE '%WITHOUT ROWID%';",
        [&](sqlite3_stmt* row)
        {
            if (const unsigned char* name = sqlite3_column_text(row, 0))
                withoutRowid.push_back("NULL value in " +
                                       std::string(reinterpret_cast<const char*>(name)) + ".");
        });
    const auto isFalseAlarm = [&withoutRowid](const std::string& line)
    {
        return std::any_of(withoutRowid.begin(), withoutRowid.end(),
                           [&line](const std::string& prefix)
                           { return line.rfind(prefix, 0) == 0; });
    };
    bool sound = true;
    bool answered = false;
    StepUntilError(db, check == Check::Full ? "PRAGMA integrity_check;" : "PRAGMA quick_check;",
                   [&](sqlite3_stmt* row)
                   {
                       answered = true;
                       const unsigned char* text = sqlite3_column_text(row, 0);
                       const std::string line =
                           text != nullptr ? reinterpret_cast<const char*>(text) : "";
                       if (line != "ok" && !isFalseAlarm(line))
                           sound = false;
                   });
    // A check that cannot even start (the schema unreadable) is damage too,
    // but a busy lock is not: that store is left for the next opening.
    if (!answered)
        return !IsDamage(db, sqlite3_extended_errcode(db));
    return sound;
}

bool StoreRescue::FullCheckIsSound(const std::string& path)
{
    sqlite3* db = nullptr;
    bool sound = true;
    if (sqlite3_open_v2(NativePath(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        // The window's thread writes meanwhile: wait for it a while rather
        // than take its lock for damage.
        sqlite3_busy_timeout(db, 5000);
        sound = IsSound(db, Check::Full);
    }
    sqlite3_close_v2(db);
    if (!sound)
        WriteLog(2, "The full check of the store %s found damage", path.c_str());
    return sound;
}

bool StoreRescue::IsDamage(sqlite3* db, int result)
{
    const int primary = result & 0xff;
    if (primary == SQLITE_NOTADB)
        return true;
    if (primary != SQLITE_CORRUPT)
        return false;
    const int extended = result != primary || db == nullptr ? result : sqlite3_extended_errcode(db);
    return extended != SQLITE_CORRUPT_VTAB;
}

namespace
{
QString Native(const std::string& path)
{
    return QString::fromStdString(NativePath(path));
}

bool MakeMark(const std::string& path)
{
    QFile mark(Native(path));
    return mark.open(QIODevice::WriteOnly) && mark.flush();
}

const char* const kRescueMark = ".rescue";
const char* const kInUseMark = ".in-use";
} // namespace

bool StoreRescue::MarkForRescue(const std::string& path)
{
    return MakeMark(path + kRescueMark);
}

bool StoreRescue::IsMarkedForRescue(const std::string& path)
{
    return QFile::exists(Native(path + kRescueMark));
}

void StoreRescue::ClearRescueMark(const std::string& path)
{
    QFile::remove(Native(path + kRescueMark));
}

bool StoreRescue::MarkInUse(const std::string& path)
{
    return MakeMark(path + kInUseMark);
}

bool StoreRescue::WasInUse(const std::string& path)
{
    return QFile::exists(Native(path + kInUseMark));
}

void StoreRescue::ClearInUse(const std::string& path)
{
    QFile::remove(Native(path + kInUseMark));
}

std::string StoreRescue::SetAside(const std::string& path)
{
    const std::string base = path + ".damaged";
    std::string aside = base;
    for (int n = 2; QFileInfo::exists(Native(aside)) || QFileInfo::exists(Native(aside + "-wal"));
         ++n)
        aside = base + "-" + std::to_string(n);
    // A folder moves as a file does; nothing is copied.
    if (!QDir().rename(Native(path), Native(aside)))
        return std::string();
    // The log holds committed rows the file does not have yet; the shared
    // memory index is rebuilt from it.
    QDir().rename(Native(path + "-wal"), Native(aside + "-wal"));
    QFile::remove(Native(path + "-shm"));
    return aside;
}

int StoreRescue::CopyReadableRows(const std::string& fromPath, sqlite3* to,
                                  const std::vector<std::string>& tables, int* lost)
{
    sqlite3* from = nullptr;
    if (sqlite3_open_v2(NativePath(fromPath).c_str(), &from, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
    {
        sqlite3_close_v2(from);
        return 0;
    }
    // The damaged file stays as it was found: its log is not folded into it.
    // A file cut short still gives the rows of the pages it kept: SQLite
    // reads the schema of a file shorter than its header says only where
    // the schema may be written (nothing is: the connection only reads).
    sqlite3_db_config(from, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(from, "PRAGMA query_only=1; PRAGMA writable_schema=1;", nullptr, nullptr, nullptr);
    int copied = 0;
    sqlite3_exec(to, "BEGIN;", nullptr, nullptr, nullptr);
    for (const std::string& table : tables)
        copied += CopyTable(from, to, table, lost);
    sqlite3_exec(to, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(from);
    WriteLog(2, "The damaged store %s: %d rows kept, %d unreadable", fromPath.c_str(), copied,
             *lost);
    return copied;
}
