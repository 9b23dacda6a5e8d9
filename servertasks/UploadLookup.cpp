/*
 * Decides whether an upload that lost its answer already reached the server. Start checks the
 * faxes already stored for the box, then asks the server for the box's ids changed since the
 * store's sync anchor. OnAnswer collects the listed ids, possibly over several answer frames, then
 * asks about each unknown id one at a time. Every step returns a Verdict that stays Pending until
 * every id is answered or a step fails. Requests go through a PieceOutbox, so a refused frame
 * waits for SendKept.
 */
#include "UploadLookup.h"

#include "CObjFaxInfoDB.h"
#include "CobjCallRef.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"

namespace
{
template <class Msg> void FillRequest(Msg& msg, int callref, int pool)
{
    SetRequestHead(callref, msg);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, uint8_t(pool), 0, &msg.fax_ind);
}

// The faxes of the box stored here, as the store has them.
std::vector<FAX_INFO_LOCAL> StoredSince(CObjFaxInfoDB* db, int pool, uint32_t since)
{
    // Any pool other than received or sent is read as the marketing box.
    std::vector<FAX_INFO_LOCAL> faxes;
    if (pool == POOL_RECV)
        for (const FAX_INFO_RECV& row : db->ServerRecvsSince(since))
            CObjFaxInfoDB::RecvToLocal(&faxes.emplace_back(), row);
    else if (pool == POOL_SEND)
        for (const FAX_INFO_SEND& row : db->ServerSendsSince(since))
            CObjFaxInfoDB::SendToLocal(&faxes.emplace_back(), row);
    else
        for (const FAX_INFO_MARKET& row : db->ServerMarketSendsSince(since))
            CObjFaxInfoDB::MarketToLocal(&faxes.emplace_back(), row);
    return faxes;
}
} // namespace

UploadLookup::UploadLookup(ITaskHost& host, const UploadMatch::Facts& sought, int taskType,
                           uint16_t taskUid)
    : m_host(host), m_sought(sought), m_nTaskType(taskType), m_nTaskUid(taskUid)
{
}

UploadLookup::~UploadLookup()
{
    FreeCallRef();
}

UploadLookup::Verdict UploadLookup::Undecided(const char* reason)
{
    Verdict verdict;
    verdict.kind = Verdict::Undecided;
    verdict.reason = LocalText(reason);
    return verdict;
}

// The reason in the words of the box looked in: the received box for a
// modem fax, else the sent box.
const char* UploadLookup::ForBox(const char* sentBox, const char* receivedBox) const
{
    return m_sought.pool == POOL_RECV ? receivedBox : sentBox;
}

bool UploadLookup::TakeCallRef()
{
    FreeCallRef();
    CobjCallRef* refs = m_host.GetCallRefPool();
    // A missing pool leaves the reference at 0, which counts as failure.
    m_nCallRef = refs != nullptr ? refs->GetCallRef(m_nTaskType, m_nTaskUid) : 0;
    return m_nCallRef > 0;
}

void UploadLookup::FreeCallRef()
{
    if (CobjCallRef* refs = m_host.GetCallRefPool(); refs != nullptr && m_nCallRef > 0)
        refs->FreeCallRef(m_nCallRef);
    m_nCallRef = 0;
}

UploadLookup::Verdict UploadLookup::Start()
{
    CObjFaxInfoDB* db = m_host.GetFaxInfoDB();
    if (db == nullptr)
        return Undecided("传真库未打开");
    for (const FAX_INFO_LOCAL& stored : StoredSince(db, m_sought.pool, m_sought.time))
        if (UploadMatch::Matches(m_sought, UploadMatch::Of(stored)))
            m_found.insert(stored.fax_seq_id);
    // What the store lacks of the box is what changed since its anchor.
    uint32_t anchor = 0;
    // When no anchor can be read, the request goes with 0.
    if (!db->GetSyncAnchor(m_sought.pool, &anchor))
        anchor = 0;
    if (!TakeCallRef())
        return Undecided(ForBox("无法获取服务器的发件箱列表", "无法获取服务器的收件箱列表"));
    LINE_MSG_Fax_Pool_List list;
    FillRequest(list, m_nCallRef, m_sought.pool);
    Vexo_Line_Set_Sync_Seq(anchor, &list.sync_seq);
    // A refused frame is kept in the outbox, and the lookup stays Pending until SendKept sends it.
    m_outbox.Send(m_host, PackRequestFrame(list));
    return Verdict();
}

UploadLookup::Verdict UploadLookup::OnAnswer(const void* data, int length)
{
    LINE_MSG_HEAD head;
    // Frames of another protocol or another call reference are not this lookup's, so they leave it
    // Pending.
    if (!Vexo_Line_Get_Head(static_cast<const uint8_t*>(data), length, &head) ||
        head.pro_ind != LINE_PRO_FAX || head.callref != m_nCallRef)
        return Verdict();
    // The phase decides which answer is expected: list answers only while listing, and info
    // answers only after that.
    if (m_bListing && head.msg_type == LINE_MSG_Fax_Pool_List_Ack::kMsgType)
        return OnListAnswer(data, length);
    if (!m_bListing && head.msg_type == LINE_MSG_Fax_Info_Ack::kMsgType)
        return OnInfoAnswer(data, length);
    return Verdict();
}

UploadLookup::Verdict UploadLookup::OnListAnswer(const void* data, int length)
{
    LINE_MSG_Fax_Pool_List_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1 ||
        ack.result.result_code > LINE_RESULT_TOLERATED_LAST)
        return Undecided(ForBox("无法获取服务器的发件箱列表", "无法获取服务器的收件箱列表"));
    m_host.GetCallRefPool()->DelayCallRef(m_nCallRef);
    for (const LINE_IE_U32& id : ack.fax_seq_id)
    {
        // Every listed id counts toward kMaxAsked, including those already found here. So 2001
        // listed ids make the lookup undecided even if most of them are known.
        ++m_nListed;
        if (m_found.count(id.value) == 0)
            m_toAsk.push_back(id.value);
    }
    if (m_nListed > kMaxAsked)
        return Undecided(ForBox("服务器的发件箱中改动的传真太多,无法逐一查看",
                                "服务器的收件箱中改动的传真太多,无法逐一查看"));
    // A tolerated result other than OK means more of the list follows; only OK ends listing.
    if (ack.result.result_code != LINE_RESULT_OK)
        return Verdict(); // more ids follow
    m_bListing = false;
    return AskNext();
}

UploadLookup::Verdict UploadLookup::AskNext()
{
    if (m_toAsk.empty())
    {
        // Once every id is answered, the reference is given back before the verdict.
        FreeCallRef();
        return Decide();
    }
    // TakeCallRef frees the previous reference first, so each info request runs on a new reference
    // of its own.
    if (!TakeCallRef())
        return Undecided(
            ForBox("无法获取服务器发件箱中传真的信息", "无法获取服务器收件箱中传真的信息"));
    LINE_MSG_Fax_Info info;
    FillRequest(info, m_nCallRef, m_sought.pool);
    Vexo_Line_Set_Fax_Seq_Id(m_toAsk.front(), &info.fax_seq_id);
    m_toAsk.pop_front();
    m_outbox.Send(m_host, PackRequestFrame(info));
    return Verdict();
}

UploadLookup::Verdict UploadLookup::OnInfoAnswer(const void* data, int length)
{
    // Any failed info answer makes the whole lookup undecided; no id is skipped.
    LINE_MSG_Fax_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1 ||
        ack.result.result_code != LINE_RESULT_OK)
        return Undecided(
            ForBox("无法获取服务器发件箱中传真的信息", "无法获取服务器收件箱中传真的信息"));
    if (UploadMatch::Matches(m_sought, UploadMatch::Of(ack)))
        m_found.insert(ack.fax_seq_id.value);
    return AskNext();
}

UploadLookup::Verdict UploadLookup::Decide() const
{
    // Two or more matches cannot tell which fax is the upload, so no guess is made. m_found is a
    // set, so an id found both in the store and on the server counts once.
    if (m_found.size() > 1)
        return Undecided(ForBox("服务器的发件箱中有不止一份与它相同的传真",
                                "服务器的收件箱中有不止一份与它相同的传真"));
    Verdict verdict;
    verdict.kind = m_found.empty() ? Verdict::NotFound : Verdict::Found;
    verdict.serverId = m_found.empty() ? 0 : *m_found.begin();
    return verdict;
}
