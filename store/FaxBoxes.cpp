/*
 * Builds the SQL conditions that decide which rows of each pool's table belong to each box. Where
 * gives one box's condition in one pool, Parts gathers it over every pool with a table in
 * PoolsWithTable's order, and Select wraps a condition into a query. Bit 4 of Flags marks the
 * recycle box; every other box excludes it, Drafts and Outbox by testing Flags for equality.
 */
#include "FaxBoxes.h"

#include "FaxInfoTypes.h"

namespace
{
// The conditions of the sent boxes: a fax in the recycle box is in no other.
std::string Kept(const std::string& r)
{
    // r is a prefix put before each column, empty or like "NEW."; with "NEW." this gives
    // NEW.Flags&4<>4.
    return r + "Flags&4<>4";
}

std::string Ended(const std::string& r)
{
    return Kept(r) + " AND " + r + "is_send_end=1";
}

std::string Mark(FAX_SUCCESS_MARK mark)
{
    return std::to_string(int(mark));
}
} // namespace

const std::vector<int>& FaxBoxes::PoolsWithTable()
{
    static const std::vector<int> pools = {POOL_RECV, POOL_SEND, POOL_MARKET, POOL_CREATE};
    return pools;
}

const char* FaxBoxes::TableOf(int pool)
{
    switch (pool)
    {
    case POOL_RECV:
        return "tb_RecvPool";
    case POOL_SEND:
        return "tb_SendPool";
    case POOL_MARKET:
        return "tb_MarketPool";
    case POOL_CREATE:
        return "tb_CreatePool";
    default:
        return nullptr;
    }
}

std::vector<FaxBoxes::Part> FaxBoxes::Parts(Box box, const std::string& row)
{
    std::vector<Part> parts;
    for (int pool : PoolsWithTable())
    {
        std::string where = Where(box, pool, row);
        if (!where.empty())
            parts.push_back({pool, TableOf(pool), std::move(where)});
    }
    return parts;
}

std::string FaxBoxes::Where(Box box, int pool, const std::string& r)
{
    // A pool without a table, such as POOL_COV, is in no box, so even the recycle case never sees
    // it.
    if (TableOf(pool) == nullptr)
        return std::string();
    switch (box)
    {
    case FaxBoxCatalogue::Inbox:
        return pool == POOL_RECV ? Kept(r) : std::string();
    case FaxBoxCatalogue::Drafts:
        // Flags=1 and Flags=2 are the draft and waiting boxes; the equality also rules out the
        // recycle bit and any other bit.
        return pool == POOL_CREATE ? r + "Flags=1" : std::string();
    case FaxBoxCatalogue::Outbox:
        return pool == POOL_CREATE ? r + "Flags=2" : std::string();
    case FaxBoxCatalogue::Sending:
        return pool == POOL_SEND || pool == POOL_MARKET ? Kept(r) + " AND " + r + "is_send_end=0"
                                                        : std::string();
    case FaxBoxCatalogue::Succeeded:
        return pool == POOL_SEND
                   ? Ended(r) + " AND " + r + "success_mark=" + Mark(FAX_SUCCESS_ALL) + " AND " +
                         r + "rep=0"
                   : std::string();
    case FaxBoxCatalogue::Failed:
        // A fax to one number that was not sent; a group send whose
        // numbers failed stays in 群发, which tells how many.
        return pool == POOL_SEND
                   ? Ended(r) + " AND " + r + "success_mark IN (" + Mark(FAX_SUCCESS_NONE) + "," +
                         Mark(FAX_SUCCESS_SOME) + ") AND " + r + "rep=0"
                   : std::string();
    case FaxBoxCatalogue::Mass:
        return pool == POOL_SEND ? Ended(r) + " AND " + r + "rep=1" : std::string();
    case FaxBoxCatalogue::Marketing:
        return pool == POOL_MARKET ? Ended(r) : std::string();
    case FaxBoxCatalogue::Recycle:
        // Recycle takes the flagged rows of every pool with a table, whatever their other state.
        return r + "Flags&4=4";
    case FaxBoxCatalogue::None:
    case FaxBoxCatalogue::Sent: // its rows are those of the boxes below it
        break;
    }
    return std::string();
}

std::string FaxBoxes::Select(Box box, int pool, const std::string& columns)
{
    const std::string where = Where(box, pool);
    if (where.empty())
        return std::string();
    // Without a condition Select returns empty rather than a query over the whole table.
    return "SELECT " + columns + " FROM " + TableOf(pool) + " WHERE " + where;
}
