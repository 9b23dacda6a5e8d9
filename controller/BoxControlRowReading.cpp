// The rows of the fax lists as records: their cells' texts, read from the
// store a page or a box at a time.

#include "BoxControl.h"
#include "CObjFaxInfoDB.h"
#include "FaxCellTexts.h"
#include "FaxSendStates.h"
#include "FaxTime.h"

#include <algorithm>

using FaxCellTexts::IsConverted;
using FaxCellTexts::SizeText;
using FaxCellTexts::TaskSuffix;
using FaxCellTexts::Text;

namespace
{
// A nonzero time_fix gives the cell 定时; zero leaves it empty, so the cell only marks that a time
// is set and never shows the time itself.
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
    // The star only says that more numbers follow; the count is not shown, so two recipients and
    // twenty look the same in this cell.
    if (fax.numbers.size() > 1)
        text += QLatin1Char('*');
    return text;
}

// Marketing rows are summed from the record's three counters (total_num, send_num, success_num),
// while the other pools' summaries are built from the per-number states in fax.numbers.
QString MarketTotals(const FAX_INFO_LOCAL& fax)
{
    return FaxSendStates::RecipientSummary(int(fax.total_num), int(fax.send_num),
                                           int(fax.success_num));
}

// The state of a fax being sent: its recipients' progress and the task state.
QString SendingStateText(const FAX_INFO_LOCAL& fax)
{
    // Until IsConverted holds there is no recipient progress to report, so the row reads 等待转换 and
    // gets no task suffix.
    if (!IsConverted(fax))
        return QStringLiteral("等待转换");
    // A non-marketing fax with no numbers leaves base empty, and only the task suffix shows.
    QString base;
    if (fax.pool_type == POOL_MARKET)
        base = MarketTotals(fax);
    else if (fax.numbers.size() == 1)
        base = FaxSendStates::NumberStateText(fax.numbers.front().state_code);
    else if (fax.numbers.size() > 1)
        base = FaxSendStates::RecipientSummary(fax.numbers);
    // This row passes true to TaskSuffix; the group rows and the failed box's rows pass false.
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

// Overload resolution on the record type picks the matching CObjFaxInfoDB converter, so one
// template serves all four pools; a record type with no Convert overload does not compile.
template <class Record> FAX_INFO_LOCAL ToLocal(const Record& record)
{
    FAX_INFO_LOCAL fax;
    Convert(&fax, record);
    return fax;
}

// The list id combines the sequence id with the pool through ToPoolSeq. Inbox rows are the
// exception and use the raw fax_seq_id.
uint32_t ListId(const FAX_INFO_LOCAL& fax)
{
    return CObjFaxInfoDB::ToPoolSeq(fax.fax_seq_id, fax.pool_type);
}

QStringList SendingCells(const FAX_INFO_LOCAL& fax)
{
    // The retry count is shown only for a single-number fax; with several numbers the cell stays
    // empty.
    const QString retries =
        fax.numbers.size() == 1 ? QString::number(fax.numbers.front().retrytime) : QString();
    // Eight cells in this order; the state text is the fifth, at index 4.
    return {Text(fax.fax_subject),   RecipientsText(fax),           FaxTime::Text(fax.time_up),
            TimedText(fax.time_fix), SendingStateText(fax),         retries,
            SizeText(fax.fax_size),  QString::number(fax.fax_pages)};
}

// Every number of an ended fax that was not sent failed: "4/6 成功, 2 失败";
// empty when all were sent (or the fax is still being sent).
QString FailedNumbersText(const FAX_INFO_LOCAL& fax)
{
    // Only ended faxes of the send pool are judged. A marketing fax has its own totals, and a fax
    // still being sent gets no failure text.
    if (!fax.is_send_end || fax.pool_type != POOL_SEND)
        return QString();
    const int total = int(fax.numbers.size());
    // Any state other than FAX_NUMBER_SENT counts as failed. Example: six numbers with four sent
    // gives "4/6 成功, 2 失败".
    const int sent = int(std::count_if(fax.numbers.begin(), fax.numbers.end(),
                                       [](const FAX_INFO_NUMBER& n)
                                       { return n.state_code == FAX_NUMBER_SENT; }));
    // An empty numbers list gives 0 == 0, so it also yields empty text.
    if (sent == total)
        return QString();
    return QStringLiteral("%1/%2 成功, %3 失败").arg(sent).arg(total).arg(total - sent);
}

QStringList GroupCells(const FAX_INFO_LOCAL& fax)
{
    const QString suffix = TaskSuffix(fax.fi_state_ind, false);
    const QString failed = FailedNumbersText(fax);
    // Order of choice: marketing totals first, then the failed-numbers text when it is not empty,
    // else the per-number summary; each gets the task suffix built with false.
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
    // RecipientsText needs the local record, so the send record is converted only for that cell;
    // the other cells read the send record directly.
    QStringList cells = {Text(fax.fax_subject), RecipientsText(ToLocal(fax)),
                         FaxTime::Text(fax.time_up), TimedText(fax.time_fix)};
    // Only the failed box passes withExtra, so its rows have one column more than the succeeded
    // box's; the extra cell lands at index 4.
    if (withExtra)
        cells << extra;
    cells << SizeText(fax.fax_size) << QString::number(fax.fax_pages);
    return cells;
}

// A failedColumn of -1 flags no cell; otherwise it holds the index of the cell the caller marks.
FaxListRow MakeRow(const QStringList& cells, uint32_t listId, int failedColumn = -1)
{
    FaxListRow row;
    row.listId = listId;
    row.cells = cells;
    row.failedColumn = failedColumn;
    return row;
}

QList<FaxListRow>& RowsOf(void* user)
{
    // Each loader in this file passes a QList<FaxListRow>* as user, and the cast back is only
    // valid for that.
    return *static_cast<QList<FaxListRow>*>(user);
}

template <class Record> FaxListRow RecycleRow(const Record& record)
{
    const FAX_INFO_LOCAL fax = ToLocal(record);
    // time_fix goes through FaxTime::Text here, not TimedText, so the recycle box's fourth cell
    // shows a time rather than 定时.
    return MakeRow({Text(fax.fax_subject), RecipientsText(fax), FaxTime::Text(fax.time_up),
                    FaxTime::Text(fax.time_fix)},
                   ListId(fax));
}

// ---- one row per database row; the final call (end) adds nothing

void AddRecvFaxRow(FAX_INFO_RECV* fax, int, bool end, void* user)
{
    if (end)
        return;
    // Inbox rows show the caller instead of a subject and recipients, and carry the plain
    // fax_seq_id with no pool folded in.
    RowsOf(user).append(MakeRow({Text(fax->caller), FaxTime::Text(fax->time_up),
                                 SizeText(fax->fax_size), QString::number(fax->fax_pages)},
                                fax->fax_seq_id));
}

void AddCreateFaxRow(FAX_INFO_CREATE* fax, int, bool end, void* user)
{
    if (end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    // Seven cells, the conversion state last; the pool is fixed to POOL_CREATE because these rows
    // come only from LoadCreateBox.
    RowsOf(user).append(MakeRow({Text(fax->fax_subject), RecipientsText(local),
                                 FaxTime::Text(fax->time_up), FaxTime::Text(fax->time_fix),
                                 SizeText(fax->fax_size), QString::number(fax->fax_pages),
                                 FaxSendStates::ConversionStateText(fax->server_cov_state)},
                                CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_CREATE)));
}

void AddSendingFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    // A fax with is_send_end set is skipped even when the sending-box loader hands it over, so
    // only unfinished sends are listed.
    if (end || fax->is_send_end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    RowsOf(user).append(MakeRow(SendingCells(local), ListId(local)));
}

void AddSendingFaxRow(FAX_INFO_MARKET* fax, int, bool end, void* user)
{
    if (end || fax->is_send_end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    RowsOf(user).append(MakeRow(SendingCells(local), ListId(local)));
}

void AddSuccessFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    // Only single-number faxes appear in the succeeded box; faxes with several numbers are listed
    // by AddGroupFaxRow in the mass box.
    if (end || fax->numbers.size() != 1)
        return;
    RowsOf(user).append(MakeRow(SentCells(*fax, QString(), false),
                                CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_SEND)));
}

// One number: the reason it failed; several: how many failed.
void AddFailedFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    if (end || fax->numbers.empty())
        return;
    // Index 4 is the cell SentCells inserts after its four common cells.
    constexpr int kReasonColumn = 4;
    const QString failed = fax->numbers.size() > 1 ? FailedNumbersText(ToLocal(*fax)) : QString();
    // Traced: 2 of 6 numbers unsent gives the failed text plus suffix and flags column 4. A single
    // number under FAX_TASK_ENDED shows the failure reason from its error_code, and any other task
    // state shows that state's text. A group with every number sent has empty failed text and
    // falls to these two cases with numbers.front().
    const QString reason = !failed.isEmpty() ? failed + TaskSuffix(fax->fi_state_ind, false)
                           : fax->fi_state_ind == FAX_TASK_ENDED
                               ? FaxSendStates::FailReasonText(fax->numbers.front().error_code)
                               : FaxSendStates::TaskStateText(fax->fi_state_ind);
    RowsOf(user).append(MakeRow(SentCells(*fax, reason, true),
                                CObjFaxInfoDB::ToPoolSeq(fax->fax_seq_id, POOL_SEND),
                                failed.isEmpty() ? -1 : kReasonColumn));
}

void AddGroupFaxRow(FAX_INFO_SEND* fax, int, bool end, void* user)
{
    // Faxes with more than one number become group rows; single-number sends appear in the
    // succeeded or failed box instead.
    if (end || fax->numbers.size() <= 1)
        return;
    constexpr int kStateColumn = 4;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    RowsOf(user).append(MakeRow(GroupCells(local), ListId(local),
                                FailedNumbersText(local).isEmpty() ? -1 : kStateColumn));
}

// Every marketing fax is listed with no number-count test. Its failedColumn stays -1, since
// FailedNumbersText is empty outside POOL_SEND.
void AddGroupFaxRow(FAX_INFO_MARKET* fax, int, bool end, void* user)
{
    if (end)
        return;
    const FAX_INFO_LOCAL local = ToLocal(*fax);
    RowsOf(user).append(MakeRow(GroupCells(local), ListId(local)));
}

template <class Record> void AddRecycleRows(Record* fax, int, bool end, void* user)
{
    if (!end)
        RowsOf(user).append(RecycleRow(*fax));
}
} // namespace

void BoxControl::LoadListPage(int page)
{
    CObjFaxInfoDB* db = FaxStore();
    // Pages count from 1. Page 0 or below, or a store that is not open, loads nothing and emits
    // nothing.
    if (db == nullptr || page < 1)
        return;
    QList<FaxListRow> rows;
    switch (m_eCurrent)
    {
    case GROUP_INBOX:
        db->LoadInboxPage(page, LIST_PAGE_SIZE, AddRecvFaxRow, &rows);
        break;
    case GROUP_SUCCEEDED:
        db->LoadSendBoxPage(FaxBoxCatalogue::Succeeded, page, LIST_PAGE_SIZE, AddSuccessFaxRow,
                            &rows);
        break;
    case GROUP_FAILED:
        db->LoadSendBoxPage(FaxBoxCatalogue::Failed, page, LIST_PAGE_SIZE, AddFailedFaxRow, &rows);
        break;
    case GROUP_MASS:
        db->LoadSendBoxPage(FaxBoxCatalogue::Mass, page, LIST_PAGE_SIZE, AddGroupFaxRow, &rows);
        break;
    case GROUP_MARKETING:
        db->LoadMarketBoxPage(FaxBoxCatalogue::Marketing, page, LIST_PAGE_SIZE, AddGroupFaxRow,
                              &rows);
        break;
    // An unpaged box that is current still emits an empty rowsLoaded.
    default:
        break;
    }
    // Emitted even when the store gave no rows, so the view's old page is replaced.
    emit rowsLoaded(rows);
}

void BoxControl::LoadUnpagedRows()
{
    CObjFaxInfoDB* db = FaxStore();
    if (db == nullptr)
        return;
    QList<FaxListRow> rows;
    switch (m_eCurrent)
    {
    case GROUP_DRAFTS:
        db->LoadCreateBox(FaxBoxCatalogue::Drafts, AddCreateFaxRow, &rows);
        break;
    case GROUP_OUTBOX:
        db->LoadCreateBox(FaxBoxCatalogue::Outbox, AddCreateFaxRow, &rows);
        break;
    case GROUP_SENDING:
        // The sending box merges two pools into one unpaged list: send-pool rows first, then
        // marketing rows.
        db->LoadSendBox(FaxBoxCatalogue::Sending, AddSendingFaxRow, &rows);
        db->LoadMarketBox(FaxBoxCatalogue::Sending, AddSendingFaxRow, &rows);
        break;
    case GROUP_RECYCLE:
        // All four pools are gathered here. Recycled received faxes get a pool-folded id via
        // ListId, unlike their ids in the inbox.
        db->LoadRecvBox(FaxBoxCatalogue::Recycle, AddRecycleRows<FAX_INFO_RECV>, &rows);
        db->LoadSendBox(FaxBoxCatalogue::Recycle, AddRecycleRows<FAX_INFO_SEND>, &rows);
        db->LoadMarketBox(FaxBoxCatalogue::Recycle, AddRecycleRows<FAX_INFO_MARKET>, &rows);
        db->LoadCreateBox(FaxBoxCatalogue::Recycle, AddRecycleRows<FAX_INFO_CREATE>, &rows);
        break;
    default:
        break;
    }
    emit rowsLoaded(rows);
}
