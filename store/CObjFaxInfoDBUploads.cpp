// The marks of uploads the server may hold, the server's faxes such an
// upload is looked for among, faxes set aside when the server gives their
// id to another fax, and modem faxes whose server copy a sync stored first.
#include "CObjFaxInfoDB.h"

#include "CObjRecvSeq.h"

#include <algorithm>
#include <climits>

namespace
{
SqlValue TimeValue(uint32_t time)
{
    return SqlValue::Int(int(std::min<uint32_t>(time, INT_MAX)));
}

// The local ranges of the sent and marketing pools, for "NOT BETWEEN".
const char kServerIdsOnly[] =
    " AND fax_seq_id NOT BETWEEN ? AND ? AND fax_seq_id NOT BETWEEN ? AND ?";

// The pools whose faxes go up: created faxes and modem faxes.
bool NotesUploads(int pool)
{
    return pool == POOL_CREATE || pool == POOL_RECV;
}

SqlParams SinceOnServer(uint32_t since)
{
    return {TimeValue(since), SqlValue::Int(int(CObjFaxInfoDB::kLocalSendFirst)),
            SqlValue::Int(int(CObjFaxInfoDB::kLocalSendLast)),
            SqlValue::Int(int(CObjFaxInfoDB::kSetAsideFirst)),
            SqlValue::Int(int(CObjFaxInfoDB::kSetAsideLast))};
}
} // namespace

bool CObjFaxInfoDB::SetUploadBegan(int pool, uint32_t id, uint32_t began)
{
    if (!NotesUploads(pool))
        return false;
    return ExecSql("UPDATE [" + std::string(FaxBoxes::TableOf(pool)) +
                       "] SET upload_began=? WHERE fax_seq_id=?;",
                   {TimeValue(began), SqlValue::Int(int(id))});
}

uint32_t CObjFaxInfoDB::UploadBeganOf(int pool, uint32_t id)
{
    if (!NotesUploads(pool))
        return 0;
    return uint32_t(QueryInt("SELECT upload_began FROM [" + std::string(FaxBoxes::TableOf(pool)) +
                                 "] WHERE fax_seq_id=?;",
                             {SqlValue::Int(int(id))}));
}

std::vector<FAX_INFO_RECV> CObjFaxInfoDB::ServerRecvsSince(uint32_t since)
{
    return ReadRows<FAX_INFO_RECV>(
        "SELECT * FROM [tb_RecvPool] WHERE time_up>=? AND fax_seq_id NOT BETWEEN ? AND ? "
        "ORDER BY fax_seq_id;",
        {TimeValue(since), SqlValue::Int(int(CObjRecvSeq::kFirst)),
         SqlValue::Int(int(CObjRecvSeq::kLast))});
}

std::vector<FAX_INFO_SEND> CObjFaxInfoDB::ServerSendsSince(uint32_t since)
{
    return ReadRows<FAX_INFO_SEND>(std::string("SELECT * FROM [tb_SendPool] WHERE time_up>=?") +
                                       kServerIdsOnly + " ORDER BY fax_seq_id;",
                                   SinceOnServer(since));
}

std::vector<FAX_INFO_MARKET> CObjFaxInfoDB::ServerMarketSendsSince(uint32_t since)
{
    return ReadRows<FAX_INFO_MARKET>(std::string("SELECT * FROM [tb_MarketPool] WHERE time_up>=?") +
                                         kServerIdsOnly + " ORDER BY fax_seq_id;",
                                     SinceOnServer(since));
}

bool CObjFaxInfoDB::IsLocalId(int pool, uint32_t localId)
{
    switch (pool)
    {
    case POOL_RECV:
        return localId >= CObjRecvSeq::kFirst && localId <= CObjRecvSeq::kLast;
    case POOL_SEND:
    case POOL_MARKET:
        return IsLocalSend(localId) || (localId >= kSetAsideFirst && localId <= kSetAsideLast);
    default:
        return false;
    }
}

uint32_t CObjFaxInfoDB::SetAsideServerFax(int pool, uint32_t id)
{
    if (pool != POOL_SEND && pool != POOL_MARKET)
        return 0;
    const std::string table = FaxBoxes::TableOf(pool);
    const SqlParams range = {SqlValue::Int(int(kSetAsideFirst)), SqlValue::Int(int(kSetAsideLast))};
    const uint32_t last = uint32_t(QueryInt(
        "SELECT MAX(fax_seq_id) FROM [" + table + "] WHERE fax_seq_id BETWEEN ? AND ?;", range));
    const uint32_t aside = last == 0 ? kSetAsideFirst : last < kSetAsideLast ? last + 1 : 0;
    FAX_INFO_LOCAL fax;
    if (aside == 0 || !SelectByType(id, pool, &fax))
        return 0;
    // The update moves the recipients with the row, and the store's
    // triggers the page texts and the index.
    fax.fax_seq_id = aside;
    return UpdateByType(id, fax) ? aside : 0;
}

bool CObjFaxInfoDB::JoinUploadedRecvFax(uint32_t localId, uint32_t serverId)
{
    auto lock = m_conn.Lock();
    FAX_INFO_RECV local;
    FAX_INFO_RECV synced;
    if (localId == serverId || !SelectRecvPool(localId, &local) ||
        !SelectRecvPool(serverId, &synced))
        return false;
    KeepClientColumns(local, &synced);
    return Indexed(m_conn.AllOrNothing(
        [&] { return UpdateRecvPool(serverId, synced) && DeleteByType(localId, POOL_RECV); }));
}
