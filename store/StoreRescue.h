#pragma once

#include <string>
#include <vector>

struct sqlite3;

// What an opening found wrong with a store's file, and what became of it.
// A damaged file that can be written is set aside as it is (setAside) and a
// new store made with the rows that could still be read (rowsKept; rowsLost
// of those found could not). One that cannot be written (read-only, or
// opened only to read) is left as it is: setAside stays empty.
struct StoreDamage
{
    bool found = false;
    std::string path;
    std::string setAside;
    int rowsKept = 0;
    int rowsLost = 0;
};

// The rescue of a damaged store, for both per-user stores. SQLite answers a
// query that meets a damaged page with an error, and a list stops there: the
// rows behind it seem gone though most of them can still be reached. A
// damaged file is set aside as it is and a new one is filled with every row
// that can still be read, found by every path that leads to it (the table
// from either end, each of its indexes).
class StoreRescue
{
public:
    // Quick: the pages and their links. Full: besides, every index holds
    // exactly the rows of its table. Both read the whole file: they never
    // run on every opening (StoreFile says where they run).
    enum class Check
    {
        Quick,
        Full,
    };
    // SQLite's check of the open database finds nothing wrong.
    static bool IsSound(sqlite3* db, Check check = Check::Quick);

    // The full check, on a read-only connection of its own to the file at
    // path (GBK): it takes long on a large store and runs off the window's
    // thread. False only when damage was found.
    static bool FullCheckIsSound(const std::string& path);

    // A result of SQLite on db that says the file is damaged: pages that do
    // not hold what they should (SQLITE_CORRUPT) or no database at all
    // (SQLITE_NOTADB). The full-text index's own inconsistencies are not the
    // file's: that index rebuilds itself.
    static bool IsDamage(sqlite3* db, int result);

    // Damage found while the store was in use is mended at its next opening,
    // when nothing holds it: a mark beside the file says so.
    static bool MarkForRescue(const std::string& path);
    static bool IsMarkedForRescue(const std::string& path);
    static void ClearRescueMark(const std::string& path);

    // A store open for writing carries a mark beside its file until it is
    // closed: a mark found at opening tells that the last session ended
    // without closing it (killed, a crash, the power gone).
    static bool MarkInUse(const std::string& path);
    static bool WasInUse(const std::string& path);
    static void ClearInUse(const std::string& path);

    // Moves the file (or whatever else is there, a folder) at path (GBK),
    // with its write-ahead log, to a free name beside it
    // ("FaxInfo.db.damaged", then "...damaged-2", ...). The new name; empty
    // when it could not be moved.
    static std::string SetAside(const std::string& path);

    // Copies the readable rows of the tables from the damaged database at
    // fromPath into the same tables of to, by the columns both have. The
    // rows copied (none from a file that is no database); the rows that
    // could not be read are added to lost when their count is known.
    static int CopyReadableRows(const std::string& fromPath, sqlite3* to,
                                const std::vector<std::string>& tables, int* lost);
};
