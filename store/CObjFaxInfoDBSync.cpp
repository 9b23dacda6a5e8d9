// The store's record of the server syncs: each box's position and the
// faxes unfinished syncs have stored already.
#include "CObjFaxInfoDB.h"

// Reads the anchor stored for the pool under the connection's lock; it returns false when the pool
// has no row, and *anchor is then left as it was.
bool CObjFaxInfoDB::GetSyncAnchor(int pool, uint32_t* anchor)
{
    auto lock = m_conn.Lock();
    CSqlStmt stmt = m_conn.Cached("SELECT anchor FROM [tb_SyncAnchor] WHERE pool=?;");
    stmt.BindInt(1, pool);
    if (!stmt.StepRow())
        return false;
    *anchor = uint32_t(stmt.ColumnInt(0));
    return true;
}

bool CObjFaxInfoDB::SetSyncAnchor(int pool, uint32_t anchor)
{
    auto lock = m_conn.Lock();
    return m_conn.AllOrNothing(
        [&]
        {
            // The delete must run before the insert. It clears the pool's progress only when no
            // anchor is stored or the stored one differs, so setting 40 over 40 keeps the progress
            // and setting 41 over 40 drops it. After the insert, the NOT EXISTS would always find
            // the new anchor.
            CSqlStmt forget = m_conn.Cached(
                "DELETE FROM [tb_SyncProgress] WHERE pool=?1 AND NOT EXISTS (SELECT 1 FROM "
                "[tb_SyncAnchor] WHERE pool=?1 AND anchor=?2);");
            forget.BindInt(1, pool);
            forget.BindInt(2, int(anchor));
            if (!forget.Run())
                return false;
            CSqlStmt record = m_conn.Cached(
                "INSERT OR REPLACE INTO [tb_SyncAnchor] (pool, anchor) VALUES (?,?);");
            record.BindInt(1, pool);
            record.BindInt(2, int(anchor));
            return record.Run();
        });
}

std::vector<uint32_t> CObjFaxInfoDB::SyncProgress(int pool, uint32_t target)
{
    auto lock = m_conn.Lock();
    // Progress noted for another target is dropped first, so the returned ids belong only to the
    // given target.
    CSqlStmt stale = m_conn.Cached("DELETE FROM [tb_SyncProgress] WHERE pool=? AND target_seq<>?;");
    stale.BindInt(1, pool);
    stale.BindInt(2, int(target));
    std::vector<uint32_t> ids;
    if (!stale.Run())
        return ids; // progress that cannot be checked is not trusted
    CSqlStmt stored = m_conn.Cached("SELECT fax_seq_id FROM [tb_SyncProgress] WHERE pool=?;");
    stored.BindInt(1, pool);
    while (stored.StepRow())
        ids.push_back(uint32_t(stored.ColumnInt(0)));
    return ids;
}

bool CObjFaxInfoDB::AddSyncProgress(int pool, uint32_t target, const std::vector<uint32_t>& faxIds)
{
    auto lock = m_conn.Lock();
    return m_conn.AllOrNothing(
        [&]
        {
            CSqlStmt note = m_conn.Cached("INSERT OR REPLACE INTO [tb_SyncProgress] (pool, "
                                          "target_seq, fax_seq_id) VALUES (?,?,?);");
            for (const uint32_t id : faxIds)
            {
                // The cached statement is reset before each rebinding. A failed insert hands false
                // to AllOrNothing, and an empty list writes nothing and returns true.
                note.Reset();
                note.BindInt(1, pool);
                note.BindInt(2, int(target));
                note.BindInt(3, int(id));
                if (!note.Run())
                    return false;
            }
            return true;
        });
}
