// The reads the client makes of the fax-box store, named by what they look
// for: a box's rows, whole or by page, and the faxes its parts wait on.
#include "CObjFaxInfoDB.h"

#include <algorithm>
#include <climits>

namespace
{
// Maps each pool record type to its pool number, so BoxRows can tell the pool from R alone; any
// other type gives -1.
template <class R> constexpr int kPoolOf = -1;
template <> constexpr int kPoolOf<FAX_INFO_RECV> = POOL_RECV;
template <> constexpr int kPoolOf<FAX_INFO_SEND> = POOL_SEND;
template <> constexpr int kPoolOf<FAX_INFO_MARKET> = POOL_MARKET;
template <> constexpr int kPoolOf<FAX_INFO_CREATE> = POOL_CREATE;

// The order and the window of a page, its size and offset bound.
const char kPageOfNewest[] = " ORDER BY [time_up] DESC LIMIT ? OFFSET ?;";

// Pages below 1 count as page 1, and a negative size counts as 0 for the offset. The offset is
// worked out in 64 bits and capped at INT_MAX before it is bound. For example, page 3 with size 20
// binds LIMIT 20 OFFSET 40. The size itself is bound as it was given.
SqlParams PageParams(int page, int pageSize)
{
    const int64_t offset = int64_t(std::max(page - 1, 0)) * std::max(pageSize, 0);
    return {SqlValue::Int(pageSize), SqlValue::Int(int(std::min<int64_t>(offset, INT_MAX)))};
}

// Times are stored as 32-bit ints; a later one compares as the largest.
SqlValue TimeValue(uint32_t time)
{
    // Capping means a time past INT_MAX, such as 0xFFFFFFFF, binds as INT_MAX and not as a
    // negative int, which would compare as older than every stored time.
    return SqlValue::Int(int(std::min<uint32_t>(time, INT_MAX)));
}
} // namespace

// --- a box's rows ---

template <class R> std::vector<R> CObjFaxInfoDB::BoxRows(FaxBoxes::Box box)
{
    // An empty select means the box shows no rows of R's pool. No statement runs, and the result
    // is empty.
    const std::string select = FaxBoxes::Select(box, kPoolOf<R>);
    return select.empty() ? std::vector<R>() : ReadRows<R>(select + ";", {});
}

// The template is defined only in this file, so only these four record types can be used from
// other files.
template std::vector<FAX_INFO_RECV> CObjFaxInfoDB::BoxRows(FaxBoxes::Box);
template std::vector<FAX_INFO_SEND> CObjFaxInfoDB::BoxRows(FaxBoxes::Box);
template std::vector<FAX_INFO_MARKET> CObjFaxInfoDB::BoxRows(FaxBoxes::Box);
template std::vector<FAX_INFO_CREATE> CObjFaxInfoDB::BoxRows(FaxBoxes::Box);

void CObjFaxInfoDB::LoadRecvBox(FaxBoxes::Box box, RecvListCallback callback, void* user)
{
    LoadRecvPoolList(FaxBoxes::Select(box, POOL_RECV), callback, user);
}

void CObjFaxInfoDB::LoadSendBox(FaxBoxes::Box box, SendListCallback callback, void* user)
{
    LoadSendPoolList(FaxBoxes::Select(box, POOL_SEND), callback, user);
}

void CObjFaxInfoDB::LoadMarketBox(FaxBoxes::Box box, MarketListCallback callback, void* user)
{
    LoadMarketPoolList(FaxBoxes::Select(box, POOL_MARKET), callback, user);
}

void CObjFaxInfoDB::LoadCreateBox(FaxBoxes::Box box, CreateListCallback callback, void* user)
{
    LoadCreatePoolList(FaxBoxes::Select(box, POOL_CREATE), callback, user);
}

void CObjFaxInfoDB::LoadSendBoxPage(FaxBoxes::Box box, int page, int pageSize,
                                    SendListCallback callback, void* user)
{
    // The page clause goes only onto a non-empty select. An empty select is passed on as it is,
    // together with the page params.
    const std::string select = FaxBoxes::Select(box, POOL_SEND);
    LoadSendPoolList(select.empty() ? select : select + kPageOfNewest, callback, user,
                     PageParams(page, pageSize));
}

void CObjFaxInfoDB::LoadMarketBoxPage(FaxBoxes::Box box, int page, int pageSize,
                                      MarketListCallback callback, void* user)
{
    const std::string select = FaxBoxes::Select(box, POOL_MARKET);
    LoadMarketPoolList(select.empty() ? select : select + kPageOfNewest, callback, user,
                       PageParams(page, pageSize));
}

void CObjFaxInfoDB::LoadInboxPage(int page, int pageSize, RecvListCallback callback, void* user)
{
    // The row shape is the full FAX_INFO_RECV, but only the five named columns are selected, so
    // only those fields are read from each row.
    LoadRecvPoolList(FaxBoxes::Select(FaxBoxCatalogue::Inbox, POOL_RECV,
                                      "fax_seq_id,caller,time_up,fax_size,fax_pages") +
                         kPageOfNewest,
                     callback, user, PageParams(page, pageSize));
}

int CObjFaxInfoDB::CountBoxNewerThan(FaxBoxes::Box box, uint32_t time)
{
    int newer = 0;
    // One count runs per part of the box, each with the box's own filter for that part's pool plus
    // time_up>time, and the counts are summed. For example, parts holding 3 and 2 newer rows give
    // 5. A part whose query fails adds 0, since that is what QueryInt returns then.
    for (const FaxBoxes::Part& part : FaxBoxes::Parts(box))
        newer += QueryInt(FaxBoxes::Select(box, part.pool, "count(*)") + " AND time_up>?;",
                          {TimeValue(time)});
    return newer;
}

// --- what the client's parts wait on ---

bool CObjFaxInfoDB::SelectCreateByCovSeq(int32_t covSeq, FAX_INFO_CREATE* out)
{
    // No ORDER BY is given, so when several rows share covSeq, the one read is the first the table
    // yields.
    return SelectCreatePoolBySql("SELECT * FROM tb_CreatePool WHERE [server_cov_seq]=?", out,
                                 {SqlValue::Int(covSeq)});
}

std::vector<uint32_t> CObjFaxInfoDB::RecvIdsNotOnServer()
{
    std::vector<uint32_t> ids;
    // A row passes when its Flags lack the FAX_FLAG_ON_SERVER bit, that is, when Flags masked by
    // the bit differs from the bit. Only fax_seq_id is selected, so just that field of each record
    // is used.
    for (const FAX_INFO_RECV& fax : ReadRows<FAX_INFO_RECV>(
             "SELECT fax_seq_id FROM [tb_RecvPool] WHERE Flags&?<>?;",
             {SqlValue::Int(FAX_FLAG_ON_SERVER), SqlValue::Int(FAX_FLAG_ON_SERVER)}))
        ids.push_back(fax.fax_seq_id);
    return ids;
}

std::vector<uint32_t> CObjFaxInfoDB::OutboxIdsAskedToSend()
{
    std::vector<uint32_t> ids;
    // The outbox's own condition is joined with send_asked=1, which leaves out the faxes kept
    // there to send later. Ordering by id makes the ids come back in creation order.
    for (const FAX_INFO_CREATE& fax : ReadRows<FAX_INFO_CREATE>(
             "SELECT fax_seq_id FROM [tb_CreatePool] WHERE " +
             FaxBoxes::Where(FaxBoxCatalogue::Outbox, POOL_CREATE, "") +
             " AND send_asked=1 ORDER BY fax_seq_id;",
             {}))
        ids.push_back(fax.fax_seq_id);
    return ids;
}

std::vector<FAX_INFO_SEND> CObjFaxInfoDB::UnendedLocalSends()
{
    // The filter is by id range only, with no box filter, so faxes of the recycle box are included
    // too.
    return ReadRows<FAX_INFO_SEND>(
        "SELECT * FROM [tb_SendPool] WHERE fax_seq_id BETWEEN ? AND ? AND is_send_end=0 "
        "ORDER BY fax_seq_id;",
        {SqlValue::Int(int(kLocalSendFirst)), SqlValue::Int(int(kLocalSendLast))});
}

std::vector<FAX_INFO_SEND> CObjFaxInfoDB::SendsEndedSince(uint32_t since)
{
    // ?1 binds the single parameter in both places. A fax whose time_end is 0 is judged by its
    // time_up instead.
    return ReadRows<FAX_INFO_SEND>("SELECT * FROM tb_SendPool WHERE is_send_end=1 AND "
                                   "(time_end>=?1 OR (time_end=0 AND time_up>=?1));",
                                   {SqlValue::Int(int(since))});
}

bool CObjFaxInfoDB::HasServerFaxes()
{
    // Each EXISTS stops at the first row it meets, so the cost does not grow with the size of the
    // tables. A failed query yields 0 from QueryInt, hence false.
    return QueryInt("SELECT EXISTS (SELECT 1 FROM tb_RecvPool) OR EXISTS (SELECT 1 FROM "
                    "tb_SendPool) OR EXISTS (SELECT 1 FROM tb_MarketPool)") != 0;
}
