// The box tree, the fax lists and the box counts.

#include "CObjConfig.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgImgwidget.h"
#include "CdlgTag.h"
#include "CdlgTessary.h"
#include "FaxBoxes.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "PageWidget.h"
#include "SessionControl.h"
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
#include <climits>

namespace
{
// The box words in the captions, by CURRENT_SEL_GROUPS value. The captions
// also carry counts, so a box is recognised by its word alone; "已发送箱"
// is looked for after its sub-boxes.
struct BoxWord
{
    CURRENT_SEL_GROUPS group;
    const char* word;
};
const BoxWord kBoxWords[] = {
    {GROUP_INBOX, "收件箱"},     {GROUP_DRAFTS, "草稿箱"},      {GROUP_OUTBOX, "待发件箱"},
    {GROUP_SENDING, "正在发送"}, {GROUP_SUCCEEDED, "发送成功"}, {GROUP_FAILED, "发送失败"},
    {GROUP_RECYCLE, "回收箱"},   {GROUP_MASS, "群发"},          {GROUP_MARKETING, "营销"},
    {GROUP_SENT, "已发送箱"},
};

QStringList HeaderTexts(const QTreeWidget* list)
{
    QStringList texts;
    const QTreeWidgetItem* header = list->headerItem();
    for (int column = 0; column < list->columnCount(); ++column)
        texts << header->text(column);
    return texts;
}

QTreeWidgetItem* FindBox(QTreeWidgetItem* item, CURRENT_SEL_GROUPS group)
{
    for (const BoxWord& box : kBoxWords)
        if (box.group == group && item->text(0).contains(QString::fromUtf8(box.word)))
            return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FindBox(item->child(i), group))
            return found;
    return nullptr;
}

// Slots of the box counts.
enum BoxCountSlot
{
    COUNT_INBOX = 0,
    COUNT_OUTBOX = 1,
    COUNT_DRAFTS = 2,
    COUNT_RECYCLE = 4,
    COUNT_SENT = 5,
    COUNT_SUCCEEDED = 6,
    COUNT_SENDING = 7,
    COUNT_FAILED = 8,
    COUNT_MASS = 9,
    COUNT_MARKETING = 10,
};

// A box of the list: its columns, and whether it is paged and by which count.
// Columns as "header width|header width|...".
struct BoxColumns
{
    CURRENT_SEL_GROUPS group;
    const char* columns;
    int countSlot; // -1: not paged
};

const char* const kCreatedColumns =
    "主题 220|收件人 120|编辑时间 170|定时发送 120|大小(KB) 80|页数 40|转换 120";

const BoxColumns kBoxColumns[] = {
    {GROUP_INBOX, "发件人 120|接收时间 170|大小(KB) 100|页数 60", COUNT_INBOX},
    {GROUP_DRAFTS, kCreatedColumns, -1},
    {GROUP_OUTBOX, kCreatedColumns, -1},
    {GROUP_SENDING,
     "主题 120|收件人(可单击号码*) 170|上传时间 145|定时发送 80|总数/已发送/成功 200|"
     "重试次数 80|大小(KB) 80|页数 40",
     -1},
    {GROUP_SUCCEEDED, "主题 120|收件人 110|上传时间 150|定时发送 80|大小(KB) 80|页数 60",
     COUNT_SUCCEEDED},
    {GROUP_FAILED, "主题 120|收件人 120|上传时间 150|定时发送 80|失败原因 170|大小(KB) 80|页数 60",
     COUNT_FAILED},
    {GROUP_RECYCLE, "主题 220|收发号码 120|时间 150|定时发送 150", -1},
    {GROUP_MASS,
     "主题 120|收件人(可单击号码*) 170|上传时间 150|定时发送 80|总数/已发送/成功 200|"
     "大小(KB) 80|页数 30",
     COUNT_MASS},
    {GROUP_MARKETING,
     "主题 120|收件人 120|上传时间 150|定时发送 80|总数/已发送/成功 200|大小(KB) 80|页数 30",
     COUNT_MARKETING},
};

const BoxColumns* ColumnsOf(CURRENT_SEL_GROUPS group)
{
    for (const BoxColumns& box : kBoxColumns)
        if (box.group == group)
            return &box;
    return nullptr;
}

// A box's columns, or none. The header is made anew, and the widths set,
// only when the box shows other columns than the list has: a list refreshed
// keeps the widths the user gave its columns.
void ShowColumns(CObjControl& control, QTreeWidget* list, const BoxColumns* box)
{
    QStringList headers;
    QVector<int> widths;
    if (box != nullptr)
        for (const QString& column : QString::fromUtf8(box->columns).split(QLatin1Char('|')))
        {
            const int blank = column.lastIndexOf(QLatin1Char(' '));
            headers << column.left(blank);
            widths << column.mid(blank + 1).toInt();
        }
    if (HeaderTexts(list) == headers)
        return;
    // One new header item: the columns change at once, not one at a time.
    list->setHeaderItem(new QTreeWidgetItem(headers));
    control.SetFaxListColumnWidths(widths.constData(), widths.size());
}

CObjFaxInfoDB* FaxStore()
{
    return GetObjMain()->GetFaxInfoDB();
}

// "%1 (%2)" with the count.
QString Caption(const char* word, int count)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(word)).arg(uint(count));
}

void SetCaption(QTreeWidgetItem* parent, int child, const QString& caption)
{
    if (parent != nullptr && child < parent->childCount())
        parent->child(child)->setText(0, caption);
}
} // namespace

// ---- the box tree

QString CObjControl::GetCurGroupText() const
{
    if (m_pMainWindow == nullptr)
        return QString();
    QTreeWidgetItem* current = m_pMainWindow->ui.tree_GroupBox->currentItem();
    return current != nullptr ? current->text(0) : QString();
}

CURRENT_SEL_GROUPS CObjControl::GetCurSelGroup() const
{
    const QString caption = GetCurGroupText();
    for (const BoxWord& box : kBoxWords)
        if (caption.contains(QString::fromUtf8(box.word)))
            return box.group;
    return GROUP_NONE;
}

void CObjControl::setGroupsCurrentItem(CURRENT_SEL_GROUPS groups)
{
    if (m_pMainWindow == nullptr)
        return;
    QTreeWidget* tree = m_pMainWindow->ui.tree_GroupBox;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* box = FindBox(tree->topLevelItem(i), groups))
        {
            tree->setCurrentItem(box);
            return;
        }
}

void CObjControl::SelectSendingBox()
{
    setGroupsCurrentItem(GROUP_SENDING);
}

void CObjControl::Ctl_ClikTreeGroupBoxItem(CURRENT_SEL_GROUPS)
{
    checkCovState();
    if (m_pSession->CovStateTimer() != nullptr)
        m_pSession->CovStateTimer()->start(5000);
}

// ---- box counts

void CObjControl::CountBoxFaxes(int counts[BOX_COUNT_SLOTS]) const
{
    std::fill(counts, counts + BOX_COUNT_SLOTS, 0);
    CObjFaxInfoDB* db = FaxStore();
    if (db == nullptr)
        return;
    // The store keeps the counts as the rows change: reading them costs the
    // same whatever the boxes hold.
    const std::vector<int> values = db->BoxCounts();
    // The sent box counts what lies below it but the marketing sends, a
    // group send that failed once.
    std::copy(values.begin(), values.end(), counts);
}

void CObjControl::ShowBoxCounts(const int counts[BOX_COUNT_SLOTS])
{
    if (m_pMainWindow == nullptr || m_pMainWindow->ui.tree_GroupBox->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* root = m_pMainWindow->ui.tree_GroupBox->topLevelItem(0);
    SetCaption(root, 0, Caption("收件箱", counts[COUNT_INBOX]));
    SetCaption(root, 1, Caption("草稿箱", counts[COUNT_DRAFTS]));
    SetCaption(root, 2, Caption("待发件箱", counts[COUNT_OUTBOX]));
    SetCaption(root, 3, Caption("已发送箱", counts[COUNT_SENT]));
    QTreeWidgetItem* sent = root->childCount() > 3 ? root->child(3) : nullptr;
    SetCaption(sent, 0, Caption("正在发送", counts[COUNT_SENDING]));
    SetCaption(sent, 1, Caption("发送成功", counts[COUNT_SUCCEEDED]));
    SetCaption(sent, 2, Caption("发送失败", counts[COUNT_FAILED]));
    SetCaption(sent, 3, Caption("群发", counts[COUNT_MASS]));
    if (sent != nullptr && sent->childCount() > 4)
    {
        const bool marketing = GetConfig()->GetInt(CONFIG_MARKETING_RIGHT, 1) == 1;
        // Hiding a row lays the box tree out anew, even when it changes nothing.
        if (sent->child(4)->isHidden() == marketing)
            sent->child(4)->setHidden(!marketing);
        if (marketing)
            SetCaption(sent, 4, Caption("营销", counts[COUNT_MARKETING]));
    }
    SetCaption(root, 4, QStringLiteral("回收箱(%1)").arg(uint(counts[COUNT_RECYCLE])));
}

void CObjControl::UpdateBoxCounts()
{
    CountBoxFaxes(m_nBoxCounts);
    ShowBoxCounts(m_nBoxCounts);
    emit FaxRowsChanged();
}

// ---- the fax list

PageWidget* CObjControl::ListPager() const
{
    return m_pPageWidget;
}

void CObjControl::SetListPageCount(int rowCount)
{
    if (m_pPageWidget != nullptr)
        m_pPageWidget->setPageCount((rowCount + LIST_PAGE_SIZE - 1) / LIST_PAGE_SIZE);
}

void CObjControl::RefreshFaxList()
{
    if (m_pMainWindow == nullptr)
        return;
    QTreeWidget* list = m_pMainWindow->ui.tree_FaxList;
    const CURRENT_SEL_GROUPS group = GetCurSelGroup();
    // The rows are sorted once, when all are in.
    list->setSortingEnabled(false);
    list->clear();
    ShowEmptyRecycleButton(false);
    if (m_pPageWidget != nullptr)
        m_pPageWidget->setPageCount(1);

    const BoxColumns* box = ColumnsOf(group);
    ShowColumns(*this, list, box);
    if (box != nullptr && box->countSlot >= 0)
    {
        SetListPageCount(m_nBoxCounts[box->countSlot]);
        LoadListPage(1);
    }

    LoadUnpagedRows(group);
    ShowPendingOperations();
    if (group == GROUP_RECYCLE)
        ShowEmptyRecycleButton(true);

    if (group == GROUP_INBOX)
        list->header()->setSortIndicator(1, Qt::DescendingOrder);
    else if (group == GROUP_SENDING)
        list->header()->setSortIndicator(2, Qt::AscendingOrder);
    else
        list->header()->setSortIndicator(2, Qt::DescendingOrder);
    list->setSortingEnabled(true);
    SelectFirstRow();
}

void CObjControl::SelectFirstRow()
{
    QTreeWidget* list = m_pMainWindow->ui.tree_FaxList;
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    Ctl_itemChanged();
    Ctl_SelectionChanged();
}

void CObjControl::AddFaxRows()
{
    if (m_pMainWindow != nullptr)
        m_pMainWindow->ui.tree_FaxList->addTopLevelItems(m_pendingRows);
    else
        qDeleteAll(m_pendingRows);
    m_pendingRows.clear();
}

void CObjControl::currentPageChanged(int page)
{
    if (m_pMainWindow == nullptr)
        return;
    LoadListPage(page);
    // The rows shown are new: the image pane and the toolbar follow the first.
    SelectFirstRow();
}

// The boxes that show all their rows: drafts, outbox, sending, recycle box.
void CObjControl::LoadUnpagedRows(CURRENT_SEL_GROUPS group)
{
    CObjFaxInfoDB* db = FaxStore();
    if (db == nullptr)
        return;
    m_pendingRows.clear();
    switch (group)
    {
    case GROUP_DRAFTS:
        db->LoadCreatePoolList(FaxBoxes::Select(FaxBoxes::Drafts, POOL_CREATE), AddCreateFaxRow,
                               this);
        break;
    case GROUP_OUTBOX:
        db->LoadCreatePoolList(FaxBoxes::Select(FaxBoxes::Outbox, POOL_CREATE), AddCreateFaxRow,
                               this);
        break;
    case GROUP_SENDING:
        db->LoadSendPoolList(FaxBoxes::Select(FaxBoxes::Sending, POOL_SEND), AddSendingFaxRow,
                             this);
        db->LoadMarketPoolList(FaxBoxes::Select(FaxBoxes::Sending, POOL_MARKET), AddSendingFaxRow,
                               this);
        break;
    case GROUP_RECYCLE:
        db->LoadRecvPoolList(FaxBoxes::Select(FaxBoxes::Recycle, POOL_RECV), AddRecycleFaxRow,
                             this);
        db->LoadSendPoolList(FaxBoxes::Select(FaxBoxes::Recycle, POOL_SEND), AddRecycleFaxRow,
                             this);
        db->LoadMarketPoolList(FaxBoxes::Select(FaxBoxes::Recycle, POOL_MARKET), AddRecycleFaxRow,
                               this);
        db->LoadCreatePoolList(FaxBoxes::Select(FaxBoxes::Recycle, POOL_CREATE), AddRecycleFaxRow,
                               this);
        break;
    default:
        break;
    }
    AddFaxRows();
}

void CObjControl::LoadListPage(int page)
{
    if (m_pMainWindow == nullptr)
        return;
    m_pMainWindow->ui.tree_FaxList->clear();
    CObjFaxInfoDB* db = FaxStore();
    if (db == nullptr || page < 1)
        return;
    // Newest first, one page of rows at the page's offset.
    const std::string window = " ORDER BY [time_up] DESC LIMIT " + std::to_string(LIST_PAGE_SIZE) +
                               " OFFSET " + std::to_string((page - 1) * LIST_PAGE_SIZE) + ";";
    m_pendingRows.clear();
    switch (GetCurSelGroup())
    {
    case GROUP_INBOX:
        // The columns its rows show, and no others.
        db->LoadRecvPoolList(FaxBoxes::Select(FaxBoxes::Inbox, POOL_RECV,
                                              "fax_seq_id,caller,time_up,fax_size,"
                                              "fax_pages") +
                                 window,
                             AddRecvFaxRow, this);
        break;
    case GROUP_SUCCEEDED:
        db->LoadSendPoolList(FaxBoxes::Select(FaxBoxes::Succeeded, POOL_SEND) + window,
                             AddSuccessFaxRow, this);
        break;
    case GROUP_FAILED:
        db->LoadSendPoolList(FaxBoxes::Select(FaxBoxes::Failed, POOL_SEND) + window,
                             AddFailedFaxRow, this);
        break;
    case GROUP_MASS:
        db->LoadSendPoolList(FaxBoxes::Select(FaxBoxes::Mass, POOL_SEND) + window, AddGroupFaxRow,
                             this);
        break;
    case GROUP_MARKETING:
        db->LoadMarketPoolList(FaxBoxes::Select(FaxBoxes::Marketing, POOL_MARKET) + window,
                               AddGroupFaxRow, this);
        break;
    default:
        break;
    }
    AddFaxRows();
}

// ---- the current row

uint CObjControl::GetCurFaxId() const
{
    if (m_pMainWindow == nullptr)
        return 0;
    QTreeWidgetItem* current = m_pMainWindow->ui.tree_FaxList->currentItem();
    return current != nullptr ? current->data(0, Qt::UserRole).toUInt() : 0;
}

StuFaxRef CObjControl::GetCurFaxRef() const
{
    StuFaxRef ref;
    ref.listId = GetCurFaxId();
    ref.group = GetCurSelGroup();
    return ref;
}

QTreeWidgetItem* CObjControl::FindFaxListItem(uint listId) const
{
    if (m_pMainWindow == nullptr)
        return nullptr;
    QTreeWidget* list = m_pMainWindow->ui.tree_FaxList;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toUInt() == listId)
            return row;
    }
    return nullptr;
}

std::string CObjControl::GetFaxImagePath(uint listId) const
{
    CObjFaxInfoDB* db = FaxStore();
    if (listId == 0 || db == nullptr)
        return std::string();
    const int pool = CObjFaxInfoDB::PoolOfSeq(listId);
    return db->GetFaxFilePath(CObjFaxInfoDB::FromPoolSeq(listId, pool), pool);
}

bool CObjControl::FaxImageExists(uint listId) const
{
    return listId != 0 && FileExists(GetFaxImagePath(listId));
}

void CObjControl::Ctl_itemChanged()
{
    if (m_pMainWindow == nullptr || m_pMainWindow->ImageView() == nullptr)
        return;
    Ui_QT_CdlgTessary& ui = m_pMainWindow->ui;
    CdlgImgwidget* view = m_pMainWindow->ImageView();
    const uint id = GetCurFaxId();
    bool shown = false;
    if (id > 0 && FaxImageExists(id))
    {
        view->ShowImage(GbkCodec::PathFromGbk(GetFaxImagePath(id)));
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
        const bool fetchable = id > 0 && pool != POOL_CREATE && GetCurSelGroup() != GROUP_RECYCLE;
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
    const CURRENT_SEL_GROUPS group = GetCurSelGroup();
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
    const CURRENT_SEL_GROUPS group = GetCurSelGroup();
    const uint listId = item != nullptr ? item->data(0, Qt::UserRole).toUInt() : 0;
    FAX_INFO_SEND fax;
    CObjFaxInfoDB* db = FaxStore();
    if (column != 1 || (group != GROUP_SENDING && group != GROUP_MASS) ||
        CObjFaxInfoDB::PoolOfSeq(listId) != POOL_SEND || db == nullptr ||
        !db->SelectSendPool(CObjFaxInfoDB::FromPoolSeq(listId, POOL_SEND), &fax) || fax.rep != 1)
    {
        m_pMainWindow->slot_hideFSendTip();
        return;
    }
    QString text = QStringLiteral("号码列表%1个 (%2)\r\n")
                       .arg(fax.numbers.size())
                       .arg(GbkCodec::ToUnicode(fax.fax_subject));
    int index = 1;
    for (const FAX_INFO_NUMBER& number : fax.numbers)
    {
        const QString state = number.state_code == FAX_NUMBER_FAILED
                                  ? GetFailReasonText(number.error_code)
                                  : GetSendStateText(number.state_code);
        const QString entry = QStringLiteral("[%1]").arg(index++) + GbkCodec::ToUnicode(number.num);
        text += QStringLiteral("%1%2\r\n").arg(PadToWidth(entry, 22), state);
    }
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
    const CURRENT_SEL_GROUPS group = GetCurSelGroup();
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
    button->setFixedWidth(40);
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
    return RowActions(GetCurSelGroup());
}

void CObjControl::ShowRowMenu(uint listId)
{
    const QList<QAction*> actions = RowMenuActions(listId);
    if (actions.isEmpty())
        return;
    const CURRENT_SEL_GROUPS group = GetCurSelGroup();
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
    if (chosen == nullptr || m_pMainWindow == nullptr || GetCurSelGroup() != group)
        return;
    QTreeWidgetItem* row = FindFaxListItem(listId);
    QAction* action = RowActions(group).value(chosen->data().toInt());
    if (row == nullptr || action == nullptr)
        return;
    // A row among several selected keeps them: the action takes them all.
    if (!row->isSelected())
        m_pMainWindow->ui.tree_FaxList->setCurrentItem(row);
    action->trigger();
}

void CObjControl::ShowEmptyRecycleButton(bool show)
{
    delete m_pBtnEmptyRecycle;
    m_pBtnEmptyRecycle = nullptr;
    if (!show || m_pMainWindow == nullptr || GetCurSelGroup() != GROUP_RECYCLE)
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

namespace
{
CURRENT_SEL_GROUPS GroupOf(FaxBoxes::Box box)
{
    switch (box)
    {
    case FaxBoxes::Inbox:
        return GROUP_INBOX;
    case FaxBoxes::Drafts:
        return GROUP_DRAFTS;
    case FaxBoxes::Outbox:
        return GROUP_OUTBOX;
    case FaxBoxes::Sending:
        return GROUP_SENDING;
    case FaxBoxes::Succeeded:
        return GROUP_SUCCEEDED;
    case FaxBoxes::Failed:
        return GROUP_FAILED;
    case FaxBoxes::Mass:
        return GROUP_MASS;
    case FaxBoxes::Marketing:
        return GROUP_MARKETING;
    case FaxBoxes::Recycle:
        return GROUP_RECYCLE;
    }
    return GROUP_NONE;
}

// The page of a paged box's list that holds a fax of that time: the box's
// rows are paged newest first.
int PageOfTime(CObjFaxInfoDB& db, FaxBoxes::Box box, uint32_t time)
{
    int newer = 0;
    for (const FaxBoxes::Part& part : FaxBoxes::Parts(box))
        newer += db.QueryInt(FaxBoxes::Select(box, part.pool, "count(*)") + " AND time_up>?;",
                             {SqlValue::Int(int(std::min<uint32_t>(time, INT_MAX)))});
    return 1 + newer / CObjControl::LIST_PAGE_SIZE;
}
} // namespace

bool CObjControl::ShowFaxInBox(uint listId, FaxBoxes::Box box, uint32_t time)
{
    if (m_pMainWindow == nullptr)
        return false;
    const CURRENT_SEL_GROUPS group = GroupOf(box);
    if (GetCurSelGroup() != group)
        setGroupsCurrentItem(group);
    QTreeWidgetItem* row = FindFaxListItem(listId);
    CObjFaxInfoDB* db = FaxStore();
    if (row == nullptr && db != nullptr && m_pPageWidget != nullptr)
    {
        m_pPageWidget->goToPage(PageOfTime(*db, box, time), true);
        row = FindFaxListItem(listId);
    }
    if (row == nullptr)
        return false;
    m_pMainWindow->ui.tree_FaxList->setCurrentItem(row);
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
    UpdateBoxCounts();
    if (GetCurSelGroup() == GROUP_INBOX)
        RefreshFaxList();
}
