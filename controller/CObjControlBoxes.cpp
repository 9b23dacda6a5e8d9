// The box tree, the fax lists and the box counts.

#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "FaxBoxes.h"
#include "FaxImageView.h"
#include "FaxListRows.h"
#include "FaxSendStates.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "MainWindowView.h"
#include "ReceiveControl.h"
#include "SessionControl.h"
#include "XEvents.h"

#include <QTimer>

#include <algorithm>

// ---- the box tree

void CObjControl::Ctl_ClikTreeGroupBoxItem(CURRENT_SEL_GROUPS)
{
    // Checks the conversion states at once, then starts the poll timer at 5000 ms, but only when
    // the session has such a timer.
    m_pReceiving->checkCovState();
    if (m_pSession->CovStateTimer() != nullptr)
        m_pSession->CovStateTimer()->start(5000);
}

// ---- the fax list

void CObjControl::RefreshFaxList()
{
    if (m_pMainWindow == nullptr)
        return;
    FaxListRows* list = m_pMainWindow->FaxList();
    const CURRENT_SEL_GROUPS group = m_pBoxes->GetCurSelGroup();
    // BeginBox and EndBox bracket every row load for the chosen group, whether the box is paged or
    // not.
    list->BeginBox(group);
    // The offer to empty the recycle box is withdrawn first and made again only once the recycle
    // box's rows are loaded.
    emit emptyRecycleOffered(false);
    if (BoxControl::IsPaged(group))
    {
        // A paged box gets its page count from its total fax count and always opens on page 1.
        m_pMainWindow->SetListPageCount(BoxControl::PageCount(m_pBoxes->BoxCount(group)));
        LoadListPage(1);
    }
    else
    {
        m_pMainWindow->SetListPageCount(1);
        m_pBoxes->LoadUnpagedRows();
    }
    // Runs after the rows are loaded, so pending operations can be marked on rows that now exist.
    ShowPendingOperations();
    if (group == GROUP_RECYCLE)
        emit emptyRecycleOffered(true);
    list->EndBox(group);
    // Runs after EndBox, so the image pane and the toolbar follow the first row of the finished
    // list.
    SelectFirstRow();
}

void CObjControl::SelectFirstRow()
{
    m_pMainWindow->FaxList()->SelectFirstRow();
    Ctl_itemChanged();
    Ctl_SelectionChanged();
}

void CObjControl::ListPageChosen(int page)
{
    if (m_pMainWindow == nullptr)
        return;
    LoadListPage(page);
    // The rows shown are new: the image pane and the toolbar follow the first.
    SelectFirstRow();
}

void CObjControl::LoadListPage(int page)
{
    if (m_pMainWindow == nullptr)
        return;
    // Clearing first keeps rows of the previous page from staying beside the new ones.
    m_pMainWindow->FaxList()->Clear();
    m_pBoxes->LoadListPage(page);
}

// ---- the current row

uint CObjControl::GetCurFaxId() const
{
    if (m_pMainWindow == nullptr)
        return 0;
    // 0 stands for no current row; Ctl_itemChanged and DownloadFax both treat 0 as nothing to show
    // or fetch.
    return m_pMainWindow->FaxList()->CurrentFaxId();
}

bool CObjControl::HasFaxRow(uint listId) const
{
    return m_pMainWindow != nullptr && m_pMainWindow->FaxList()->HasRow(listId);
}

void CObjControl::Ctl_itemChanged()
{
    if (m_pMainWindow == nullptr || m_pMainWindow->ImageView() == nullptr)
        return;
    FaxImageView* view = m_pMainWindow->ImageView();
    const uint id = GetCurFaxId();
    bool shown = false;
    QString refusal; // why the view refused the fax's file
    if (id > 0 && m_pBoxes->FaxImageExists(id))
    {
        view->ShowImage(GbkCodec::PathFromGbk(m_pBoxes->GetFaxImagePath(id)));
        // A file that exists may still fail to load; then the view's hint becomes the refusal
        // text.
        shown = view->IsLoaded();
        refusal = shown ? QString() : view->Hint();
    }
    if (shown)
    {
        m_pMainWindow->showPageText();
    }
    else
    {
        // A server's fax not fetched yet: the pane says how to see it,
        // rather than stay an empty grey page.
        const int pool = CObjFaxInfoDB::PoolOfSeq(id);
        // Created faxes are made locally and recycle box faxes are not fetched, so neither gets
        // the download prompt.
        const bool fetchable =
            id > 0 && pool != POOL_CREATE && m_pBoxes->GetCurSelGroup() != GROUP_RECYCLE;
        // The view's own refusal wins over the download prompt; otherwise the pane is left without
        // text.
        view->ClearImage(!refusal.isEmpty() ? refusal
                         : fetchable        ? QStringLiteral("双击下载并查看传真")
                                            : QString());
    }
    m_pMainWindow->EnablePageStrip(shown);
}

void CObjControl::Ctl_SelectionChanged()
{
    if (m_pMainWindow == nullptr)
        return;
    // Forward comes first so that drafts and outbox can skip it with positions + 1 and a count of
    // 3; with a selection in the recycle box the toolbar is left as it was.
    int positions[] = {TOOLBAR_FORWARD, TOOLBAR_PRINT, TOOLBAR_DELETE, TOOLBAR_STAMP};
    const CURRENT_SEL_GROUPS group = m_pBoxes->GetCurSelGroup();
    if (m_pMainWindow->FaxList()->SelectedFaxIds().isEmpty())
        m_pMainWindow->SetToolbarVisible(false, positions, 4);
    else if (group == GROUP_DRAFTS || group == GROUP_OUTBOX)
        m_pMainWindow->SetToolbarVisible(true, positions + 1, 3);
    else if (group != GROUP_RECYCLE)
        m_pMainWindow->SetToolbarVisible(true, positions, 4);
}

void CObjControl::ShowNumberList(uint listId, int column, QPoint pos)
{
    if (m_pMainWindow == nullptr)
        return;
    constexpr int kNumberColumn = 1;
    // Only the number column shows the list of numbers; any other column gives empty text and
    // hides the tip.
    const QString text = column == kNumberColumn ? m_pBoxes->NumberListText(listId) : QString();
    if (text.isEmpty())
        m_pMainWindow->slot_hideFSendTip();
    else
        m_pMainWindow->showFSendTip(text, pos);
}

// ---- a fax shown in its box

bool CObjControl::ShowFaxInBox(uint listId, FaxBoxCatalogue::Box box, uint32_t time)
{
    if (m_pMainWindow == nullptr)
        return false;
    // The window's boxes are named by their catalogue ids.
    m_pBoxes->setGroupsCurrentItem(CURRENT_SEL_GROUPS(box));
    // A fax not on the loaded page is found by turning to the page that holds its time, which
    // needs the database.
    if (!HasFaxRow(listId) && m_hub.GetFaxInfoDB() != nullptr)
        m_pMainWindow->TurnListToPage(m_pBoxes->PageOfTime(box, time));
    // Fails when the row is still missing after the page turn.
    if (!m_pMainWindow->FaxList()->MakeCurrent(listId))
        return false;
    Ctl_itemChanged();
    return true;
}

// ---- the receive list's own progress (no task reports it any more)

void CObjControl::GetRPoolListEvent(XGetRPoolListEvent* event)
{
    // A nonzero remainder only reports progress; only the final event recounts the boxes and
    // reloads the inbox if it is shown.
    if (event->m_nRemain != 0)
    {
        ShowStatusText(
            QStringLiteral("任务[获取电话传真列表]  进度:剩余 %1 份").arg(uint(event->m_nRemain)));
        return;
    }
    ShowStatusText(QStringLiteral("任务[获取电话传真列表]  进度:完成"));
    m_pBoxes->UpdateBoxCounts();
    if (m_pBoxes->GetCurSelGroup() == GROUP_INBOX)
        RefreshFaxList();
}
