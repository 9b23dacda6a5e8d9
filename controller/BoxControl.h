#pragma once

#include "BoxCountSlots.h"
#include "ControlTypes.h"
#include "FaxBoxCatalogue.h"
#include "FaxInfoTypes.h"
#include "FaxListRow.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class CObjFaxInfoDB;
class CObjMain;

// The boxes of the fax client: which box is current and how many faxes each
// holds, read from the store. It knows no window: the box tree shows what it
// gives and tells it which box the user chose.
class BoxControl : public QObject
{
    Q_OBJECT

public:
    // Rows a fax-list page holds.
    static constexpr int LIST_PAGE_SIZE = 50;
    // Slots of the box counts, in the store's order (BoxCountSlots).
    static constexpr int BOX_COUNT_SLOTS = BoxCountSlots::kSlots;

    // The counts and rows come from the hub's fax-box store, once it is open.
    explicit BoxControl(CObjMain& hub, QObject* parent = nullptr);

    // ---- the current box
    CURRENT_SEL_GROUPS GetCurSelGroup() const { return m_eCurrent; }
    // Makes a box current; says so only when it changes.
    void setGroupsCurrentItem(CURRENT_SEL_GROUPS groups);
    // The user chose a box in the tree: it is shown anew, also when it was
    // current already.
    void ChooseBox(CURRENT_SEL_GROUPS box);
    void SelectSendingBox() { setGroupsCurrentItem(GROUP_SENDING); }

    // ---- the counts
    void CountBoxFaxes(int counts[BOX_COUNT_SLOTS]) const;
    // Reads the counts again and says they changed.
    void UpdateBoxCounts();
    const int* BoxCounts() const { return m_nBoxCounts; }
    // A box's count as last read; 0 for a box without one.
    int BoxCount(CURRENT_SEL_GROUPS box) const;
    // Whether the marketing box is shown: only to accounts allowed to market.
    static bool MarketingShown();

    // ---- paging
    // Whether a box's list is paged: those that may hold many faxes.
    static bool IsPaged(CURRENT_SEL_GROUPS box);
    // The pages rowCount rows fill.
    static int PageCount(int rowCount);
    // The page of a paged box's list that holds a fax of that time (its
    // time_up): the rows are paged newest first.
    int PageOfTime(FaxBoxCatalogue::Box box, uint32_t time) const;

    // ---- the commands a row of a box offers, in their menu's order
    static QList<FaxRowCommand> RowCommands(CURRENT_SEL_GROUPS box);

    // ---- the rows of the current box's list, given by rowsLoaded
    // A page of a paged box.
    void LoadListPage(int page);
    // All rows of a box that is not paged.
    void LoadUnpagedRows();

    // ---- the faxes of rows
    struct StoredFax
    {
        uint32_t localId = 0;
        FAX_INFO_LOCAL fax;
    };
    // The faxes of these list ids that are still stored; the others are
    // left out.
    std::vector<StoredFax> StoredFaxes(const QList<uint>& listIds) const;

    // The numbers of a group send being sent or in the group-send box, each
    // with its state, for the pop-up over the list; empty for any other fax.
    QString NumberListText(uint listId) const;

    // ---- a fax's image
    std::string GetFaxImagePath(uint listId) const;
    bool FaxImageExists(uint listId) const;

signals:
    void currentBoxChanged(CURRENT_SEL_GROUPS box);
    // The boxes' rows changed (the counts were read again).
    void countsChanged();
    void rowsLoaded(const QList<FaxListRow>& rows);

private:
    // Null before login.
    CObjFaxInfoDB* FaxStore() const;

    CObjMain& m_hub;
    CURRENT_SEL_GROUPS m_eCurrent = GROUP_NONE;
    int m_nBoxCounts[BOX_COUNT_SLOTS] = {};
};
