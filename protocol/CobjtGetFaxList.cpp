#include "CobjtGetFaxList.h"

#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "FaxSendState.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

#include "Clock.h"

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

// Writes the queued rows in one transaction and empties the queue: a new
// fax is inserted, one stored already is rewritten with the server's values
// where they changed. False when any of them did not reach the database (its
// fax must be fetched again).
template <class Row, class Store> bool WriteRows(std::deque<Row>& rows, Store store)
{
    if (rows.empty())
        return true;
    CObjFaxInfoDB* db = GetFaxInfoDB();
    bool stored = db != nullptr && db->BeginTransaction();
    if (stored)
        stored = store(*db, std::vector<Row>(rows.begin(), rows.end()));
    rows.clear();
    if (db == nullptr)
        return false;
    return db->CommitTransaction() && stored;
}

void PostFaxListEvent(int count)
{
    XGetFaxListEvent event(count);
    GetObjMain()->Notify(&event);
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
    row.caller = ack.caller.data;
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
    row.user_name = ack.user_name.data;
    row.fax_subject = ack.fax_subject.data;
    row.caller = ack.caller.data;
}

FAX_INFO_SEND ToSendRow(const LINE_MSG_Fax_Info_Ack& ack)
{
    FAX_INFO_SEND row;
    FillServerRow(row, ack);
    row.rep = ack.fax_ind.rep;
    CopyNumberStates(row.numbers, ack.number_state);
    CalcFaxSendState(row);
    return row;
}

FAX_INFO_MARKET ToMarketRow(const LINE_MSG_Fax_Info_Ack& ack)
{
    FAX_INFO_MARKET row;
    FillServerRow(row, ack);
    row.country_info = ack.country_info.data;
    row.province_info = ack.province_info.data;
    row.city_info = ack.city_info.data;
    row.vocation_info = ack.vocation_info.data;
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

CobjtGetFaxList::CobjtGetFaxList() : CInterfaceTask(TASK_GET_FAX_LIST) {}

CobjtGetFaxList::~CobjtGetFaxList()
{
    WriteRecvRows();
    WriteSendRows();
    WriteMarketRows();
    if (m_bGotFax)
        PostFaxListEvent(0);
}

void CobjtGetFaxList::ResetRunState()
{
    g_nFaxListCount = 0;
    for (int64_t& start : g_nQueueStart)
        start = 0;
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
        if (m_nStep == STEP_INFO && GetCallRefPool()->HasEnoughFree())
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
    SendRequest(msg);
}

void CobjtGetFaxList::SendPoolList()
{
    LINE_MSG_Fax_Pool_List msg;
    FillRequest(msg, GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID));
    Vexo_Line_Set_Sync_Seq(m_nSyncAnchor, &msg.sync_seq);
    SendRequest(msg);
}

void CobjtGetFaxList::SendNextInfo()
{
    if (m_listFaxId.empty())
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
    if (!SendRequest(msg))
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
        SendPoolList();
    else
        EndTask(); // the box is up to date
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
        m_listFaxId.push_back(id.value);
    if (ack.result.result_code != LINE_RESULT_OK)
        return; // more ids may follow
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

void CobjtGetFaxList::OnInfoAck(const void* data, int length)
{
    LINE_MSG_Fax_Info_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
        return; // its fax stays unanswered: this sync keeps the old anchor
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    if (ack.result.result_code > LINE_RESULT_TOLERATED_LAST)
    {
        WriteLog(1, "%s", LocalText("传真信息解包错误"));
        EndTask();
        return;
    }
    m_mapInFlight.erase(ack.head.callref);
    QueueRow(ack);
    if (ack.result.result_code != LINE_RESULT_OK)
    {
        m_bMissedFax = true;
        FinishIfComplete();
        return;
    }
    ++g_nFaxListCount;
    m_bGotFax = true;
    PostFaxListEvent(g_nFaxListCount);
    if (m_listFaxId.empty() && m_mapInFlight.empty())
    {
        FinishIfComplete();
        return;
    }
    if (GetObjMain()->IsSocketIdle() && GetCallRefPool()->HasEnoughFree())
        SendNextInfo();
}

// Every listed fax has been answered: the anchor moves on only when all of
// them came with success and were stored; otherwise the next sync asks from
// the old anchor.
void CobjtGetFaxList::FinishIfComplete()
{
    if (!m_listFaxId.empty() || !m_mapInFlight.empty())
        return;
    // The anchor may pass these faxes only once they are in the database.
    WriteRecvRows();
    WriteSendRows();
    WriteMarketRows();
    if (!m_bMissedFax && !m_bWriteFailed)
    {
        g_nFaxListCount = 0;
        GetConfig()->SetSyncAnchor(m_nPoolType, int(m_nServerSeq));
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
            WriteRecvRows();
        break;
    case POOL_SEND:
        m_listSend.push_back(ToSendRow(ack));
        if (QueueIsDue(ROW_SEND, m_listSend.size()))
            WriteSendRows();
        break;
    case POOL_MARKET:
        m_listMarket.push_back(ToMarketRow(ack));
        if (QueueIsDue(ROW_MARKET, m_listMarket.size()))
            WriteMarketRows();
        break;
    default:
        break;
    }
}

void CobjtGetFaxList::WriteRecvRows()
{
    NoteWritten(WriteRows(m_listRecv, [](CObjFaxInfoDB& db, const std::vector<FAX_INFO_RECV>& rows)
                          { return db.SyncRecvRows(rows); }));
}

void CobjtGetFaxList::WriteSendRows()
{
    NoteWritten(WriteRows(m_listSend, [](CObjFaxInfoDB& db, const std::vector<FAX_INFO_SEND>& rows)
                          { return db.SyncSendRows(rows, &KeepUnlistedRecipients); }));
}

void CobjtGetFaxList::WriteMarketRows()
{
    NoteWritten(WriteRows(m_listMarket,
                          [](CObjFaxInfoDB& db, const std::vector<FAX_INFO_MARKET>& rows)
                          { return db.SyncMarketRows(rows); }));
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
