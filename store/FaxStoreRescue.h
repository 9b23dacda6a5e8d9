#pragma once

#include <string>
#include <vector>

struct sqlite3;

// A fax-box store whose pages cannot all be read. SQLite answers a query
// that meets a damaged page with an error, and a list stops there: the rows
// behind it seem gone though most of them can still be reached. The store
// is checked when it opens; a damaged file is set aside as it is and a new
// one is filled with every row that can still be read, found by every path
// that leads to it (the table from either end, each of its indexes).
class FaxStoreRescue
{
public:
    // Quick: the pages and their links (fast enough for every opening).
    // Full: besides, every index holds exactly the rows of its table.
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

    // Damage found while the store was in use is mended at its next opening,
    // when nothing holds it: a marker beside the file says so.
    static bool MarkForRescue(const std::string& path);
    static bool IsMarkedForRescue(const std::string& path);
    static void ClearRescueMark(const std::string& path);

    // Moves the file at path (GBK), with its write-ahead log, to a free name
    // beside it ("FaxInfo.db.damaged", then "...damaged-2", ...). The new
    // name; empty when the file could not be moved.
    static std::string SetAside(const std::string& path);

    // Copies the readable rows of the tables from the damaged database at
    // fromPath into the same tables of to, by the columns both have. The
    // rows copied; the rows that could not be read are added to lost when
    // their count is known.
    static int CopyReadableRows(const std::string& fromPath, sqlite3* to,
                                const std::vector<std::string>& tables, int* lost);
};
