/*
 * Lists the rows of fax boxes for callers outside the window. Each box is split into its pools'
 * parts (FaxBoxes), and each part is read from its table newest first through a per-pool callback
 * that appends to a shared Collector. The parts are then merged by time and deduplicated by list
 * id. A list id packs pool and local id, and Find and ImagePath unpack it to look up one stored
 * fax.
 */
#include "FaxBoxListing.h"

#include "CObjFaxInfoDB.h"
#include "FaxBoxes.h"
#include "FaxSendStates.h"

#include <algorithm>
#include <set>

namespace
{
// Maps a send's end flag and success mark to a row state: not ended is sending, all numbers sent
// is sent, otherwise failed when FaxSendStates finds numbers left unsent, else ended.
std::string SendState(bool ended, int successMark)
{
    if (!ended)
        return "sending";
    // Any number not sent makes the send a failed one (a group send stays
    // in 群发, which counts its failed numbers).
    if (successMark == FAX_SUCCESS_ALL)
        return "sent";
    return FaxSendStates::LeftNumbersUnsent(successMark) ? "failed" : "ended";
}

// Carries the rows through the store's callbacks by way of their void* user argument.
struct Collector
{
    std::vector<FaxBoxListing::Row> rows;
};

// The store calls this once per row and once more with end set; that last call adds nothing.
void AddRecv(FAX_INFO_RECV* fax, int, bool end, void* user)
{
    if (end)
        return;
    FaxBoxListing::Row row;
    row.listId = CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_RECV);
    row.subject = fax->fax_remarks;
    row.caller = fax->caller;
    row.time = fax->time_up;
    row.pages = fax->fax_pages;
    row.state = "received";
    static_cast<Collector*>(user)->rows.push_back(row);
}

// A sent fax or a marketing send: the same columns of its row.
template <typename Fax> FaxBoxListing::Row SentRow(const Fax& fax, int pool)
{
    FaxBoxListing::Row row;
    row.listId = CObjFaxInfoDB::ToPoolSeq(fax.fax_seq_id, pool);
    row.subject = fax.fax_subject;
    row.time = fax.time_up;
    row.pages = fax.fax_pages;
    row.state = SendState(fax.is_send_end, fax.success_mark);
    return row;
}

// Each recipient keeps its number, its state as a text token and the server's error code.
void AddSend(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (end)
        return;
    FaxBoxListing::Row row = SentRow(*fax, POOL_SEND);
    for (const FAX_INFO_NUMBER& number : fax->numbers)
        row.numbers.push_back(
            {number.num, FaxSendStates::NumberStateToken(number.state_code), number.error_code});
    static_cast<Collector*>(user)->rows.push_back(row);
}

void AddMarket(FAX_INFO_MARKET* fax, int, bool end, void* user)
{
    if (!end)
        static_cast<Collector*>(user)->rows.push_back(SentRow(*fax, POOL_MARKET));
}

void AddCreate(FAX_INFO_CREATE* fax, int, bool end, void* user)
{
    if (end)
        return;
    FaxBoxListing::Row row;
    row.listId = CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_CREATE);
    row.subject = fax->fax_subject;
    row.time = fax->time_up;
    row.pages = fax->fax_pages;
    // The low two bits of Flags hold the local box; anything but a draft is listed as waiting, and
    // so is every called number.
    row.state = (fax->Flags & 3) == LOCAL_BOX_DRAFT ? "draft" : "waiting";
    for (const std::string& number : fax->called_nums)
        row.numbers.push_back({number, FaxSendStates::NumberStateToken(FAX_NUMBER_WAITING), 0});
    static_cast<Collector*>(user)->rows.push_back(row);
}

// Reads one pool's share of a box, newest first; any pool other than received, sent or marketing
// is read as created.
void LoadPart(CObjFaxInfoDB& store, FaxBoxCatalogue::Box box, int pool, Collector* found)
{
    const std::string sql = FaxBoxes::Select(box, pool) + " ORDER BY time_up DESC";
    switch (pool)
    {
    case POOL_RECV:
        store.LoadRecvPoolList(sql, AddRecv, found);
        break;
    case POOL_SEND:
        store.LoadSendPoolList(sql, AddSend, found);
        break;
    case POOL_MARKET:
        store.LoadMarketPoolList(sql, AddMarket, found);
        break;
    default:
        store.LoadCreatePoolList(sql, AddCreate, found);
        break;
    }
}
} // namespace

bool FaxBoxListing::FindBox(const std::string& name, Boxes* boxes)
{
    const FaxBoxCatalogue::Entry* entry = FaxBoxCatalogue::FindByName(name);
    if (entry == nullptr)
        return false;
    *boxes = FaxBoxCatalogue::CountedBoxes(entry->box);
    return true;
}

std::vector<std::string> FaxBoxListing::ShortNames()
{
    std::vector<std::string> names;
    for (const FaxBoxCatalogue::Entry& entry : FaxBoxCatalogue::Boxes())
        names.push_back(entry.shortName);
    return names;
}

std::string FaxBoxListing::ShortName(FaxBoxCatalogue::Box box)
{
    const FaxBoxCatalogue::Entry* entry = FaxBoxCatalogue::Find(box);
    return entry != nullptr ? entry->shortName : std::string();
}

std::vector<FaxBoxListing::Row> FaxBoxListing::List(CObjFaxInfoDB& store, const Boxes& boxes)
{
    Collector found;
    for (FaxBoxCatalogue::Box box : boxes)
        for (const FaxBoxes::Part& part : FaxBoxes::Parts(box))
            LoadPart(store, box, part.pool, &found);
    // Several parts are merged newest first, each part's order kept; a fax
    // in two of the boxes (a group send that failed) is listed once.
    std::stable_sort(found.rows.begin(), found.rows.end(),
                     [](const Row& a, const Row& b) { return a.time > b.time; });
    std::vector<Row> rows;
    std::set<uint32_t> listed;
    for (Row& row : found.rows)
        if (listed.insert(row.listId).second)
            rows.push_back(std::move(row));
    return rows;
}

bool FaxBoxListing::Find(CObjFaxInfoDB& store, uint32_t listId, FAX_INFO_LOCAL* out)
{
    // The id must round-trip: a local id of 0, or one that does not pack back to the same list id,
    // is refused before the store is asked.
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    const uint32_t localId = CObjFaxInfoDB::FromPoolSeq(listId, pool);
    return localId != 0 && CObjFaxInfoDB::ToPoolSeq(localId, pool) == listId &&
           store.SelectByType(localId, pool, out);
}

std::string FaxBoxListing::ImagePath(CObjFaxInfoDB& store, uint32_t listId)
{
    FAX_INFO_LOCAL fax;
    if (!Find(store, listId, &fax))
        return std::string();
    // Find has already checked the id, so unpacking it again gives the stored fax's pool and local
    // id for its file path.
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    return store.GetFaxFilePath(CObjFaxInfoDB::FromPoolSeq(listId, pool), pool);
}
