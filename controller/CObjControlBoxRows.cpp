// The rows of the fax lists: their texts and their updates.

#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgTessary.h"
#include "CobjtOperateFax.h"
#include "FaxSendStates.h"
#include "FaxTime.h"
#include "GbkCodec.h"
#include "StrUtil.h"

#include <algorithm>

#include <QBrush>
#include <QDateTime>
#include <QTreeWidget>

namespace
{
const char* const kRowIcon = ":/png_main/Resources/png_main/main_9.png";
// How long a row says that an operation waits for the server's answer.
constexpr qint64 kPendingOperationMs = 60000;

// Numbers and callers are plain ASCII, which needs no code-page decoder.
QString Text(const std::string& local)
{
    for (const char c : local)
        if ((c & 0x80) != 0)
            return GbkCodec::ToUnicode(local);
    return QString::fromLatin1(local.data(), int(local.size()));
}

QString SizeText(uint32_t bytes)
{
    return QString::number(bytes / 1024);
}

QString TimedText(uint32_t timeFix)
{
    return timeFix != 0 ? QStringLiteral("定时") : QString();
}

// The first recipient, starred when there are more; "营销传真" for none.
QString RecipientsText(const FAX_INFO_LOCAL& fax)
{
    if (fax.numbers.empty())
        return QStringLiteral("营销传真");
    QString text = Text(fax.numbers.front().num);
    if (fax.numbers.size() > 1)
        text += QLatin1Char('*');
    return text;
}

bool IsConverted(const FAX_INFO_LOCAL& fax)
{
    return fax.cov_state == 2 || fax.cov_state == 3;
}

// " (task state)", or nothing when the state is one of those left out.
QString TaskSuffix(uint8_t state, bool showEnded)
{
    if (state == FAX_TASK_RUNNING || (state == FAX_TASK_ENDED && !showEnded))
        return QString();
    return QStringLiteral(" (%1)").arg(FaxSendStates::TaskStateText(state));
}

QString MarketTotals(const FAX_INFO_LOCAL& fax)
{
    return FaxSendStates::RecipientSummary(int(fax.total_num), int(fax.send_num),
                                           int(fax.success_num));
}

// What a row says while the server has not answered a pause, continue or
// stop.
QString PendingOperationText(int opCode)
{
    return opCode == OP_PAUSE      ? QStringLiteral("暂停中...")
           : opCode == OP_CONTINUE ? QStringLiteral("继续中...")
                                   : QStringLiteral("停止中...");
}

// The state of a fax being sent: its recipients' progress and the task state.
QString SendingStateText(const FAX_INFO_LOCAL& fax)
{
    if (!IsConverted(fax))
        return QStringLiteral("等待转换");
    QString base;
    if (fax.pool_type == POOL_MARKET)
        base = MarketTotals(fax);
    else if (fax.numbers.size() == 1)
        base = FaxSendStates::NumberStateText(fax.numbers.front().state_code);
    else if (fax.numbers.size() > 1)
        base = FaxSendStates::RecipientSummary(fax.numbers);
    return base + TaskSuffix(fax.fi_state_ind, true);
}

// Any pool's row as the pool-independent record.
void Convert(FAX_INFO_LOCAL* out, const FAX_INFO_RECV& in)
{
    CObjFaxInfoDB::RecvToLocal(out, in);
}
void Convert(FAX_INFO_LOCAL* out, const FAX_INFO_SEND& in)
{
    CObjFaxInfoDB::SendToLocal(out, in);
}
void Convert(FAX_INFO_LOCAL* out, const FAX_INFO_MARKET& in)
{
    CObjFaxInfoDB::MarketToLocal(out, in);
}
void Convert(FAX_INFO_LOCAL* out, const FAX_INFO_CREATE& in)
{
    CObjFaxInfoDB::CreateToLocal(out, in);
}

template <class Record> FAX_INFO_LOCAL ToLocal(const Record& record)
{
    FAX_INFO_LOCAL fax;
    Convert(&fax, record);
    return fax;
}

QTreeWidgetItem* MakeRow(const QStringList& cells, uint32_t listId)
{
    static const QIcon icon(QString::fromLatin1(kRowIcon));
    auto* row = new QTreeWidgetItem(cells);
    row->setIcon(0, icon);
    row->setData(0, Qt::UserRole, uint(listId));
    return row;
}

uint32_t ListId(const FAX_INFO_LOCAL& fax)
{
    return CObjFaxInfoDB::ToPoolSeq(fax.fax_seq_id, fax.pool_type);
}

QStringList SendingCells(const FAX_INFO_LOCAL& fax)
{
    const QString retries =
        fax.numbers.size() == 1 ? QString::number(fax.numbers.front().retrytime) : QString();
    return {Text(fax.fax_subject),   RecipientsText(fax),           FaxTime::Text(fax.time_up),
            TimedText(fax.time_fix), SendingStateText(fax),         retries,
            SizeText(fax.fax_size),  QString::number(fax.fax_pages)};
}

// Every number of an ended fax that was not sent failed: "4/6 成功, 2 失败";
// empty when all were sent (or the fax is still being sent).
QString FailedNumbersText(const FAX_INFO_LOCAL& fax)
{
    if (!fax.is_send_end || fax.pool_type != POOL_SEND)
        return QString();
    const int total = int(fax.numbers.size());
    const int sent = int(std::count_if(fax.numbers.begin(), fax.numbers.end(),
                                       [](const FAX_INFO_NUMBER& n)
                                       { return n.state_code == FAX_NUMBER_SENT; }));
    if (sent == total)
        return QString();
    return QStringLiteral("%1/%2 成功, %3 失败").arg(sent).arg(total).arg(total - sent);
}

// The failure shown in red in its cell.
void MarkFailed(QTreeWidgetItem* row, int column)
{
    row->setForeground(column, QBrush(Qt::red));
}

QStringList GroupCells(const FAX_INFO_LOCAL& fax)
{
    const QString suffix = TaskSuffix(fax.fi_state_ind, false);
    const QString failed = FailedNumbersText(fax);
    const QString state = fax.pool_type == POOL_MARKET ? MarketTotals(fax) + suffix
                          : !failed.isEmpty()
                              ? failed + suffix
                              : FaxSendStates::RecipientSummary(fax.numbers) + suffix;
    return {Text(fax.fax_subject),
            RecipientsText(fax),
            FaxTime::Text(fax.time_up),
            TimedText(fax.time_fix),
            state,
            SizeText(fax.fax_size),
            QString::number(fax.fax_pages)};
}

// A sent fax's row in the succeeded or failed box, with the cell that goes
// before the size (the failure reason) when there is one.
QStringList SentCells(const FAX_INFO_SEND& fax, const QString& extra, bool withExtra)
{
    QStringList cells = {Text(fax.fax_subject), RecipientsText(ToLocal(fax)),
                         FaxTime::Text(fax.time_up), TimedText(fax.time_fix)};
    if (withExtra)
        cells << extra;
    cells << SizeText(fax.fax_size) << QString::number(fax.fax_pages);
    return cells;
}
} // namespace

QString CObjControl::PadToWidth(const QString& text, int width)
{
    const int bytes = GbkCodec::FromUnicodeBytes(text).size();
    if (bytes >= width)
        return text + QLatin1Char(' ');
    return text + QString(width - bytes, QLatin1Char(' '));
}

// ---- one row per database row; the final call (end) adds nothing

void CObjControl::AddRecvFaxRow(FAX_INFO_RECV* fax, int, bool end, void* user)
{
    if (end)
        return;
    static_cast<CObjControl*>(user)->m_pendingRows.append(
        MakeRow({Text(fax->caller), FaxTime::Text(fax->time_up), SizeText(fax->fax_size),
                 QString::number(fax->fax_pages)},
                fax->fax_seq_id));
}

void CObjControl::AddCreateFaxRow(FAX_INFO_CREATE* fax, int, bool end, void* user)
{
    if (end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    static_cast<CObjControl*>(user)->m_pendingRows.append(MakeRow(
        {Text(fax->fax_subject), RecipientsText(local), FaxTime::Text(fax->time_up),
         FaxTime::Text(fax->time_fix), SizeText(fax->fax_size), QString::number(fax->fax_pages),
         FaxSendStates::ConversionStateText(fax->server_cov_state)},
        CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_CREATE)));
}

void CObjControl::AddSendingFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (end || fax->is_send_end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    static_cast<CObjControl*>(user)->m_pendingRows.append(
        MakeRow(SendingCells(local), ListId(local)));
}

void CObjControl::AddSendingFaxRow(FAX_INFO_MARKET* fax, int, bool end, void* user)
{
    if (end || fax->is_send_end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    static_cast<CObjControl*>(user)->m_pendingRows.append(
        MakeRow(SendingCells(local), ListId(local)));
}

void CObjControl::AddSuccessFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (end || fax->numbers.size() != 1)
        return;
    static_cast<CObjControl*>(user)->m_pendingRows.append(MakeRow(
        SentCells(*fax, QString(), false), CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_SEND)));
}

// One number: the reason it failed; several: how many failed.
void CObjControl::AddFailedFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (end || fax->numbers.empty())
        return;
    constexpr int kReasonColumn = 4;
    const QString failed = fax->numbers.size() > 1 ? FailedNumbersText(ToLocal(*fax)) : QString();
    const QString reason = !failed.isEmpty() ? failed + TaskSuffix(fax->fi_state_ind, false)
                           : fax->fi_state_ind == FAX_TASK_ENDED
                               ? FaxSendStates::FailReasonText(fax->numbers.front().error_code)
                               : FaxSendStates::TaskStateText(fax->fi_state_ind);
    QTreeWidgetItem* row = MakeRow(SentCells(*fax, reason, true),
                                   CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_SEND));
    if (!failed.isEmpty())
        MarkFailed(row, kReasonColumn);
    static_cast<CObjControl*>(user)->m_pendingRows.append(row);
}

void CObjControl::AddGroupFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (end || fax->numbers.size() <= 1)
        return;
    constexpr int kStateColumn = 4;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    QTreeWidgetItem* row = MakeRow(GroupCells(local), ListId(local));
    if (!FailedNumbersText(local).isEmpty())
        MarkFailed(row, kStateColumn);
    static_cast<CObjControl*>(user)->m_pendingRows.append(row);
}

void CObjControl::AddGroupFaxRow(FAX_INFO_MARKET* fax, int, bool end, void* user)
{
    if (end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    static_cast<CObjControl*>(user)->m_pendingRows.append(
        MakeRow(GroupCells(local), ListId(local)));
}

namespace
{
template <class Record> QTreeWidgetItem* RecycleRow(const Record& record)
{
    const FAX_INFO_LOCAL fax = ToLocal(record);
    return MakeRow({Text(fax.fax_subject), RecipientsText(fax), FaxTime::Text(fax.time_up),
                    FaxTime::Text(fax.time_fix)},
                   ListId(fax));
}
} // namespace

void CObjControl::AddRecycleFaxRow(FAX_INFO_RECV* fax, int, bool end, void* user)
{
    if (!end)
        static_cast<CObjControl*>(user)->m_pendingRows.append(RecycleRow(*fax));
}

void CObjControl::AddRecycleFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (!end)
        static_cast<CObjControl*>(user)->m_pendingRows.append(RecycleRow(*fax));
}

void CObjControl::AddRecycleFaxRow(FAX_INFO_MARKET* fax, int, bool end, void* user)
{
    if (!end)
        static_cast<CObjControl*>(user)->m_pendingRows.append(RecycleRow(*fax));
}

void CObjControl::AddRecycleFaxRow(FAX_INFO_CREATE* fax, int, bool end, void* user)
{
    if (!end)
        static_cast<CObjControl*>(user)->m_pendingRows.append(RecycleRow(*fax));
}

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
        const bool shown = row != nullptr && row == m_pMainWindow->ui.tree_FaxList->currentItem();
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
