#include "CobjtGetFaxList.h"

#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "FaxSendState.h"
#include "LineFrame.h"
#include "LocalText.h"
#include "ServerText.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

#include "Clock.h"

#include <unordered_set>

namespace
{
// Faxes fetched with success since the last complete sync (program-wide:
// the count of a sync that timed out goes on in the next one).
int32_t g_nFaxListCount = 0;

// When the first row of each kind was queued in this run; 0 = not yet.
enum RowKind
{
    ROW_RECV,
    ROW_SEND,
    ROW_MARKET,
    ROW_KINDS
};
int64_t g_nQueueStart[ROW_KINDS] = {};

// The faxes the server refused, per box, counted across the syncs of this
// run: a fax refused kMaxRefusals times no longer holds the anchor back.
std::map<uint32_t, int> g_refusals[3];
// The boxes whose lists are owed, each with whether an owed list was to
// fetch the whole box.
std::map<int, bool> g_owed;

size_t g_nMaxListedIds = CobjtGetFaxList::kMaxListedIds;

std::map<uint32_t, int>& RefusalsOf(int pool)
{
    return g_refusals[pool >= 0 && pool < 3 ? pool : 0];
}

bool QueueIsDue(RowKind kind, size_t queued)
{
    const int64_t now = Clock::Now();
    if (g_nQueueStart[kind] == 0)
        g_nQueueStart[kind] = now;
    return queued > CobjtGetFaxList::kMaxQueuedRows ||
           now - g_nQueueStart[kind] > CobjtGetFaxList::kMaxQueueSeconds;
}

// An answer frame lists only so many recipients: those it leaves out keep
// their stored states.
void KeepUnlistedRecipients(const FAX_INFO_SEND& stored, FAX_INFO_SEND& row)
{
    std::vector<FAX_INFO_NUMBER> numbers = stored.numbers;
    MergeNumberStates(numbers, row.numbers);
    row.numbers = std::move(numbers);
    CalcFaxSendState(row);
}

// Writes the queued rows into the caller's transaction and empties the
// queue: a new fax is inserted, one stored already is rewritten with the
// server's values where they changed; the ids of the rows written join
// storedIds. False when any of them did not reach the database (its fax
// must be fetched again).
template <class Row, class Store>
bool StoreRows(std::deque<Row>& rows, std::vector<uint32_t>& storedIds, Store store)
{
    if (rows.empty())
        return true;
    const bool stored = store(std::vector<Row>(rows.begin(), rows.end()));
    if (stored)
        for (const Row& row : rows)
            storedIds.push_back(row.fax_seq_id);
    rows.clear();
    return stored;
}

void PostFaxListEvent(ITaskHost& host, int count)
{
    XGetFaxListEvent event(count);
    host.Notify(&event);
}

FAX_INFO_RECV ToRecvRow(const LINE_MSG_Fax_Info_Ack& ack)
{
    FAX_INFO_RECV row;
    row.fax_seq_id = ack.fax_seq_id.value;
    row.part_tag = ack.part_tag.value;
    row.time_up = ack.time_up.value;
    row.fax_size = ack.fax_size.value;
    row.fax_pages = ack.fax_pages.value;
    row.secret_ind = ack.fax_marks.sec_recv;
    row.caller = CleanServerText(ack.caller.data);
    if (!ack.number_state.empty())
        row.state_code = ack.number_state.front().state_code;
    row.Flags = FAX_FLAG_ON_SERVER;
    return row;
}

// The fields the sent and the marketing rows share.
template <class Row> void FillServerRow(Row& row, const LINE_MSG_Fax_Info_Ack& ack)
{
    row.fax_seq_id = ack.fax_seq_id.value;
    row.part_tag = ack.part_tag.value;
    row.time_up = ack.time_up.value;
    row.time_fix = ack.time_fix.value;
    row.time_begin = ack.time_begin.value;
    row.time_end = ack.time_end.value;
    row.fax_size = ack.fax_size.value;
    row.fax_pages = ack.fax_pages.value;
    row.secret_ind = ack.fax_marks.secret_ind;
    row.fi_state_ind = ack.fi_state_ind.value;
    row.cov_status = int8_t(ack.cov_status.value);
    row.user_name = CleanServerText(ack.user_name.data);
    row.fax_subject = CleanServerText(ack.fax_subject.data);
    row.caller = CleanServerText(ack.caller.data);
}

FAX_INFO_SEND ToSendRow(const LINE_MSG_Fax_Info_Ack& ack)
{
    FAX_INFO_SEND row;
    FillServerRow(row, ack);
    row.rep = ack.fax_ind.rep;
    CopyNumberStates(row.numbers, ack.number_state);
    for (FAX_INFO_NUMBER& number : row.numbers)
        number.num = CleanServerText(number.num);
    CalcFaxSendState(row);
    return row;
}

FAX_INFO_MARKET ToMarketRow(const LINE_MSG_Fax_Info_Ack& ack)
{
    FAX_INFO_MARKET row;
    FillServerRow(row, ack);
    row.country_info = CleanServerText(ack.country_info.data);
    row.province_info = CleanServerText(ack.province_info.data);
    row.city_info = CleanServerText(ack.city_info.data);
    row.vocation_info = CleanServerText(ack.vocation_info.data);
    row.total_num = ack.total_num.value;
    row.send_num = ack.send_num.value;
    row.bill_num = ack.bill_num.value;
    row.success_num = ack.bill_num.value;
    row.fax_charge = ack.fax_charge.value;
    row.if_success_total = int32_t(ack.if_success_total.value);
    row.if_money_total = int32_t(ack.if_money_total.value);
    CalcFaxSendStateByCount(row);
    return row;
}
} // namespace

CobjtGetFaxList::CobjtGetFaxList(int32_t pool, uint32_t anchor)
    : CInterfaceTask(TASK_GET_FAX_LIST), m_nSyncAnchor(anchor), m_nPoolType(pool)
{
    bool& whole = g_owed[pool];
    whole = whole || anchor == 0;
}

uint32_t CobjtGetFaxList::StoredAnchor(CObjFaxInfoDB* db, int pool)
{
    uint32_t anchor = 0;
    if (db == nullptr || !db->GetSyncAnchor(pool, &anchor))
        return 0;
    return anchor;
}

std::unique_ptr<CInterfaceTask> CobjtGetFaxList::CloneForRetry() const
{
    // Picks up where this one stopped: the anchor as it stands now, and the
    // faxes it stored are not asked for again.
    return std::make_unique<CobjtGetFaxList>(
        m_nPoolType, m_nSyncAnchor == 0 ? 0 : StoredAnchor(Host().GetFaxInfoDB(), m_nPoolType));
}

CobjtGetFaxList::~CobjtGetFaxList()
{
    WriteRows(ROWS_ALL, false);
    if (m_bGotFax)
        PostFaxListEvent(Host(), 0);
}

void CobjtGetFaxList::ResetRunState()
{
    g_nFaxListCount = 0;
    for (int64_t& start : g_nQueueStart)
        start = 0;
    for (std::map<uint32_t, int>& refusals : g_refusals)
        refusals.clear();
    ForgetOwedLists();
}

std::vector<int> CobjtGetFaxList::OwedPools()
{
    std::vector<int> pools;
    for (const auto& [pool, whole] : g_owed)
        pools.push_back(pool);
    return pools;
}

uint32_t CobjtGetFaxList::AnchorToAskAgain(CObjFaxInfoDB* db, int pool)
{
    const auto found = g_owed.find(pool);
    return found != g_owed.end() && found->second ? 0 : StoredAnchor(db, pool);
}

void CobjtGetFaxList::ForgetOwedLists()
{
    g_owed.clear();
}

void CobjtGetFaxList::SetMaxListedIds(size_t count)
{
    g_nMaxListedIds = count;
}

void CobjtGetFaxList::Process(int kind, void* data, int length)
{
    switch (kind)
    {
    case TASK_CALL_START:
        SendServerSeq();
        break;
    case TASK_CALL_MESSAGE:
    {
        LINE_MSG_HEAD head;
        if (!Vexo_Line_Get_Head(static_cast<const uint8_t*>(data), length, &head))
            return;
        switch (head.msg_type)
        {
        case 1:
            OnServerSeqAck(data, length);
            break;
        case 2:
            OnPoolListAck(data, length);
            break;
        case 3:
            OnInfoAck(data, length);
            break;
        default:
            break;
        }
        break;
    }
    case TASK_CALL_IDLE:
        if (m_nStep == STEP_INFO && MayAskMore())
            SendNextInfo();
        break;
    default:
        break;
    }
}

template <class Msg> void CobjtGetFaxList::FillRequest(Msg& msg, int callref)
{
    SetRequestHead(callref, msg);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, uint8_t(m_nPoolType), 0, &msg.fax_ind);
}

void CobjtGetFaxList::SendServerSeq()
{
    LINE_MSG_Fax_Server_Seq msg;
    FillRequest(msg, GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID));
    Vexo_Line_Set_Sync_Seq(0, &msg.sync_seq);
    SendRequest(Host(), msg);
}

void CobjtGetFaxList::SendPoolList()
{
    LINE_MSG_Fax_Pool_List msg;
    FillRequest(msg, GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID));
    Vexo_Line_Set_Sync_Seq(m_nSyncAnchor, &msg.sync_seq);
    SendRequest(Host(), msg);
}

// Tasks that let the queue pass run beside this one and share the call
// references: with nothing on its way the sync asks for one more fax
// whatever is left for new tasks, so it is never starved into its time limit.
bool CobjtGetFaxList::MayAskMore() const
{
    return m_mapInFlight.empty() || GetCallRefPool()->HasEnoughFree();
}

// While its list is awaited, whether it comes in pieces or not at all, the
// other boxes' tasks run: one box's silent or endless list holds up no
// other (the list waits out its own time limit).
bool CobjtGetFaxList::LetsQueuePass() const
{
    return m_nStep == STEP_LIST;
}

void CobjtGetFaxList::SendNextInfo()
{
    // A few questions on their way at once: the socket takes requests ahead
    // of their answers, and all that are on their way when the connection
    // drops are lost with it.
    if (m_listFaxId.empty() || m_mapInFlight.size() >= kMaxInfosInFlight)
        return;
    const int callref = GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID);
    if (callref <= 0)
        return;
    // Taken off the list before the send: a completed write inside the
    // send may already ask for the next id.
    const uint32_t faxId = m_listFaxId.back();
    m_listFaxId.pop_back();
    m_mapInFlight[callref] = faxId;
    m_nLastCallRef = uint8_t(callref);
    LINE_MSG_Fax_Info msg;
    FillRequest(msg, callref);
    Vexo_Line_Set_Fax_Seq_Id(faxId, &msg.fax_seq_id);
    if (!SendRequest(Host(), msg))
    {
        // The connection was busy: the id waits for the next turn.
        m_mapInFlight.erase(callref);
        m_listFaxId.push_back(faxId);
        GetCallRefPool()->FreeCallRef(callref);
    }
}

void CobjtGetFaxList::OnServerSeqAck(const void* data, int length)
{
    LINE_MSG_Fax_Server_Seq_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("传真同步锚解包错误"));
        EndTask();
        return;
    }
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    if (ack.result.result_code > LINE_RESULT_TOLERATED_LAST)
    {
        WriteLog(2, "GetServerSeqAck error:%d", int(ack.result.result_code));
        EndTask();
        return;
    }
    m_nServerSeq = ack.sync_seq.value;
    if (m_nServerSeq > m_nSyncAnchor)
    {
        // Syncs toward this sequence that did not finish (a drop, a lost
        // answer, the program ended) stored these already.
        if (CObjFaxInfoDB* db = Host().GetFaxInfoDB())
            for (const uint32_t id : db->SyncProgress(m_nPoolType, m_nServerSeq))
                m_storedBefore.insert(id);
        SendPoolList();
    }
    else
    {
        g_owed.erase(m_nPoolType);
        EndTask(); // the box is up to date
    }
}

void CobjtGetFaxList::OnPoolListAck(const void* data, int length)
{
    LINE_MSG_Fax_Pool_List_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("GetFaxPoolListAck解包错误"));
        EndTask();
        return;
    }
    if (ack.result.result_code > LINE_RESULT_TOLERATED_LAST)
    {
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        EndTask();
        return;
    }
    for (const LINE_IE_U32& id : ack.fax_seq_id)
        TakeListedId(id.value);
    if (ack.result.result_code != LINE_RESULT_OK)
    {
        m_bListGoesOn = true; // more ids may follow
        return;
    }
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    m_nStep = STEP_INFO;
    // The server numbers its changes across all boxes: a newer sequence may
    // list nothing in this one, which is then up to date.
    if (m_listFaxId.empty())
    {
        FinishIfComplete();
        return;
    }
    SendNextInfo();
}

InterimAnswerBudget CobjtGetFaxList::GetInterimBudget() const
{
    return {kMaxListAnswers, int64_t(kMaxListAnswers) * LINE_FRAME_MAX_RECV, kMaxListSeconds};
}

// Failed as if no answer had come: the ids listed so far wait for the next
// sync, which starts from the same anchor.
void CobjtGetFaxList::OnAnswerLimit()
{
    if (m_nStep != STEP_LIST)
        return;
    // The reference stays held until it ages: the rest of the flood must
    // not reach the request that would take it next.
    WriteLog(1, "Fax list of pool %d: too many partial answers, the sync ends", int(m_nPoolType));
    XGetFaxListEvent cut(0, m_nPoolType);
    Host().Notify(&cut);
    m_bMissedFax = true;
    m_listFaxId.clear();
    FinishIfComplete();
}

void CobjtGetFaxList::TakeListedId(uint32_t faxId)
{
    if (m_storedBefore.count(faxId) != 0)
        return; // stored by an earlier, interrupted sync to this sequence
    const std::map<uint32_t, int>& refusals = RefusalsOf(m_nPoolType);
    const auto refused = refusals.find(faxId);
    if (refused != refusals.end() && refused->second >= kMaxRefusals)
        return; // refused for good
    if (m_nListed >= g_nMaxListedIds)
    {
        if (!m_bListCut)
            WriteLog(1,
                     "Fax list of pool %d lists more than %zu faxes; the rest waits for the "
                     "next sync",
                     int(m_nPoolType), g_nMaxListedIds);
        m_bListCut = true;
        return;
    }
    ++m_nListed;
    m_listFaxId.push_back(faxId);
}

void CobjtGetFaxList::OnInfoAck(const void* data, int length)
{
    LINE_MSG_Fax_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
        return; // its fax stays unanswered: this sync keeps the old anchor
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    const auto asked = m_mapInFlight.find(ack.head.callref);
    const uint32_t faxId = asked != m_mapInFlight.end() ? asked->second : ack.fax_seq_id.value;
    if (asked != m_mapInFlight.end())
        m_mapInFlight.erase(asked);
    if (ack.result.result_code > LINE_RESULT_TOLERATED_LAST)
        NoteRefused(faxId, ack.result.result_code);
    else if (ack.result.result_code != LINE_RESULT_OK || ack.fax_seq_id.value != faxId)
        m_bMissedFax = true; // partial, or another fax's: asked again next time
    else
    {
        QueueRow(ack);
        ++g_nFaxListCount;
        m_bGotFax = true;
        PostFaxListEvent(Host(), g_nFaxListCount);
    }
    if (m_listFaxId.empty() && m_mapInFlight.empty())
    {
        FinishIfComplete();
        return;
    }
    if (Host().IsSocketIdle() && MayAskMore())
        SendNextInfo();
}

// The rest of the box still comes; the refused fax is asked for again by
// the next syncs, until it has been refused kMaxRefusals times.
void CobjtGetFaxList::NoteRefused(uint32_t faxId, int resultCode)
{
    const int count = ++RefusalsOf(m_nPoolType)[faxId];
    WriteLog(1, "Fax %u of pool %d refused by the server (%d), %d of %d times", faxId,
             int(m_nPoolType), resultCode, count, kMaxRefusals);
    if (count < kMaxRefusals)
        m_bRefusedForNow = true;
}

// Every listed fax has been answered: the anchor moves on only when all of
// them came with success and were stored; otherwise the next sync asks from
// the old anchor. The store records the new anchor in the transaction of
// the last rows, so its record never passes rows it lacks.
void CobjtGetFaxList::FinishIfComplete()
{
    if (!m_listFaxId.empty() || !m_mapInFlight.empty())
        return;
    const bool complete = !m_bMissedFax && !m_bWriteFailed && !m_bRefusedForNow && !m_bListCut;
    if (WriteRows(ROWS_ALL, complete) && complete)
    {
        g_nFaxListCount = 0;
        g_owed.erase(m_nPoolType);
    }
    EndTask();
}

void CobjtGetFaxList::QueueRow(const LINE_MSG_Fax_Info_Ack& ack)
{
    const int rowPool = m_nPoolType == POOL_RECV ? int(POOL_RECV) : int(ack.fax_ind.pool_type);
    switch (rowPool)
    {
    case POOL_RECV:
        m_listRecv.push_back(ToRecvRow(ack));
        if (QueueIsDue(ROW_RECV, m_listRecv.size()))
            WriteRows(ROWS_RECV, false);
        break;
    case POOL_SEND:
        m_listSend.push_back(ToSendRow(ack));
        if (QueueIsDue(ROW_SEND, m_listSend.size()))
            WriteRows(ROWS_SEND, false);
        break;
    case POOL_MARKET:
        m_listMarket.push_back(ToMarketRow(ack));
        if (QueueIsDue(ROW_MARKET, m_listMarket.size()))
            WriteRows(ROWS_MARKET, false);
        break;
    default:
        break;
    }
}

// One transaction: the queued rows of the kinds asked for, the note that
// this sync stored them (a restarted sync toward the same server sequence
// skips them) and, with moveAnchor, the box's new anchor, recorded only
// when every row went in. True when the rows (and the anchor asked for)
// were committed.
bool CobjtGetFaxList::WriteRows(int kinds, bool moveAnchor)
{
    const bool queued = ((kinds & ROWS_RECV) && !m_listRecv.empty()) ||
                        ((kinds & ROWS_SEND) && !m_listSend.empty()) ||
                        ((kinds & ROWS_MARKET) && !m_listMarket.empty());
    if (!queued && !moveAnchor)
        return true;
    CObjFaxInfoDB* db = Host().GetFaxInfoDB();
    if (db == nullptr || !db->BeginTransaction())
    {
        if (kinds & ROWS_RECV)
            m_listRecv.clear();
        if (kinds & ROWS_SEND)
            m_listSend.clear();
        if (kinds & ROWS_MARKET)
            m_listMarket.clear();
        NoteWritten(!queued);
        return false;
    }
    std::vector<uint32_t> ids;
    bool stored = true;
    if (kinds & ROWS_RECV)
        stored &= StoreRows(m_listRecv, ids,
                            [&](const std::vector<FAX_INFO_RECV>& rows)
                            { return db->SyncRecvRows(rows); });
    if (kinds & ROWS_SEND)
        stored &= StoreRows(m_listSend, ids,
                            [&](const std::vector<FAX_INFO_SEND>& rows)
                            { return db->SyncSendRows(rows, &KeepUnlistedRecipients); });
    if (kinds & ROWS_MARKET)
        stored &= StoreRows(m_listMarket, ids,
                            [&](const std::vector<FAX_INFO_MARKET>& rows)
                            { return db->SyncMarketRows(rows); });
    if (!ids.empty())
        db->AddSyncProgress(m_nPoolType, m_nServerSeq, ids);
    const bool anchored = !moveAnchor || (stored && db->SetSyncAnchor(m_nPoolType, m_nServerSeq));
    const bool committed = db->CommitTransaction();
    NoteWritten(committed && stored);
    return committed && stored && anchored;
}

void CobjtGetFaxList::NoteWritten(bool written)
{
    if (!written && !m_bWriteFailed)
    {
        m_bWriteFailed = true;
        WriteLog(2, "Fax list of pool %d not stored; the next sync fetches it again",
                 int(m_nPoolType));
    }
}
