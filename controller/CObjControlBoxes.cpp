// The box tree, the fax lists and the box counts.

#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgImgwidget.h"
#include "CdlgTag.h"
#include "CdlgTessary.h"
#include "FaxBoxes.h"
#include "FaxListView.h"
#include "FaxSendStates.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "PageWidget.h"
#include "SessionControl.h"
#include "ReceiveControl.h"
#include "XEvents.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace
{
CObjFaxInfoDB* FaxStore()
{
    return GetObjMain()->GetFaxInfoDB();
}
} // namespace

// ---- the box tree

void CObjControl::Ctl_ClikTreeGroupBoxItem(CURRENT_SEL_GROUPS)
{
    m_pReceiving->checkCovState();
    if (m_pSession->CovStateTimer() != nullptr)
        m_pSession->CovStateTimer()->start(5000);
}

// ---- the fax list

PageWidget* CObjControl::ListPager() const
{
    return m_pPageWidget;
}

void CObjControl::SetListPageCount(int rowCount)
{
    if (m_pPageWidget != nullptr)
        m_pPageWidget->setPageCount(BoxControl::PageCount(rowCount));
}

void CObjControl::RefreshFaxList()
{
    if (m_pMainWindow == nullptr)
        return;
    FaxListView* list = m_pMainWindow->FaxList();
    const CURRENT_SEL_GROUPS group = m_pBoxes->GetCurSelGroup();
    list->BeginBox(group);
    ShowEmptyRecycleButton(false);
    if (m_pPageWidget != nullptr)
        m_pPageWidget->setPageCount(1);
    if (BoxControl::IsPaged(group))
    {
        SetListPageCount(m_pBoxes->BoxCount(group));
        LoadListPage(1);
    }
    else
        m_pBoxes->LoadUnpagedRows();
    ShowPendingOperations();
    if (group == GROUP_RECYCLE)
        ShowEmptyRecycleButton(true);
    list->EndBox(group);
    SelectFirstRow();
}

void CObjControl::SelectFirstRow()
{
    m_pMainWindow->FaxList()->SelectFirstRow();
    Ctl_itemChanged();
    Ctl_SelectionChanged();
}

void CObjControl::currentPageChanged(int page)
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
    m_pMainWindow->FaxList()->Clear();
    m_pBoxes->LoadListPage(page);
}

// ---- the current row

uint CObjControl::GetCurFaxId() const
{
    if (m_pMainWindow == nullptr)
        return 0;
    return m_pMainWindow->FaxList()->CurrentFaxId();
}

StuFaxRef CObjControl::GetCurFaxRef() const
{
    StuFaxRef ref;
    ref.listId = GetCurFaxId();
    ref.group = m_pBoxes->GetCurSelGroup();
    return ref;
}

QTreeWidgetItem* CObjControl::FindFaxListItem(uint listId) const
{
    if (m_pMainWindow == nullptr)
        return nullptr;
    return m_pMainWindow->FaxList()->FindRow(listId);
}

void CObjControl::Ctl_itemChanged()
{
    if (m_pMainWindow == nullptr || m_pMainWindow->ImageView() == nullptr)
        return;
    Ui_QT_CdlgTessary& ui = m_pMainWindow->ui;
    CdlgImgwidget* view = m_pMainWindow->ImageView();
    const uint id = GetCurFaxId();
    bool shown = false;
    if (id > 0 && m_pBoxes->FaxImageExists(id))
    {
        view->ShowImage(GbkCodec::PathFromGbk(m_pBoxes->GetFaxImagePath(id)));
        shown = view->IsLoaded();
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
        const bool fetchable =
            id > 0 && pool != POOL_CREATE && m_pBoxes->GetCurSelGroup() != GROUP_RECYCLE;
        view->ClearImage(fetchable ? QStringLiteral("双击下载并查看传真") : QString());
        ui.edt_Page->clear();
    }
    for (QToolButton* button : {ui.btn_BackPage, ui.btn_NextPage, ui.btn_Rotate, ui.btn_RotateLeft,
                                ui.btn_FirstPage, ui.btn_LastPage, ui.btn_ZoomIn, ui.btn_ZoomOut})
        button->setEnabled(shown);
    ui.edt_Page->setEnabled(shown);
}

void CObjControl::Ctl_SelectionChanged()
{
    if (m_pMainWindow == nullptr)
        return;
    QTreeWidget* list = m_pMainWindow->ui.tree_FaxList;
    if (list->selectedItems().isEmpty() && list->currentItem() != nullptr)
    {
        // A click beside the rows must not leave the toolbar without a fax.
        list->setCurrentItem(list->currentItem());
    }
    int positions[] = {TOOLBAR_FORWARD, TOOLBAR_PRINT, TOOLBAR_DELETE, TOOLBAR_STAMP};
    const CURRENT_SEL_GROUPS group = m_pBoxes->GetCurSelGroup();
    if (list->selectedItems().isEmpty())
        m_pMainWindow->SetToolbarVisible(false, positions, 4);
    else if (group == GROUP_DRAFTS || group == GROUP_OUTBOX)
        m_pMainWindow->SetToolbarVisible(true, positions + 1, 3);
    else if (group != GROUP_RECYCLE)
        m_pMainWindow->SetToolbarVisible(true, positions, 4);
}

void CObjControl::ShowNumberList(QTreeWidgetItem* item, int column, QPoint pos)
{
    if (m_pMainWindow == nullptr)
        return;
    constexpr int kNumberColumn = 1;
    const uint listId = item != nullptr ? item->data(0, Qt::UserRole).toUInt() : 0;
    const QString text = column == kNumberColumn ? m_pBoxes->NumberListText(listId) : QString();
    if (text.isEmpty())
        m_pMainWindow->slot_hideFSendTip();
    else
        m_pMainWindow->showFSendTip(text, pos);
}

// ---- the operation button, the context menu, the recycle button

QToolButton* CObjControl::OperateButton() const
{
    return m_pOperateButton;
}

QList<QAction*> CObjControl::RowActions(CURRENT_SEL_GROUPS group) const
{
    if (m_pMainWindow == nullptr)
        return {};
    const Ui_QT_CdlgTessary& ui = m_pMainWindow->ui;
    switch (group)
    {
    case GROUP_INBOX:
        return {ui.CtlTbarChangSend, ui.action_TifSaveAs};
    case GROUP_DRAFTS:
    case GROUP_OUTBOX:
        return {ui.action_OpenFax, ui.action_downOrCreate};
    case GROUP_SENDING:
        return {ui.action_PauseSend, ui.action_ContinueSend, ui.action_StopSend,
                ui.CtlTbarChangSend, ui.action_SendReport};
    case GROUP_SUCCEEDED:
    case GROUP_FAILED:
    case GROUP_MASS:
        return {ui.CtlTbarChangSend, ui.action_SendReport};
    case GROUP_MARKETING:
        return {ui.CtlTbarChangSend};
    case GROUP_RECYCLE:
        return {ui.action_Restore};
    default:
        return {};
    }
}

void CObjControl::ShowOperateButton(QTreeWidgetItem*)
{
    if (m_pMainWindow == nullptr)
        return;
    QTreeWidget* list = m_pMainWindow->ui.tree_FaxList;
    QTreeWidgetItem* current = list->currentItem();
    const CURRENT_SEL_GROUPS group = m_pBoxes->GetCurSelGroup();
    const QList<QAction*> actions = RowActions(group);
    if (current == nullptr || list->topLevelItemCount() == 0 || actions.isEmpty())
    {
        if (m_pOperateButton != nullptr)
            m_pOperateButton->hide();
        return;
    }
    QToolButton* button = MakeOperateButton(list);
    if (m_eOperateGroup != group)
    {
        button->menu()->clear();
        button->menu()->addActions(actions);
        m_eOperateGroup = group;
    }
    // Over the row's last column, at the list's right edge.
    const QRect row = list->visualItemRect(current);
    button->setFixedHeight(row.height());
    button->move(list->width() - 60, row.top());
    button->show();
    button->raise();
}

// One button for every row and every list: made once, moved to the current
// row and given the box's commands. Making a styled button for each row
// shown would cost more than reading the rows.
QToolButton* CObjControl::MakeOperateButton(QTreeWidget* list)
{
    if (m_pOperateButton != nullptr)
        return m_pOperateButton;
    auto* button = new QToolButton(list->viewport());
    button->setObjectName(QStringLiteral("btn_Operate"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setArrowType(Qt::DownArrow);
    button->setText(QStringLiteral("操作"));
    button->setStyleSheet(
        QStringLiteral("QToolButton{background-color: #3F9AE8;color: rgb(255, 255, 255)};"));
    // The text and the menu's arrow whole, at least the width of old.
    button->setFixedWidth(std::max(40, button->sizeHint().width()));
    button->setMenu(new QMenu(button));
    m_pOperateButton = button;
    m_eOperateGroup = GROUP_NONE;
    // The row moves when the list scrolls or sorts: the button follows.
    const auto follow = [this]() { ShowOperateButton(nullptr); };
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, button, follow);
    connect(list->model(), &QAbstractItemModel::layoutChanged, button, follow);
    return button;
}

void CObjControl::Ctl_ShowRightMenu()
{
    ShowRowMenu(GetCurFaxId());
}

QList<QAction*> CObjControl::RowMenuActions(uint listId) const
{
    if (m_pMainWindow == nullptr || listId == 0 || FindFaxListItem(listId) == nullptr)
        return {};
    return RowActions(m_pBoxes->GetCurSelGroup());
}

void CObjControl::ShowRowMenu(uint listId)
{
    const QList<QAction*> actions = RowMenuActions(listId);
    if (actions.isEmpty())
        return;
    const CURRENT_SEL_GROUPS group = m_pBoxes->GetCurSelGroup();
    // The menu holds entries of its own: the window's actions are looked up
    // again after its loop, which may have rebuilt the list or closed the
    // window.
    QMenu menu;
    for (int i = 0; i < actions.size(); ++i)
    {
        QAction* entry = menu.addAction(actions[i]->icon(), actions[i]->text());
        entry->setEnabled(actions[i]->isEnabled());
        entry->setData(i);
    }
    if (menu.isEmpty())
        return;
    const QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == nullptr || m_pMainWindow == nullptr || m_pBoxes->GetCurSelGroup() != group)
        return;
    QTreeWidgetItem* row = FindFaxListItem(listId);
    QAction* action = RowActions(group).value(chosen->data().toInt());
    if (row == nullptr || action == nullptr)
        return;
    // A row among several selected keeps them: the action takes them all.
    if (!row->isSelected())
        m_pMainWindow->FaxList()->MakeCurrent(row);
    action->trigger();
}

void CObjControl::ShowEmptyRecycleButton(bool show)
{
    delete m_pBtnEmptyRecycle;
    m_pBtnEmptyRecycle = nullptr;
    if (!show || m_pMainWindow == nullptr || m_pBoxes->GetCurSelGroup() != GROUP_RECYCLE)
        return;
    QTreeWidget* list = m_pMainWindow->ui.tree_FaxList;
    m_pBtnEmptyRecycle = new QPushButton(list);
    m_pBtnEmptyRecycle->setText(QStringLiteral("清空回收箱"));
    m_pBtnEmptyRecycle->setGeometry((list->width() - 100) / 2, list->height() - 50, 100, 31);
    m_pBtnEmptyRecycle->setStyleSheet(
        QStringLiteral("background-color: rgb(0, 85, 255);color: rgb(255, 255, 255);"));
    m_pBtnEmptyRecycle->show();
    connect(m_pBtnEmptyRecycle, &QPushButton::clicked, this, &CObjControl::Ctl_EmptyRecycleFax);
}

bool CObjControl::ShowFaxInBox(uint listId, FaxBoxCatalogue::Box box, uint32_t time)
{
    if (m_pMainWindow == nullptr)
        return false;
    // The window's boxes are named by their catalogue ids.
    m_pBoxes->setGroupsCurrentItem(CURRENT_SEL_GROUPS(box));
    QTreeWidgetItem* row = FindFaxListItem(listId);
    if (row == nullptr && FaxStore() != nullptr && m_pPageWidget != nullptr)
    {
        m_pPageWidget->goToPage(m_pBoxes->PageOfTime(box, time), true);
        row = FindFaxListItem(listId);
    }
    if (row == nullptr)
        return false;
    m_pMainWindow->FaxList()->MakeCurrent(row);
    Ctl_itemChanged();
    return true;
}

// ---- the tip

void CObjControl::ShowInfoTag(QWidget* anchor, const QString& text, int mode)
{
    if (anchor == nullptr)
        return;
    QRect rect = anchor->geometry();
    rect.moveTopLeft(anchor->mapToGlobal(QPoint(0, 0)));
    CdlgTag* tag = nullptr;
    if (mode == 1)
    {
        tag = *CreateTagWindow(anchor);
        rect = anchor->rect();
    }
    else
        tag = *CreateTagWindow(nullptr);
    tag->SetHideOnDeactivate(true);
    tag->SetBackground(QStringLiteral(":/other/Resources/infoTag.png"), false);
    tag->SetText(text);
    tag->MoveTo(rect, mode);
    tag->show();
}

void CObjControl::DeleteTagWindow()
{
    ::DeleteTagWindow();
}

// ---- the receive list's own progress (no task reports it any more)

void CObjControl::GetRPoolListEvent(XGetRPoolListEvent* event)
{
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
