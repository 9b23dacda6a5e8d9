// The rows of the fax lists kept up to date while states change.

#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CobjtOperateFax.h"
#include "FaxRowTexts.h"
#include "FaxSendStates.h"
#include "FaxTime.h"
#include "GbkCodec.h"
#include "StrUtil.h"

#include <QBrush>
#include <QDateTime>
#include <QTreeWidget>

using FaxRowTexts::IsConverted;
using FaxRowTexts::SizeText;
using FaxRowTexts::TaskSuffix;

namespace
{
// How long a row says that an operation waits for the server's answer.
constexpr qint64 kPendingOperationMs = 60000;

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
    if (fax == nullptr)
        return;
    QTreeWidgetItem* row = FindFaxListItem(CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_CREATE));
    if (row == nullptr)
        return;
    row->setText(4, SizeText(fax->fax_size));
    row->setText(5, QString::number(fax->fax_pages));
    row->setText(6, FaxSendStates::ConversionStateText(fax->server_cov_state));
}

void CObjControl::UpdateSendingFaxRow(uint localId, CLIB_IND_TRANS_TYPE pool)
{
    CObjFaxInfoDB* db = GetObjMain()->GetFaxInfoDB();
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
    QTreeWidgetItem* row = FindFaxListItem(CObjFaxInfoDB::ToPoolSeq(localId, pool));
    if (fax.is_send_end)
    {
        const bool shown =
            row != nullptr && GetCurFaxId() == CObjFaxInfoDB::ToPoolSeq(localId, pool);
        delete row;
        // The page pane follows the row that takes its place, or empties
        // with the box.
        if (shown)
            Ctl_itemChanged();
        if (m_stateList.empty())
            m_pBoxes->UpdateBoxCounts();
        return;
    }
    if (row == nullptr)
        return;
    QString text;
    if (pool == POOL_MARKET)
        text = QStringLiteral("发%1/总%2").arg(fax.send_num).arg(fax.total_num);
    else if (fax.numbers.size() == 1)
        text = FaxSendStates::NumberStateText(fax.numbers.front().state_code);
    if (fax.fi_state_ind != FAX_TASK_RUNNING)
        text += QStringLiteral("(%1)").arg(FaxSendStates::TaskStateText(fax.fi_state_ind));
    if (!IsConverted(fax))
        text = QStringLiteral("等待转换");
    if (pool == POOL_SEND && fax.rep == 0)
    {
        row->setText(4, text);
        if (!fax.numbers.empty())
            row->setText(5, QString::number(fax.numbers.front().retrytime));
    }
    else if (pool == POOL_SEND)
        row->setText(4, FaxSendStates::RecipientSummary(fax.numbers) +
                            TaskSuffix(fax.fi_state_ind, true));
    else if (pool == POOL_MARKET)
        row->setText(4, text);
    const auto pending = m_pendingOperations.find(CObjFaxInfoDB::ToPoolSeq(localId, pool));
    if (pending == m_pendingOperations.end())
        return;
    if (QDateTime::currentMSecsSinceEpoch() - pending->second.sinceMs > kPendingOperationMs)
    {
        m_pendingOperations.erase(pending);
        return;
    }
    row->setText(4, row->text(4) +
                        QStringLiteral(" (%1)").arg(PendingOperationText(pending->second.opCode)));
}
