/*
 * Asks the server for the state of a list of faxes, one request per fax, and writes each changed
 * state into the fax store. The start sends the first request. Each answer, and each idle call
 * while the call-ref pool has enough free, sends the next one, so several queries may be out at
 * once. Each answer is routed by the pool type it carries to the send, market or converting
 * record, which is rewritten in a transaction and announced only when something changed. The task
 * ends when the list is empty and the answer to the last request sent arrives.
 */
#include "CobjtCheckFaxState.h"

#include "CObjFaxInfoDB.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "FaxSendState.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

namespace
{
// One event per stored change, naming the fax and its pool.
void PostStateChange(ITaskHost& host, uint32_t faxId, int poolType)
{
    XFaxStateChangeEvent event(int(faxId), poolType);
    host.Notify(&event);
}

// The row as the answer left it, or nothing: a failed write leaves the old
// state stored, so the next query finds the change again.
template <class Row, class Update>
bool WriteInTransaction(CObjFaxInfoDB* db, const Row& row, Update update)
{
    if (!db->BeginTransaction())
        return false;
    // Calls the store's update member through its pointer with the row's own id. The commit runs
    // even when the update failed, and either failure returns false.
    const bool written = (db->*update)(row.fax_seq_id, row);
    return db->CommitTransaction() && written;
}

void LogNotWritten(uint32_t faxId, int poolType)
{
    WriteLog(2, "Fax state of %u (pool %d) not stored", faxId, poolType);
}
} // namespace

CobjtCheckFaxState::CobjtCheckFaxState() : CInterfaceTask(TASK_CHECK_FAX_STATE) {}

void CobjtCheckFaxState::Process(int kind, void* data, int length)
{
    switch (kind)
    {
    case TASK_CALL_START:
        // An empty list ends the task at once, with no finish event.
        if (m_listFaxId.empty())
            EndTask();
        else
            SendNextRequest();
        break;
    case TASK_CALL_MESSAGE:
        OnStateAck(data, length);
        break;
    case TASK_CALL_IDLE:
        // Idle calls add a request only while the pool reports enough free callrefs.
        if (GetCallRefPool()->HasEnoughFree())
            SendNextRequest();
        break;
    default:
        break;
    }
}

void CobjtCheckFaxState::SendNextRequest()
{
    // The two lists move in step, one pool type per fax id.
    if (m_listFaxId.empty() || m_listPoolType.empty())
        return;
    const int callref = GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID);
    // No callref free: the fax stays queued for the next answer or idle call.
    if (callref <= 0)
        return;
    // Taken off the lists before the send: a completed write inside the
    // send may already ask for the next fax.
    const uint32_t faxId = m_listFaxId.front();
    const uint8_t poolType = m_listPoolType.front();
    m_listFaxId.pop_front();
    m_listPoolType.pop_front();
    // The previous value is kept so a refused send can restore it.
    const uint8_t lastCallRef = m_nLastCallRef;
    m_nLastCallRef = uint8_t(callref);
    LINE_MSG_Fax_Req_State msg;
    SetRequestHead(callref, msg);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, poolType, 0, &msg.fax_ind);
    Vexo_Line_Set_Fax_Seq_Id(faxId, &msg.fax_seq_id);
    if (!SendRequest(Host(), msg))
    {
        // The connection was busy: this fax waits for the next turn.
        m_listFaxId.push_front(faxId);
        m_listPoolType.push_front(poolType);
        m_nLastCallRef = lastCallRef;
        // The callref goes back to the pool, so the retry takes a fresh one.
        GetCallRefPool()->FreeCallRef(callref);
    }
}

void CobjtCheckFaxState::OnStateAck(const void* data, int length)
{
    LINE_MSG_Fax_Req_State_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("Vexo_Line_Unpack_Msg_Fax_Req_State_Ack 解包失败"));
        EndTask();
        return;
    }
    // Freed for every answer that unpacks, refused ones too.
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    // A refused answer, or no store before login, changes nothing but still counts toward the end
    // test below.
    if (ack.result.result_code == LINE_RESULT_OK && Host().GetFaxInfoDB() != nullptr)
    {
        switch (ack.fax_ind.pool_type)
        {
        case POOL_SEND:
            UpdateSendFax(ack);
            break;
        case POOL_MARKET:
            UpdateMarketFax(ack);
            break;
        case POOL_COV:
            UpdateConvertingFax(ack);
            break;
        default:
            break;
        }
    }
    // Only the answer to the newest request, with the list empty, ends the task; earlier answers
    // arriving before it keep it running.
    if (m_listFaxId.empty() && ack.head.callref == m_nLastCallRef)
    {
        // Converting queries end without the finish event; the choice follows the pool type of
        // this last answer only.
        if (ack.fax_ind.pool_type != POOL_COV)
        {
            XGetStateFinishEvent finished;
            Host().Notify(&finished);
        }
        EndTask();
        return;
    }
    // Otherwise the next fax goes out now if the connection has room; if not, the idle calls pick
    // it up.
    if (Host().IsSocketIdle())
        SendNextRequest();
}

void CobjtCheckFaxState::UpdateSendFax(const LINE_MSG_Fax_Req_State_Ack& ack)
{
    FAX_INFO_SEND fax;
    // A fax not found in the send pool is skipped.
    if (!Host().GetFaxInfoDB()->SelectSendPool(ack.fax_seq_id.value, &fax))
        return;
    std::vector<FAX_INFO_NUMBER> arrived;
    CopyNumberStates(arrived, ack.number_state);
    // True when any recipient's state differs; the record is rewritten only when that, the
    // conversion status or the state indicator moved.
    const bool recipientsChanged = MergeNumberStates(fax.numbers, arrived);
    const bool changed = recipientsChanged || fax.cov_status != int8_t(ack.cov_status.value) ||
                         fax.fi_state_ind != ack.fi_state_ind.value;
    if (!changed)
        return;
    fax.fi_state_ind = ack.fi_state_ind.value;
    fax.cov_status = int8_t(ack.cov_status.value);
    // The overall send state is recomputed from the merged recipients before the write.
    CalcFaxSendState(fax);
    if (!WriteInTransaction(Host().GetFaxInfoDB(), fax, &CObjFaxInfoDB::UpdateSendPool))
    {
        LogNotWritten(fax.fax_seq_id, POOL_SEND);
        return;
    }
    PostStateChange(Host(), ack.fax_seq_id.value, ack.fax_ind.pool_type);
}

void CobjtCheckFaxState::UpdateMarketFax(const LINE_MSG_Fax_Req_State_Ack& ack)
{
    FAX_INFO_MARKET fax;
    if (!Host().GetFaxInfoDB()->SelectMarketPool(ack.fax_seq_id.value, &fax))
        return;
    // Only a change in the state indicator or the sent count triggers a write; the other counters
    // are copied along with it.
    if (fax.fi_state_ind == ack.fi_state_ind.value && fax.send_num == ack.send_num.value)
        return;
    fax.fi_state_ind = ack.fi_state_ind.value;
    fax.send_num = ack.send_num.value;
    fax.total_num = ack.total_num.value;
    fax.bill_num = ack.bill_num.value;
    fax.fax_charge = ack.fax_charge.value;
    fax.cov_status = int8_t(ack.cov_status.value);
    fax.success_num = ack.bill_num.value; // the server counts the billed ones as sent
    // The overall state is derived from the counts just copied.
    CalcFaxSendStateByCount(fax);
    if (!WriteInTransaction(Host().GetFaxInfoDB(), fax, &CObjFaxInfoDB::UpdateMarketPool))
    {
        LogNotWritten(fax.fax_seq_id, POOL_MARKET);
        return;
    }
    PostStateChange(Host(), ack.fax_seq_id.value, ack.fax_ind.pool_type);
}

void CobjtCheckFaxState::UpdateConvertingFax(const LINE_MSG_Fax_Req_State_Ack& ack)
{
    FAX_INFO_CREATE fax;
    // Converting answers name the fax by the server's conversion sequence, not the local id; the
    // log and the event carry that sequence too.
    if (!Host().GetFaxInfoDB()->SelectCreateByCovSeq(int32_t(ack.fax_seq_id.value), &fax))
        return;
    if (fax.server_cov_state == int8_t(ack.cov_status.value))
        return;
    fax.server_cov_state = int8_t(ack.cov_status.value);
    if (!WriteInTransaction(Host().GetFaxInfoDB(), fax, &CObjFaxInfoDB::UpdateCreatePool))
    {
        LogNotWritten(uint32_t(fax.server_cov_seq), POOL_COV);
        return;
    }
    PostStateChange(Host(), uint32_t(fax.server_cov_seq), POOL_COV);
}
