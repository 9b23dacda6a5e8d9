#pragma once

#include "StoreRescue.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CSqliteConn;

// The file behind a per-user store, opened on the store's connection: the
// one way both stores open. A file SQLite cannot take for a database (cut
// short, overwritten, a folder where the file should be) or one known to be
// damaged is set aside as it is and a new store made with every row that can
// still be read (StoreRescue). An empty file is a store not made yet (a
// first opening that ended before its first write leaves one): its tables
// are made in it.
//
// Whether a file that opens is whole is asked only where that costs no one
// a wait at every opening, as the check reads the whole file: after a
// session of the store that ended without closing it (StoreRescue's in-use
// mark), in the background after login (the client's full check), and by
// every statement that meets damage: the connection notes it, the file is
// marked, and the next opening mends it.
//
// A file that cannot be written, or a store opened by any connection but
// its owner's, is never set aside: damage in it is reported and it is left
// as it is.
class StoreFile
{
public:
    enum class Access
    {
        // The store's owner (the client's): makes the tables, marks the file
        // in use while open, mends it.
        Own,
        // A connection of another thread beside the owner's (an import's):
        // reads and writes, but leaves the file and its marks to the owner.
        Beside,
        // A reader beside a running client (the command line): a missing
        // file stays missing, and nothing is made, set aside or written into
        // the store.
        Read,
    };

    struct Schema
    {
        // The tables whose readable rows a rescue copies.
        std::vector<std::string> tables;
        // Makes the store's tables in the open file (a new one too).
        std::function<void()> makeTables;
    };

    StoreFile(CSqliteConn& conn, std::string path);
    // Closes the connection; a store open for writing is marked as closed.
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    // Opens the file at the path (GBK), mending it where it needs it and
    // can be; the connection stays closed when there is nothing to read.
    StoreDamage Open(Access access, const Schema& schema);

    // Called, on the thread that met it, the first time a statement meets
    // damage after the opening; the file is marked for its next opening by
    // then.
    void SetDamageListener(std::function<void()> listener);

    const std::string& Path() const { return m_path; }

private:
    // False when SQLite says the file is damaged or no database.
    bool SchemaIsReadable();
    bool CanBeReplaced() const;
    void Rescue(const Schema& schema, StoreDamage* damage);
    void WatchForDamage();

    CSqliteConn& m_conn;
    const std::string m_path;
    bool m_markedInUse = false;
    std::mutex m_listenerMutex;
    std::function<void()> m_listener;
};
