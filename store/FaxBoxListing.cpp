#include "FaxBoxListing.h"

#include "CObjFaxInfoDB.h"

#include <algorithm>

namespace
{
struct BoxName
{
    FaxBoxListing::Box box;
    const char* shortName;
    const char* chineseName;
    const char* alias;
};

const BoxName kBoxNames[] = {
    {FaxBoxListing::Inbox, "inbox", "收件箱", nullptr},
    {FaxBoxListing::Drafts, "drafts", "草稿箱", nullptr},
    {FaxBoxListing::Outbox, "outbox", "待发件箱", nullptr},
    {FaxBoxListing::Sent, "sent", "已发送箱", "已发送"},
    {FaxBoxListing::Sending, "sending", "正在发送", nullptr},
    {FaxBoxListing::Succeeded, "succeeded", "发送成功", nullptr},
    {FaxBoxListing::Failed, "failed", "发送失败", nullptr},
    {FaxBoxListing::Recycle, "recycle", "回收箱", nullptr},
};

// The box selections of the main window's lists.
const char kRecycled[] = "Flags&4=4";
const char kKept[] = "Flags&4<>4";
const char kSentEnded[] = "is_send_end=1 AND rep=0 AND ";

const char* NumberState(int code)
{
    static const char* const kStates[] = {"waiting", "sending", "sent", "failed"};
    return code >= 0 && code < 4 ? kStates[code] : "unknown";
}

std::string SendState(const FAX_INFO_SEND& fax)
{
    if (!fax.is_send_end)
        return "sending";
    return fax.success_mark == 1 ? "sent" : fax.success_mark == 2 ? "failed" : "ended";
}

struct Collector
{
    std::vector<FaxBoxListing::Row> rows;
};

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

void AddSend(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (end)
        return;
    FaxBoxListing::Row row;
    row.listId = CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_SEND);
    row.subject = fax->fax_subject;
    row.time = fax->time_up;
    row.pages = fax->fax_pages;
    row.state = SendState(*fax);
    for (const FAX_INFO_NUMBER& number : fax->numbers)
        row.numbers.push_back({number.num, NumberState(number.state_code), number.error_code});
    static_cast<Collector*>(user)->rows.push_back(row);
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
    row.state = (fax->Flags & 3) == LOCAL_BOX_DRAFT ? "draft" : "waiting";
    for (const std::string& number : fax->called_nums)
        row.numbers.push_back({number, "waiting", 0});
    static_cast<Collector*>(user)->rows.push_back(row);
}

std::string Where(const std::string& table, const std::string& condition)
{
    return "SELECT * FROM " + table + " WHERE " + condition + " ORDER BY time_up DESC";
}
} // namespace

bool FaxBoxListing::FindBox(const std::string& name, Box* box)
{
    for (const BoxName& entry : kBoxNames)
    {
        if (name == entry.shortName || name == entry.chineseName ||
            (entry.alias != nullptr && name == entry.alias))
        {
            *box = entry.box;
            return true;
        }
    }
    return false;
}

std::vector<std::string> FaxBoxListing::ShortNames()
{
    std::vector<std::string> names;
    for (const BoxName& entry : kBoxNames)
        names.push_back(entry.shortName);
    return names;
}

std::vector<FaxBoxListing::Row> FaxBoxListing::List(CObjFaxInfoDB& store, Box box)
{
    Collector found;
    const std::string kept = kKept;
    switch (box)
    {
    case Inbox:
        store.LoadRecvPoolList(Where("tb_RecvPool", kept), AddRecv, &found);
        break;
    case Drafts:
        store.LoadCreatePoolList(Where("tb_CreatePool", "Flags=1"), AddCreate, &found);
        break;
    case Outbox:
        store.LoadCreatePoolList(Where("tb_CreatePool", "Flags=2"), AddCreate, &found);
        break;
    case Sent:
        store.LoadSendPoolList(Where("tb_SendPool", kept), AddSend, &found);
        break;
    case Sending:
        store.LoadSendPoolList(Where("tb_SendPool", kept + " AND is_send_end=0"), AddSend, &found);
        break;
    case Succeeded:
        store.LoadSendPoolList(
            Where("tb_SendPool", kSentEnded + std::string("success_mark=1 AND ") + kept), AddSend,
            &found);
        break;
    case Failed:
        store.LoadSendPoolList(
            Where("tb_SendPool", kSentEnded + std::string("success_mark=2 AND ") + kept), AddSend,
            &found);
        break;
    case Recycle:
        store.LoadRecvPoolList(Where("tb_RecvPool", kRecycled), AddRecv, &found);
        store.LoadSendPoolList(Where("tb_SendPool", kRecycled), AddSend, &found);
        store.LoadCreatePoolList(Where("tb_CreatePool", kRecycled), AddCreate, &found);
        std::stable_sort(found.rows.begin(), found.rows.end(),
                         [](const Row& a, const Row& b) { return a.time > b.time; });
        break;
    }
    return found.rows;
}

std::string FaxBoxListing::ImagePath(CObjFaxInfoDB& store, uint32_t listId)
{
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    const uint32_t localId = CObjFaxInfoDB::FromPoolSeq(listId, pool);
    if (localId == 0 || CObjFaxInfoDB::ToPoolSeq(localId, pool) != listId)
        return std::string();
    FAX_INFO_LOCAL fax;
    if (!store.SelectByType(localId, pool, &fax))
        return std::string();
    return store.GetFaxFilePath(localId, pool);
}
