/*
 * Keeps the box the user has chosen and one cached count per box, and answers questions about
 * boxes and their rows from the hub's fax store. UpdateBoxCounts reads the counts into
 * m_nBoxCounts and BoxCount serves them from there, so they are only as fresh as the last update.
 * A row is named by a list id that packs a pool with a local id. Each lookup splits it with
 * PoolOfSeq and FromPoolSeq before asking the store.
 */
#include "BoxControl.h"

#include "BoxCountSlots.h"
#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "FaxCellTexts.h"
#include "FaxSendStates.h"
#include "FileUtil.h"
#include "GbkCodec.h"

#include <algorithm>
#include <vector>

BoxControl::BoxControl(CObjMain& hub, QObject* parent) : QObject(parent), m_hub(hub) {}

CObjFaxInfoDB* BoxControl::FaxStore() const
{
    return m_hub.GetFaxInfoDB();
}

// Emits only on a change. ChooseBox always emits, so choosing the same box again still reaches
// listeners.
void BoxControl::setGroupsCurrentItem(CURRENT_SEL_GROUPS groups)
{
    if (groups == m_eCurrent)
        return;
    m_eCurrent = groups;
    emit currentBoxChanged(groups);
}

void BoxControl::ChooseBox(CURRENT_SEL_GROUPS box)
{
    m_eCurrent = box;
    emit currentBoxChanged(box);
}

void BoxControl::CountBoxFaxes(int counts[BOX_COUNT_SLOTS]) const
{
    // Every slot is zeroed first. With no store, or fewer values than slots, the remaining slots
    // read 0, and any extra values are dropped.
    std::fill(counts, counts + BOX_COUNT_SLOTS, 0);
    CObjFaxInfoDB* db = FaxStore();
    if (db == nullptr)
        return;
    // The store keeps the counts as the rows change: reading them costs the
    // same whatever the boxes hold.
    const std::vector<int> values = db->BoxCounts();
    // The sent box counts what lies below it but the marketing sends, a
    // group send that failed once.
    std::copy_n(values.begin(), std::min<size_t>(values.size(), BOX_COUNT_SLOTS), counts);
}

void BoxControl::UpdateBoxCounts()
{
    CountBoxFaxes(m_nBoxCounts);
    emit countsChanged();
}

int BoxControl::BoxCount(CURRENT_SEL_GROUPS box) const
{
    // A box without a slot (SlotOf negative) counts as 0.
    const int slot = BoxCountSlots::SlotOf(FaxBoxCatalogue::Box(box));
    return slot >= 0 ? m_nBoxCounts[slot] : 0;
}

bool BoxControl::MarketingShown()
{
    return GetConfig()->GetInt(CONFIG_MARKETING_RIGHT, 1) == 1;
}

bool BoxControl::IsPaged(CURRENT_SEL_GROUPS box)
{
    return box == GROUP_INBOX || box == GROUP_SUCCEEDED || box == GROUP_FAILED ||
           box == GROUP_MASS || box == GROUP_MARKETING;
}

int BoxControl::PageCount(int rowCount)
{
    // Rounds up: 0 rows give 0 pages, 1 to LIST_PAGE_SIZE rows give 1 page, and LIST_PAGE_SIZE + 1
    // rows give 2.
    return (rowCount + LIST_PAGE_SIZE - 1) / LIST_PAGE_SIZE;
}

QList<FaxRowCommand> BoxControl::RowCommands(CURRENT_SEL_GROUPS box)
{
    using C = FaxRowCommand;
    switch (box)
    {
    case GROUP_INBOX:
        return {C::Forward, C::SaveImageAs};
    // A draft is opened by a double click or the toolbar: its rows offer no
    // commands of their own.
    case GROUP_OUTBOX:
        return {C::OpenFax, C::DownloadOrCreate};
    case GROUP_SENDING:
        return {C::PauseSend, C::ContinueSend, C::StopSend, C::Forward, C::SendReport};
    case GROUP_SUCCEEDED:
    case GROUP_FAILED:
    case GROUP_MASS:
        return {C::Forward, C::SendReport};
    case GROUP_MARKETING:
        return {C::Forward};
    case GROUP_RECYCLE:
        return {C::Restore};
    default:
        return {};
    }
}

int BoxControl::PageOfTime(FaxBoxCatalogue::Box box, uint32_t time) const
{
    CObjFaxInfoDB* db = FaxStore();
    if (db == nullptr)
        return 1;
    // The page is one plus the number of newer faxes divided by the page size. For example, with a
    // page size of 50 and 120 newer faxes, it is page 3.
    return 1 + db->CountBoxNewerThan(box, time) / LIST_PAGE_SIZE;
}

std::vector<BoxControl::StoredFax> BoxControl::StoredFaxes(const QList<uint>& listIds) const
{
    std::vector<StoredFax> faxes;
    CObjFaxInfoDB* db = FaxStore();
    if (db == nullptr)
        return faxes;
    for (const uint listId : listIds)
    {
        const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
        StoredFax stored;
        stored.localId = CObjFaxInfoDB::FromPoolSeq(listId, pool);
        // An id whose row the store cannot find is left out, so the result can be shorter than
        // listIds.
        if (db->SelectByType(stored.localId, pool, &stored.fax))
            faxes.push_back(stored);
    }
    return faxes;
}

QString BoxControl::NumberListText(uint listId) const
{
    FAX_INFO_SEND fax;
    CObjFaxInfoDB* db = FaxStore();
    // Only a send-pool row seen in the sending or mass box, whose fax has rep 1, gets the list.
    // Anything else gives an empty text.
    if ((m_eCurrent != GROUP_SENDING && m_eCurrent != GROUP_MASS) ||
        CObjFaxInfoDB::PoolOfSeq(listId) != POOL_SEND || db == nullptr ||
        !db->SelectSendPool(CObjFaxInfoDB::FromPoolSeq(listId, POOL_SEND), &fax) || fax.rep != 1)
        return QString();
    QString text = QStringLiteral("号码列表%1个 (%2)\r\n")
                       .arg(fax.numbers.size())
                       .arg(GbkCodec::ToUnicode(fax.fax_subject));
    int index = 1;
    for (const FAX_INFO_NUMBER& number : fax.numbers)
    {
        const QString state = number.state_code == FAX_NUMBER_FAILED
                                  ? FaxSendStates::FailReasonText(number.error_code)
                                  : FaxSendStates::NumberStateText(number.state_code);
        const QString entry = QStringLiteral("[%1]").arg(index++) + GbkCodec::ToUnicode(number.num);
        // Each entry is padded to width 22 so the states line up in one column.
        text += QStringLiteral("%1%2\r\n").arg(FaxCellTexts::PadToWidth(entry, 22), state);
    }
    return text;
}

std::string BoxControl::GetFaxImagePath(uint listId) const
{
    CObjFaxInfoDB* db = FaxStore();
    // List id 0 stands for no fax.
    if (listId == 0 || db == nullptr)
        return std::string();
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    return db->GetFaxFilePath(CObjFaxInfoDB::FromPoolSeq(listId, pool), pool);
}

bool BoxControl::FaxImageExists(uint listId) const
{
    return listId != 0 && FileExists(GetFaxImagePath(listId));
}
