// The rows of the fax lists kept up to date while states change.

#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CobjtOperateFax.h"
#include "FaxCellTexts.h"
#include "FaxListRows.h"
#include "FaxSendStates.h"
#include "FaxTime.h"
#include "GbkCodec.h"
#include "MainWindowView.h"
#include "StrUtil.h"

#include <QDateTime>

using FaxCellTexts::IsConverted;
using FaxCellTexts::SizeText;
using FaxCellTexts::TaskSuffix;

namespace
{
// How long a row says that an operation waits for the server's answer.
constexpr qint64 kPendingOperationMs = 60000;
// The cells of 待发件箱's rows that follow a conversion.
constexpr int kCreatedSizeColumn = 4;
constexpr int kCreatedPagesColumn = 5;
constexpr int kCreatedConversionColumn = 6;
// The cells of 正在发送's rows that follow the send states.
constexpr int kSendingStateColumn = 4;
constexpr int kSendingRetriesColumn = 5;

// What a row says while the server has not answered a pause, continue or
// stop.
QString PendingOperationText(int opCode)
{
    return opCode == OP_PAUSE      ? QStringLiteral("暂停中...")
           : opCode == OP_CONTINUE ? QStringLiteral("继续中...")
                                   : QStringLiteral("停止中...");
}
} // namespace

// ---- rows kept up to date while states change

void CObjControl::UpdateCreateFaxRow(FAX_INFO_CREATE* fax)
{
    const uint listId = fax != nullptr ? CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_CREATE) : 0;
    if (!HasFaxRow(listId))
        return;
    FaxListRows* list = m_pMainWindow->FaxList();
    list->SetCellText(listId, kCreatedSizeColumn, SizeText(fax->fax_size));
    list->SetCellText(listId, kCreatedPagesColumn, QString::number(fax->fax_pages));
    list->SetCellText(listId, kCreatedConversionColumn,
                      FaxSendStates::ConversionStateText(fax->server_cov_state));
}

void CObjControl::UpdateSendingFaxRow(uint localId, CLIB_IND_TRANS_TYPE pool)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_LOCAL fax;
    if (db == nullptr || !db->SelectByType(localId, pool, &fax))
        return;
    if (m_pBoxes->GetCurSelGroup() != GROUP_SENDING)
    {
        // Recounting while state queries are still due would count twice
        // in a row; the last answer recounts.
        if (m_stateList.empty())
        {
            m_pBoxes->UpdateBoxCounts();
            RefreshFaxList();
        }
        return;
    }
    const uint listId = CObjFaxInfoDB::ToPoolSeq(localId, pool);
    const bool listed = HasFaxRow(listId);
    if (fax.is_send_end)
    {
        const bool shown = listed && GetCurFaxId() == listId;
        if (listed)
            m_pMainWindow->FaxList()->RemoveRow(listId);
        // The page pane follows the row that takes its place, or empties
        // with the box.
        if (shown)
            Ctl_itemChanged();
        if (m_stateList.empty())
            m_pBoxes->UpdateBoxCounts();
        return;
    }
    if (!listed)
        return;
    FaxListRows* list = m_pMainWindow->FaxList();
    QString text;
    if (pool == POOL_MARKET)
        text = QStringLiteral("发%1/总%2").arg(fax.send_num).arg(fax.total_num);
    else if (fax.numbers.size() == 1)
        text = FaxSendStates::NumberStateText(fax.numbers.front().state_code);
    if (fax.fi_state_ind != FAX_TASK_RUNNING)
        text += QStringLiteral("(%1)").arg(FaxSendStates::TaskStateText(fax.fi_state_ind));
    if (!IsConverted(fax))
        text = QStringLiteral("等待转换");
    QString state = list->CellText(listId, kSendingStateColumn);
    if (pool == POOL_SEND && fax.rep == 0)
    {
        state = text;
        if (!fax.numbers.empty())
            list->SetCellText(listId, kSendingRetriesColumn,
                              QString::number(fax.numbers.front().retrytime));
    }
    else if (pool == POOL_SEND)
        state = FaxSendStates::RecipientSummary(fax.numbers) + TaskSuffix(fax.fi_state_ind, true);
    else if (pool == POOL_MARKET)
        state = text;
    const auto pending = m_pendingOperations.find(listId);
    if (pending != m_pendingOperations.end() &&
        QDateTime::currentMSecsSinceEpoch() - pending->second.sinceMs > kPendingOperationMs)
        m_pendingOperations.erase(pending);
    else if (pending != m_pendingOperations.end())
        state += QStringLiteral(" (%1)").arg(PendingOperationText(pending->second.opCode));
    list->SetCellText(listId, kSendingStateColumn, state);
}
