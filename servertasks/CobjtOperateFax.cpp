#include "CobjtOperateFax.h"

#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "LocalText.h"
#include "TaskRequest.h"
#include "WriteLog.h"
#include "XEvents.h"

CobjtOperateFax::CobjtOperateFax() : CInterfaceTask(TASK_OPERATE_FAX) {}

std::unique_ptr<CInterfaceTask> CobjtOperateFax::CloneForRetry() const
{
    if (m_nOpCode != OP_DELETE)
        return nullptr;
    auto copy = std::make_unique<CobjtOperateFax>();
    copy->m_nPoolType = m_nPoolType;
    copy->m_nOpCode = m_nOpCode;
    // The batch in flight had no answer: it goes again, ahead of the rest.
    copy->m_listFaxId.assign(m_batch.begin(), m_batch.end());
    copy->m_listFaxId.insert(copy->m_listFaxId.end(), m_listFaxId.begin(), m_listFaxId.end());
    return copy;
}

// The server never answered: the faxes stay where they are, on the server
// and here, and the user learns why.
void CobjtOperateFax::OnTimeout()
{
    if (m_nOpCode == OP_DELETE && !m_bRefusalShown)
        Host().ShowTip(LocalText("服务器没有回应,服务器上的传真没有删除,请稍后再清空回收箱."), 1);
    m_bRefusalShown = true;
}

void CobjtOperateFax::Process(int kind, void* data, int length)
{
    if (kind == TASK_CALL_START)
        SendNextBatch();
    else if (kind == TASK_CALL_MESSAGE)
        OnOperateAck(data, length);
}

void CobjtOperateFax::SendNextBatch()
{
    if (m_listFaxId.empty())
    {
        EndTask();
        return;
    }
    LINE_MSG_Fax_Req_Operate msg;
    SetRequestHead(GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID), msg);
    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, uint8_t(m_nPoolType), uint8_t(m_nOpCode), &msg.fax_ind);
    m_batch.clear();
    for (size_t i = 0; i < kIdsPerRequest && !m_listFaxId.empty(); ++i)
    {
        msg.fax_seq_id.emplace_back();
        Vexo_Line_Set_Fax_Seq_Id(m_listFaxId.front(), &msg.fax_seq_id.back());
        m_batch.push_back(m_listFaxId.front());
        m_listFaxId.pop_front();
    }
    SendRequest(Host(), msg);
}

void CobjtOperateFax::OnOperateAck(const void* data, int length)
{
    LINE_MSG_Fax_Req_Operate_Ack ack;
    if (Vexo_Line_Unpack_Msg(static_cast<const uint8_t*>(data), length, &ack) != 1)
    {
        WriteLog(2, "%s", LocalText("Vexo_Line_Unpack_Msg_Fax_Req_Operate_Ack 解包错误"));
        EndTask();
        return;
    }
    GetCallRefPool()->FreeCallRef(ack.head.callref);
    const int result = ack.result.result_code;
    if (result > LINE_RESULT_TOLERATED_LAST)
    {
        WriteLog(1, LocalText("请求操作传真出错%d,op_code:%d poolType:%d"), result, int(m_nOpCode),
                 int(m_nPoolType));
        // Once per task: the user learns that the operation did not happen.
        if (!m_bRefusalShown)
            Host().ShowTip(LocalText("无法进行这个操作."), 1);
        m_bRefusalShown = true;
    }
    if (result == LINE_RESULT_OK || result > LINE_RESULT_TOLERATED_LAST)
    {
        XOperateFaxEvent answered(m_nPoolType, m_nOpCode, m_batch, result == LINE_RESULT_OK);
        Host().Notify(&answered);
    }
    if (result == LINE_RESULT_OK || result > LINE_RESULT_TOLERATED_LAST)
        SendNextBatch(); // a refused batch does not stop the ones after it
    else
        EndTask();
}
