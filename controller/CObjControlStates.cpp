// Send states and the operations on faxes.

#include "CObjControl.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjModemSend.h"
#include "ClientDialogs.h"
#include "CobjTaskPool.h"
#include "CobjtCheckFaxState.h"
#include "CobjtOperateFax.h"
#include "FaxListRows.h"
#include "MainWindowView.h"
#include "ReceiveControl.h"
#include "SendReportControl.h"
#include "WriteLog.h"
#include "XEvents.h"

#include <QDateTime>

#include <array>
#include <memory>

namespace
{
// Faxes asked about in one state query.
constexpr size_t kStatesPerQuery = 5;

// Local ids by server pool: received, sent, marketing.
using ServerPoolIds = std::array<std::list<uint32_t>, 3>;

bool IsServerPool(int pool)
{
    return pool >= POOL_RECV && pool <= POOL_MARKET;
}

// A fax the server knows: not one sent through the local modem, nor one
// set aside when the server gave its id to another fax, nor a modem fax
// not uploaded yet.
bool IsServerFax(int pool, uint32_t localId)
{
    return IsServerPool(pool) && !CObjFaxInfoDB::IsLocalId(pool, localId);
}

bool IsSendOperation(int opCode)
{
    return opCode == OP_PAUSE || opCode == OP_CONTINUE || opCode == OP_STOP;
}

// The task state ("用户暂停", "正常", "用户停止") an accepted operation leads to.
uint8_t TaskStateAfter(int opCode)
{
    return opCode == OP_PAUSE  ? FAX_TASK_PAUSED_BY_USER
           : opCode == OP_STOP ? FAX_TASK_STOPPED_BY_USER
                               : FAX_TASK_RUNNING;
}

void QueueOperations(CObjMain& hub, const ServerPoolIds& ids, int opCode)
{
    for (int pool = POOL_RECV; pool <= POOL_MARKET; ++pool)
    {
        if (ids[size_t(pool)].empty())
            continue;
        auto* task = new CobjtOperateFax();
        task->m_nPoolType = pool;
        task->m_nOpCode = opCode;
        task->m_listFaxId = ids[size_t(pool)];
        hub.AddTask(task);
    }
}

} // namespace

void CObjControl::Time_FaxSendState()
{
    Ctl_CheckSendStates();
    slot_checkFaxState(m_stateList);
}

// A new round over the rows of 正在发送, once the last one is drained.
void CObjControl::Ctl_CheckSendStates()
{
    if (!m_stateList.empty() || m_pMainWindow == nullptr ||
        m_hub.GetTaskPool()->GetTypeCount(TASK_CHECK_FAX_STATE) > 0 ||
        m_pBoxes->GetCurSelGroup() != GROUP_SENDING)
        return;
    for (const uint listId : m_pMainWindow->FaxList()->ShownFaxIds())
    {
        const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
        const uint32_t localId = CObjFaxInfoDB::FromPoolSeq(listId, pool);
        if (IsServerFax(pool, localId)) // the modem's calls tell the states of its own faxes
            m_stateList.push_back({localId, pool});
    }
}

void CObjControl::slot_checkFaxState(std::list<StuFaxItem>& stateList)
{
    if (m_hub.GetTaskPool()->GetTypeCount(TASK_CHECK_FAX_STATE) > 0)
        return;
    auto query = std::make_unique<CobjtCheckFaxState>();
    for (size_t i = 0; i < kStatesPerQuery && !stateList.empty(); ++i)
    {
        query->m_listFaxId.push_back(stateList.front().nFaxId);
        query->m_listPoolType.push_back(uint8_t(stateList.front().nPoolType));
        stateList.pop_front();
    }
    if (!query->m_listFaxId.empty())
        m_hub.AddTask(query.release());
}

void CObjControl::FaxStateChangeEvent(XFaxStateChangeEvent* event)
{
    const int pool = event->m_nPoolType;
    if (pool == POOL_SEND || pool == POOL_MARKET)
    {
        UpdateSendingFaxRow(uint(event->m_nFaxId), CLIB_IND_TRANS_TYPE(pool));
        if (pool == POOL_SEND)
            m_pSendReports->FaxChanged(uint32_t(event->m_nFaxId));
        return;
    }
    if (pool == POOL_COV && m_pBoxes->GetCurSelGroup() == GROUP_OUTBOX)
        m_pReceiving->RefreshConvertingRow(event->m_nFaxId);
}

void CObjControl::OperateSelectedFaxes(int opCode)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr || m_pMainWindow == nullptr)
        return;
    ServerPoolIds ids;
    std::vector<uint32_t> modemFaxes;
    for (const BoxControl::StoredFax& stored :
         m_pBoxes->StoredFaxes(m_pMainWindow->FaxList()->SelectedFaxIds()))
    {
        if (IsServerFax(stored.fax.pool_type, stored.localId))
            ids[size_t(stored.fax.pool_type)].push_back(stored.localId);
        else if (stored.fax.pool_type == POOL_SEND)
            modemFaxes.push_back(stored.localId);
    }
    // The modem's faxes are stopped, paused and continued here.
    for (uint32_t localId : modemFaxes)
        if (opCode == OP_STOP)
            m_pModemSend->Stop(localId);
        else if (opCode == OP_PAUSE)
            m_pModemSend->Pause(localId);
        else if (opCode == OP_CONTINUE)
            m_pModemSend->Continue(localId);
    QueueOperations(m_hub, ids, opCode);
    if (IsSendOperation(opCode))
        for (int pool = POOL_SEND; pool <= POOL_MARKET; ++pool)
            for (uint32_t localId : ids[size_t(pool)])
            {
                m_pendingOperations[CObjFaxInfoDB::ToPoolSeq(localId, pool)] = {
                    opCode, QDateTime::currentMSecsSinceEpoch()};
                UpdateSendingFaxRow(localId, CLIB_IND_TRANS_TYPE(pool));
            }
    Ctl_CheckSendStates();
}

void CObjControl::SendOperationAnswered(const XOperateFaxEvent& event)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    for (uint32_t localId : event.m_faxIds)
    {
        m_pendingOperations.erase(CObjFaxInfoDB::ToPoolSeq(localId, event.m_nPoolType));
        FAX_INFO_LOCAL fax;
        // Until the next state query tells more, the task is in the state
        // the server took it to.
        if (event.m_bAccepted && db != nullptr &&
            db->SelectByType(localId, event.m_nPoolType, &fax))
        {
            fax.fi_state_ind = TaskStateAfter(event.m_nOpCode);
            db->UpdateByType(localId, fax);
        }
        UpdateSendingFaxRow(localId, CLIB_IND_TRANS_TYPE(event.m_nPoolType));
    }
    Ctl_CheckSendStates();
}

void CObjControl::ShowPendingOperations()
{
    if (m_pBoxes->GetCurSelGroup() != GROUP_SENDING)
        return;
    const auto pending = m_pendingOperations; // the update may drop ended faxes' rows
    for (const auto& entry : pending)
    {
        const uint listId = entry.first;
        const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
        UpdateSendingFaxRow(CObjFaxInfoDB::FromPoolSeq(listId, pool), CLIB_IND_TRANS_TYPE(pool));
    }
}

void CObjControl::Ctl_StopSend()
{
    OperateSelectedFaxes(OP_STOP);
}

void CObjControl::Ctl_PauseSend()
{
    OperateSelectedFaxes(OP_PAUSE);
}

void CObjControl::Ctl_ContinueSend()
{
    OperateSelectedFaxes(OP_CONTINUE);
}

// Sets or clears the recycle mark of every selected fax, in one transaction.
bool CObjControl::MarkSelectedRecycled(bool recycled)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr || m_pMainWindow == nullptr || !db->BeginTransaction())
        return false;
    for (BoxControl::StoredFax& stored :
         m_pBoxes->StoredFaxes(m_pMainWindow->FaxList()->SelectedFaxIds()))
    {
        if (recycled)
            stored.fax.Flags |= FAX_FLAG_RECYCLE;
        else
            stored.fax.Flags &= ~uint16_t(FAX_FLAG_RECYCLE);
        db->UpdateByType(stored.localId, stored.fax);
    }
    return db->CommitTransaction();
}

void CObjControl::Ctl_DelSelectFax()
{
    MarkSelectedRecycled(true);
    // The counts first: the list's pages are reckoned from them.
    m_pBoxes->UpdateBoxCounts();
    RefreshFaxList();
}

void CObjControl::Ctl_Restore()
{
    MarkSelectedRecycled(false);
    m_pBoxes->UpdateBoxCounts();
    RefreshFaxList();
}

// The server deletes first; each fax leaves this machine only once the
// server has confirmed its deletion (OperateFaxEvent). Created faxes live
// here alone and go at once.
void CObjControl::Ctl_EmptyRecycleFax()
{
    if (m_pMainWindow == nullptr)
        return;
    // The faxes the user sees now; the box's loop may change the list, so
    // after it only those still in the recycle box go.
    const QList<uint> listIds = m_pMainWindow->FaxList()->ShownFaxIds();
    if (listIds.isEmpty())
    {
        emit listTipAsked(QStringLiteral("回收箱中没有传真"));
        return;
    }
    const bool agreed =
        m_pDialogs != nullptr &&
        m_pDialogs->WarnBeforeDoing(QStringLiteral("回收箱中的传真会被彻底删除，确定要清空吗?"));
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (!agreed || db == nullptr)
        return;
    ServerPoolIds serverIds;
    std::vector<uint32_t> createdIds;
    std::vector<uint32_t> modemSentIds;
    std::vector<uint32_t> modemReceivedIds;
    for (uint listId : listIds)
    {
        const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
        const uint32_t localId = CObjFaxInfoDB::FromPoolSeq(listId, pool);
        FAX_INFO_LOCAL fax;
        if (!db->SelectByType(localId, pool, &fax) || (fax.Flags & FAX_FLAG_RECYCLE) == 0)
            continue;
        if (IsServerFax(pool, localId))
            serverIds[size_t(pool)].push_back(localId);
        else if (pool == POOL_SEND)
            modemSentIds.push_back(localId);
        else if (pool == POOL_RECV)
            modemReceivedIds.push_back(localId);
        else if (pool == POOL_CREATE)
            createdIds.push_back(localId);
    }
    if (!db->DeleteLocalFaxes(POOL_CREATE, createdIds))
        WriteLog(2, "The created faxes to delete could not be deleted; they stay");
    if (!db->DeleteLocalFaxes(POOL_SEND, modemSentIds))
        WriteLog(2, "The faxes sent through the modem could not be deleted; they stay");
    if (!db->DeleteLocalFaxes(POOL_RECV, modemReceivedIds))
        WriteLog(2, "The modem faxes not uploaded yet could not be deleted; they stay");
    QueueOperations(m_hub, serverIds, OP_DELETE);
    // Offline the deletion waits in the queue and goes after the next
    // login; the faxes stay here until the server has deleted them.
    const size_t waiting = serverIds[0].size() + serverIds[1].size() + serverIds[2].size();
    if (waiting > 0 && !m_hub.GetCurrentUser()->IsOnline())
        ShowMessageNow(QStringLiteral("现在没有连接到服务器,服务器上的%1份传真还没有删除,"
                                      "连接后会继续删除.")
                           .arg(waiting));
    m_pBoxes->UpdateBoxCounts();
    if (m_pBoxes->GetCurSelGroup() == GROUP_RECYCLE)
        RefreshFaxList();
}

// A deletion the server carried out is carried out here too; one it
// refused leaves the faxes as they were (the task has told the user).
void CObjControl::OperateFaxEvent(XOperateFaxEvent* event)
{
    if (IsSendOperation(event->m_nOpCode) && IsServerPool(event->m_nPoolType))
    {
        SendOperationAnswered(*event);
        return;
    }
    if (event->m_nOpCode != OP_DELETE || !event->m_bAccepted || !IsServerPool(event->m_nPoolType))
        return;
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr || !db->DeleteLocalFaxes(event->m_nPoolType, event->m_faxIds))
        return;
    m_pBoxes->UpdateBoxCounts();
    if (m_pBoxes->GetCurSelGroup() == GROUP_RECYCLE)
        RefreshFaxList();
}
