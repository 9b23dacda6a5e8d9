/*
 * The address book main window. On the left a group tree holds a personal root, a hidden public
 * root and a temporary search root; on the right a contact list is filled page by page through
 * AddressBookControl. The current group item's role decides which actions are enabled and which
 * contacts the list reads. The list keeps a page reader and a total, so scrolling to the end or
 * re-sorting reads more rows. Only one window is live at a time through s_pOpenBook. Imports run
 * one job at a time, with later files queued behind it.
 */
#include "CdlgAddressBook.h"

#include "AddressBookControl.h"
#include "BookGroupTree.h"
#include "CObjControl.h"
#include "CdlgBookGrouping.h"
#include "CdlgImportReport.h"
#include "CdlgPeopleInfo.h"
#include "CentreOnDesktop.h"
#include "ComposeLauncher.h"
#include "ContactImportJob.h"
#include "FaxNumberBounds.h"
#include "FileDialogs.h"
#include "ImportTip.h"
#include "MessageSink.h"
#include "STU_dlgCreateData.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// The window that passed the single-instance check; set in the constructor and cleared only by
// that same window's destructor.
CdlgAddressBook* CdlgAddressBook::s_pOpenBook = nullptr;

namespace
{
// Status messages vanish after 20000 ms, that is 20 seconds.
constexpr int kStatusTimeout = 20000;
// The same limit is enforced by GroupNameAcceptable and used to size the group tree's width.
constexpr int kMaxGroupNameChars = 15;
constexpr int kMaxFaxDigits = FaxNumberBounds::kMaxDigits;
constexpr int kGroupTreeWidth = 180;
constexpr int kGroupRowHeight = 22;
constexpr int kCompanyWidth = 160;
constexpr int kItemPadding = 16;
constexpr int kWindowMargins = 40;
// One of the widest characters a name can hold.
constexpr QChar kWideChar(0x56FD);
// Ctl_ChangeGrouping recognises the search root by this caption, not by pointer.
const char* const kSearchCaption = "搜索联系人";
// Rows read at a time: more than a window shows, few enough to read at once.
constexpr int kPeoplePageRows = 200;

// The next page of the list, in the order of its sorted column.
BookPeoplePage NextPage(const QTreeWidget* list)
{
    using Order = BookPeoplePage::Order;
    // The offset is the number of rows already listed, so each page continues where the list ends:
    // with 200 rows shown, the next page asks for rows 200 to 399.
    BookPeoplePage page;
    page.offset = list->topLevelItemCount();
    page.limit = kPeoplePageRows;
    const Order byColumn[] = {Order::Name, Order::FaxNum, Order::CorpName};
    const int column = list->sortColumn();
    // A sort column outside 0 to 2, such as -1 when nothing is sorted, falls back to name order.
    page.order = column >= 0 && column < 3 ? byColumn[column] : Order::Name;
    page.descending = list->header()->sortIndicatorOrder() == Qt::DescendingOrder;
    return page;
}

// The action is parented to the window, which owns it; the tooltip repeats the text unless a
// caller overrides it afterwards.
QAction* MakeAction(QMainWindow* window, const char* name, const QString& text,
                    const char* icon = nullptr)
{
    auto* action = new QAction(text, window);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(text);
    if (icon != nullptr)
        action->setIcon(
            QIcon(QStringLiteral(":/png_book/Resources/png_book/") + QLatin1String(icon)));
    return action;
}
} // namespace

void Ui_CdlgAddressBook::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("CdlgAddressBook"));
    window->resize(791, 569);
    window->setWindowTitle(QStringLiteral("通讯录"));
    window->setWindowIcon(QIcon(QStringLiteral(":/png_main/Resources/png_main/address.png")));

    CtlAddPeople = MakeAction(window, "CtlAddPeople", QStringLiteral("添加联系人"), "addC.png");
    CtlTbarSeeOrModifyPeople =
        MakeAction(window, "CtlTbarSeeOrModifyPeople", QStringLiteral("编辑"), "book_modC.png");
    CtlTbarDelPeople =
        MakeAction(window, "CtlTbarDelPeople", QStringLiteral("删除联系人"), "book_delC.png");
    CtlTbarAddGroup =
        MakeAction(window, "CtlTbarAddGroup", QStringLiteral("添加组"), "book_addG.png");
    CtlTbarDelGroup =
        MakeAction(window, "CtlTbarDelGroup", QStringLiteral("删除组"), "book_delG.png");
    CtlTbarCreateFax =
        MakeAction(window, "CtlTbarCreateFax", QStringLiteral("新传真"), "book_NewFax.png");
    action_ImportAddress =
        MakeAction(window, "action_ImportAddress", QStringLiteral("导入"), "book_Import.png");
    // The import action alone gets a longer tooltip naming the file kinds it reads.
    action_ImportAddress->setToolTip(QStringLiteral("导入联系人（CSV、Excel表格、vCard名片）"));
    action_ExportGroup =
        MakeAction(window, "action_ExportGroup", QStringLiteral("导出本组联系人..."));
    action_ExportAll = MakeAction(window, "action_ExportAll", QStringLiteral("导出全部联系人..."));
    action_GroupRename = MakeAction(window, "action_GroupRename", QStringLiteral("重命名"));
    action_MoveGpToGroup =
        MakeAction(window, "action_MoveGpToGroup", QStringLiteral("移动到其它组"));
    action_MoveToGroup = MakeAction(window, "action_MoveToGroup", QStringLiteral("移动到其它组"));
    action_CopyToGroup = MakeAction(window, "action_CopyToGroup", QStringLiteral("复制到其它组"));
    action_SeePeople = MakeAction(window, "action_SeePeople", QStringLiteral("查看"));

    toolBar = new QToolBar(QStringLiteral("通讯录"), window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(65, 40));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The order of these buttons matches m_managedActions, except that export-group is a menu
    // entry only.
    toolBar->addActions({CtlAddPeople, CtlTbarSeeOrModifyPeople, CtlTbarDelPeople, CtlTbarAddGroup,
                         CtlTbarDelGroup, CtlTbarCreateFax, action_ImportAddress});
    window->addToolBar(Qt::TopToolBarArea, toolBar);

    auto* menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    window->setMenuBar(menubar);
    QMenu* fileMenu = menubar->addMenu(QStringLiteral("文件(&F)"));
    fileMenu->setObjectName(QStringLiteral("menu_File"));
    // A separate menu action, kept in step with action_ImportAddress by the two connections below.
    auto* importEntry = fileMenu->addAction(QStringLiteral("导入联系人..."));
    importEntry->setObjectName(QStringLiteral("menu_Import"));
    // The menu's entry follows the toolbar's button.
    QObject::connect(action_ImportAddress, &QAction::changed, importEntry,
                     [importEntry, this]()
                     { importEntry->setEnabled(action_ImportAddress->isEnabled()); });
    // Forwarding the trigger means Ctl_ImportPeople runs once, whether it starts from the menu or
    // the toolbar.
    QObject::connect(importEntry, &QAction::triggered, action_ImportAddress, &QAction::trigger);
    fileMenu->addSeparator();
    fileMenu->addAction(action_ExportGroup);
    fileMenu->addAction(action_ExportAll);

    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto* outer = new QVBoxLayout(central);
    auto* searchRow = new QHBoxLayout;
    label = new QLabel(QStringLiteral("搜索联系人"), central);
    label->setObjectName(QStringLiteral("label"));
    edt_Sreach = new QLineEdit(central);
    edt_Sreach->setObjectName(QStringLiteral("edt_Sreach"));
    edt_Sreach->setMinimumWidth(350);
    edt_Sreach->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btn_Sreach = new QPushButton(QStringLiteral("搜索"), central);
    btn_Sreach->setObjectName(QStringLiteral("btn_Sreach"));
    btn_Sreach->setDefault(true);
    btn_Sreach->setAutoDefault(true);
    searchRow->addWidget(label);
    searchRow->addWidget(edt_Sreach);
    searchRow->addWidget(btn_Sreach);
    searchRow->addStretch();
    outer->addLayout(searchRow);

    auto* trees = new QHBoxLayout;
    tree_PeopleGroup = new QTreeWidget(central);
    tree_PeopleGroup->setObjectName(QStringLiteral("tree_PeopleGroup"));
    tree_PeopleGroup->setColumnCount(1);
    tree_PeopleGroup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    tree_PeopleGroup->header()->hide();
    tree_PeopleGroup->setIconSize(QSize(32, 32));
    tree_PeopleGroup->setRootIsDecorated(true);
    // Drags over the trees are off; dropped files reach the window's own dropEvent and become
    // imports.
    tree_PeopleGroup->setDragDropMode(QAbstractItemView::NoDragDrop);

    tree_PeopleList = new QTreeWidget(central);
    tree_PeopleList->setObjectName(QStringLiteral("tree_PeopleList"));
    tree_PeopleList->setColumnCount(3);
    tree_PeopleList->setHeaderLabels(
        {QStringLiteral("姓名"), QStringLiteral("传真"), QStringLiteral("公司")});
    tree_PeopleList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_PeopleList->setAlternatingRowColors(true);
    // Sorting is on; ConnectSignals reacts to a change of the sort indicator by restarting the
    // paged list.
    tree_PeopleList->setSortingEnabled(true);
    tree_PeopleList->header()->setSortIndicatorShown(true);
    tree_PeopleList->sortByColumn(0, Qt::AscendingOrder);
    tree_PeopleList->setIconSize(QSize(16, 20));
    tree_PeopleList->setRootIsDecorated(false);
    tree_PeopleList->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree_PeopleList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trees->addWidget(tree_PeopleGroup);
    trees->addWidget(tree_PeopleList);
    outer->addLayout(trees);
    window->setCentralWidget(central);

    statusbar = new QStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);
}

// The UI is built and sized before the single-instance check, so a duplicate window is fully
// formed before it is closed.
CdlgAddressBook::CdlgAddressBook(AddressBookControl& book, QWidget* parent)
    : QMainWindow(parent), m_book(book)
{
    // A top-level window of its own even with the main window as parent.
    setWindowFlags(Qt::Window);
    ui.setupUi(this);
    // The window deletes itself when it closes; the destructor then frees s_pOpenBook.
    setAttribute(Qt::WA_DeleteOnClose);
    // The filter swallows context-menu events on the toolbar; see eventFilter.
    ui.toolBar->installEventFilter(this);
    // The 22 px row height matches kGroupRowHeight, which FitToLongestTexts assumes when it caps
    // the icon width.
    ui.tree_PeopleGroup->setStyleSheet(QStringLiteral("QTreeWidget::item{height:22px}"));
    ui.tree_PeopleList->setColumnWidth(0, 260);
    // This must run after setupUi and after column 0 is set to 260, because it reads fonts, icon
    // sizes and that column width.
    FitToLongestTexts();
    CentreOnDesktop(this);

    if (s_pOpenBook != nullptr)
    {
        // A second window is marked with the NoFirst property and closed before it connects any
        // signal or takes s_pOpenBook.
        setProperty("NoFirst", true);
        close();
        return;
    }
    s_pOpenBook = this;
    ConnectSignals();
    // The search text is limited to 40 characters of any kind.
    ui.edt_Sreach->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^.{0,40}$")), ui.edt_Sreach));
    // EnableActions positions are 1-based indexes into this list: 1 add contact, 2 edit, 3 delete
    // contact, 4 add group, 5 delete group, 6 new fax, 7 import, 8 export group.
    m_managedActions = {ui.CtlAddPeople,         ui.CtlTbarSeeOrModifyPeople, ui.CtlTbarDelPeople,
                        ui.CtlTbarAddGroup,      ui.CtlTbarDelGroup,          ui.CtlTbarCreateFax,
                        ui.action_ImportAddress, ui.action_ExportGroup};
    // Everything starts disabled; choosing a group or selecting rows enables the fitting actions
    // later.
    EnableActions(false, {1, 2, 3, 4, 5, 6, 7, 8});
    setAcceptDrops(true);
    CreateRoots();
}

// A subgroup's name of the longest length allowed shows whole beside its
// icon, and so does a fax number of 16 digits; the window widens for them
// when it has to.
void CdlgAddressBook::FitToLongestTexts()
{
    QTreeWidget* groups = ui.tree_PeopleGroup;
    const QFontMetrics groupFont(groups->font());
    // The book's root, a group and a subgroup are each indented once; the
    // icon is drawn no taller than the row.
    const int iconWidth = std::min(groups->iconSize().width(), kGroupRowHeight);
    // For example, with an indentation of 20 and a 32 px icon, which is capped at 22, the fixed
    // part is 3*20+22 = 82 px; the text, frames, padding and scroll bar width are added to that.
    const int groupsWidth = 3 * groups->indentation() + iconWidth +
                            groupFont.horizontalAdvance(QString(kMaxGroupNameChars, kWideChar)) +
                            2 * groups->frameWidth() + kItemPadding +
                            groups->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The group tree is never narrower than 180 px, even with a small font.
    groups->setFixedWidth(std::max(kGroupTreeWidth, groupsWidth));

    QTreeWidget* people = ui.tree_PeopleList;
    const QFontMetrics peopleFont(people->font());
    // The fax column is as wide as kMaxFaxDigits zeros plus 16 px of padding.
    const int faxWidth =
        peopleFont.horizontalAdvance(QString(kMaxFaxDigits, QLatin1Char('0'))) + kItemPadding;
    people->setColumnWidth(1, faxWidth);

    // Group tree, the 260 px name column, the fax column, 160 px for company and 40 px of margins.
    const int wanted =
        groups->width() + people->columnWidth(0) + faxWidth + kCompanyWidth + kWindowMargins;
    // The window only widens: if the wanted width is below the current 791 px, the width stays as
    // it is.
    resize(std::max(width(), wanted), height());
}

CdlgAddressBook::~CdlgAddressBook()
{
    // A duplicate window closing must not clear the slot held by the first one.
    if (s_pOpenBook == this)
        s_pOpenBook = nullptr;
    // An import under way is stopped (its transaction rolled back) before
    // the window it reports to goes.
    m_pendingImports.clear();
    m_pImport.reset();
}

void CdlgAddressBook::ConnectSignals()
{
    connect(ui.btn_Sreach, &QPushButton::clicked, this, &CdlgAddressBook::Ctl_Search);
    connect(ui.edt_Sreach, &QLineEdit::returnPressed, this, &CdlgAddressBook::Ctl_Search);
    // Each action is paired with its slot so a single loop can connect all thirteen.
    const std::pair<QAction*, void (CdlgAddressBook::*)()> actions[] = {
        {ui.CtlAddPeople, &CdlgAddressBook::Ctl_AddPeople},
        {ui.CtlTbarSeeOrModifyPeople, &CdlgAddressBook::Ctl_SeeOrModifyPeople},
        {ui.CtlTbarDelPeople, &CdlgAddressBook::Ctl_DelPeople},
        {ui.CtlTbarAddGroup, &CdlgAddressBook::Ctl_AddGroup},
        {ui.CtlTbarDelGroup, &CdlgAddressBook::Ctl_DelGroup},
        {ui.CtlTbarCreateFax, &CdlgAddressBook::Ctl_CreateFax},
        {ui.action_ImportAddress, &CdlgAddressBook::Ctl_ImportPeople},
        {ui.action_ExportGroup, &CdlgAddressBook::Ctl_ExportGroup},
        {ui.action_ExportAll, &CdlgAddressBook::Ctl_ExportAll},
        {ui.action_MoveToGroup, &CdlgAddressBook::Ctl_MoveToGroup},
        {ui.action_CopyToGroup, &CdlgAddressBook::Ctl_CopyToGroup},
        {ui.action_GroupRename, &CdlgAddressBook::act_GroupRename},
        {ui.action_MoveGpToGroup, &CdlgAddressBook::act_MoveGpToGroup}};
    for (const auto& [action, slot] : actions)
        connect(action, &QAction::triggered, this, slot);
    connect(ui.tree_PeopleGroup, &QTreeWidget::currentItemChanged, this,
            &CdlgAddressBook::Ctl_ChangeGrouping);
    // itemPressed rather than a context-menu signal: the slot checks for the right mouse button
    // itself.
    connect(ui.tree_PeopleGroup, &QTreeWidget::itemPressed, this,
            &CdlgAddressBook::Ctl_GroupItemClicked);
    connect(ui.tree_PeopleList, &QTreeWidget::itemDoubleClicked, this,
            &CdlgAddressBook::Ctl_itemDoubleClicked);
    connect(ui.tree_PeopleList, &QTreeWidget::itemPressed, this,
            &CdlgAddressBook::Ctl_ListItemClicked);
    connect(ui.tree_PeopleList, &QTreeWidget::itemSelectionChanged, this,
            &CdlgAddressBook::Ctl_SelectionChanged);
    // The status bar's colour follows whether a message is showing; see act_StatebarChange.
    connect(ui.statusbar, &QStatusBar::messageChanged, this, &CdlgAddressBook::act_StatebarChange);
    QScrollBar* scroll = ui.tree_PeopleList->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value)
            {
                // Reaching the bottom of the scroll range reads the next page; FetchMorePeople
                // does nothing once every row is listed.
                if (value >= scroll->maximum())
                    FetchMorePeople();
            });
    // The rows not yet read may come before those shown in the new order.
    connect(ui.tree_PeopleList->header(), &QHeaderView::sortIndicatorChanged, this,
            &CdlgAddressBook::RestartPeopleList);
}

// Both roots are top-level items that are never deleted; the public root stays hidden but is still
// filled with its groups.
void CdlgAddressBook::CreateRoots()
{
    m_pPersonalRoot =
        MakeBookItem(QStringLiteral("个人通讯录"), "book_Node.png", BOOK_ROLE_PERSONAL_ROOT);
    m_pPublicRoot =
        MakeBookItem(QStringLiteral("公共通讯录"), "book_Node.png", BOOK_ROLE_PUBLIC_ROOT);
    ui.tree_PeopleGroup->addTopLevelItem(m_pPersonalRoot);
    ui.tree_PeopleGroup->addTopLevelItem(m_pPublicRoot);
    m_pPublicRoot->setHidden(true);
    RebuildGroupTree();
}

int CdlgAddressBook::GetCurGroupID() const
{
    QTreeWidgetItem* item = ui.tree_PeopleGroup->currentItem();
    // The result is -1 with no current item; otherwise it is the role: 1 personal root, 2 public
    // root, 5 search root, or a group id.
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
}

int CdlgAddressBook::GetCurBookType() const
{
    // AddressBookControl works out which book a group belongs to, and is also asked when the id is
    // -1.
    return m_book.BookOf(GetCurGroupID());
}

int CdlgAddressBook::GetCurPeopleID() const
{
    QTreeWidgetItem* item = ui.tree_PeopleList->currentItem();
    // The result is -1 when no contact row is current.
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
}

QString CdlgAddressBook::GetCurGroupName() const
{
    QTreeWidgetItem* item = ui.tree_PeopleGroup->currentItem();
    return item != nullptr ? item->text(0) : QString();
}

void CdlgAddressBook::EnableActions(bool enable, std::initializer_list<int> positions)
{
    // The list is copied into a vector because SetUserCtlViewToolbar_ takes a raw array and a
    // count.
    std::vector<int> list(positions);
    SetUserCtlViewToolbar_(enable, list.data(), uint(list.size()));
}

void CdlgAddressBook::SetUserCtlViewToolbar_(bool isEnble, int ButtonPos[], uint arrSize)
{
    for (uint i = 0; i < arrSize; ++i)
    {
        const int pos = ButtonPos[i];
        // A position beyond the list stops the loop, so later entries are ignored; 0 and negative
        // positions are skipped. Example: {2, 9, 3} enables only action 2.
        if (pos > m_managedActions.size())
            break;
        if (pos >= 1)
            m_managedActions[pos - 1]->setEnabled(isEnble);
    }
}

void CdlgAddressBook::RebuildGroupTree()
{
    // Only the children are deleted, so m_pPersonalRoot and m_pPublicRoot stay valid across
    // rebuilds.
    for (QTreeWidgetItem* root : {m_pPersonalRoot, m_pPublicRoot})
        qDeleteAll(root->takeChildren());
    ShowGroupView(m_pPersonalRoot, BOOK_ROLE_PERSONAL_ROOT);
    ShowGroupView(m_pPublicRoot, BOOK_ROLE_PUBLIC_ROOT);
    // Every level is expanded so subgroups are visible straight away.
    ui.tree_PeopleGroup->expandAll();
}

void CdlgAddressBook::ShowGroupView(QTreeWidgetItem* ptreeParentGp, int GroupID)
{
    FillGroupTree(ptreeParentGp, m_book.GroupsBelow(GroupID));
}

void CdlgAddressBook::EnableForCurrentGroup()
{
    const int role = GetCurGroupID();
    const int bookType = GetCurBookType();
    // A personal group enables add contact, add group, delete group, import and export group. The
    // personal root allows only add group. Public groups and the search root disable all five.
    // Positions 2, 3 and 6 follow the selection instead.
    if (bookType == BOOK_PERSONAL)
        EnableActions(true, {1, 4, 5, 7, 8});
    else if (role == BOOK_ROLE_PERSONAL_ROOT)
    {
        EnableActions(true, {4});
        EnableActions(false, {1, 5, 7, 8});
    }
    else
        EnableActions(false, {1, 4, 5, 7, 8});
}

void CdlgAddressBook::Ctl_ChangeGrouping(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    const QString searchCaption = QString::fromUtf8(kSearchCaption);
    // Selecting the search root is ignored here, because Ctl_Search fills the list itself after
    // setCurrentItem.
    if (current != nullptr && current->text(0) == searchCaption)
        return;
    // Leaving the search root deletes it; the next search creates a new one.
    if (previous != nullptr && previous == m_pSearchRoot)
        RemoveSearchRoot();
    EnableForCurrentGroup();
    ClearPeopleList();
    const int role = GetCurGroupID();
    // Roots list no contacts and blank the status bar. Roles 1 and 2 are tested before the general
    // role > 0 case, and -1 (no item) leaves the list empty.
    if (role == BOOK_ROLE_PERSONAL_ROOT || role == BOOK_ROLE_PUBLIC_ROOT)
        ui.statusbar->showMessage(QString());
    else if (role > 0)
        LoadGroupPeople();
}

// Reloads the current group's list from the first page; edits, moves and imports call it to
// refresh.
void CdlgAddressBook::LoadGroupPeople()
{
    ClearPeopleList();
    const int role = GetCurGroupID();
    if (role == BOOK_ROLE_SEARCH_ROOT)
    {
        // Under the search root, the search is run again with the edit box's current text.
        Ctl_Search();
        return;
    }
    if (!m_book.IsOpen())
        return;
    // The reader captures the role by value, so later pages come from the same group.
    ShowPeopleOf([this, role](const BookPeoplePage& page)
                 { return m_book.GroupPeople(role, page); },
                 m_book.CountGroupPeople(role));
}

void CdlgAddressBook::ShowPeopleOf(PeoplePageReader readPage, int total)
{
    // Clearing first drops any previous reader and total before the new ones are stored.
    ClearPeopleList();
    m_readPeoplePage = std::move(readPage);
    m_peopleTotal = total;
    FetchMorePeople();
    ShowCount();
}

void CdlgAddressBook::FetchMorePeople()
{
    // With a total of 450, pages are read at offsets 0, 200 and 400, and then no more.
    if (!m_readPeoplePage || ui.tree_PeopleList->topLevelItemCount() >= m_peopleTotal)
        return;
    // A wait cursor covers the read of a page; it is restored once the rows are added.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const BOOK_PEOPLE_INFO& people : m_readPeoplePage(NextPage(ui.tree_PeopleList)))
        AddPeopleRow(people);
    QApplication::restoreOverrideCursor();
    ShowCount();
}

void CdlgAddressBook::RestartPeopleList()
{
    // Unlike ClearPeopleList, this keeps the reader and total and reads again from offset 0 in the
    // new order.
    if (ui.tree_PeopleList->topLevelItemCount() >= m_peopleTotal)
        return; // all rows are read: the list sorts them itself
    ui.tree_PeopleList->clear();
    FetchMorePeople();
}

void CdlgAddressBook::ClearPeopleList()
{
    ui.tree_PeopleList->clear();
    // Without a reader, FetchMorePeople does nothing until ShowPeopleOf sets a new one.
    m_readPeoplePage = nullptr;
    m_peopleTotal = 0;
}

void CdlgAddressBook::AddPeopleRow(const BOOK_PEOPLE_INFO& people)
{
    // Rows in this window always include the company column.
    ui.tree_PeopleList->addTopLevelItem(MakeContactRow(people, true));
}

void CdlgAddressBook::ShowCount()
{
    // The count is the total reported by the book, not the number of rows read so far.
    ui.statusbar->showMessage(QStringLiteral("号码数量:%1个").arg(m_peopleTotal), kStatusTimeout);
}

void CdlgAddressBook::ShowSearchRoot()
{
    // The search root is created once and kept until the user leaves it; group actions are
    // disabled while it exists.
    if (m_pSearchRoot == nullptr)
    {
        EnableActions(false, {1, 4, 5, 7, 8});
        m_pSearchRoot = MakeBookItem(QString::fromUtf8(kSearchCaption), "book_search.png",
                                     BOOK_ROLE_SEARCH_ROOT);
        QFont font = m_pSearchRoot->font(0);
        font.setPointSize(9);
        // On Qt 5's weight scale, 63 is QFont::DemiBold.
        font.setWeight(63);
        m_pSearchRoot->setFont(0, font);
        ui.tree_PeopleGroup->addTopLevelItem(m_pSearchRoot);
    }
    // Making it current fires Ctl_ChangeGrouping, which returns early on the search caption.
    ui.tree_PeopleGroup->setCurrentItem(m_pSearchRoot);
    ClearPeopleList();
}

void CdlgAddressBook::RemoveSearchRoot()
{
    // Deleting the item also takes it out of the tree; the pointer is reset so the next search
    // builds a fresh root.
    delete m_pSearchRoot;
    m_pSearchRoot = nullptr;
}

void CdlgAddressBook::Ctl_Search()
{
    // The text is read before ShowSearchRoot and captured by value, so later pages continue the
    // same search even if the box changes.
    const QString text = ui.edt_Sreach->text();
    ShowSearchRoot();
    ui.statusbar->clearMessage();
    if (!m_book.IsOpen())
        return;
    ShowPeopleOf([this, text](const BookPeoplePage& page)
                 { return m_book.PeopleContaining(text, page); },
                 m_book.CountPeopleContaining(text));
}

// The name is passed in and out: its old value is shown to start with, and it is left unchanged on
// cancel, which returns false.
bool CdlgAddressBook::AskGroupName(const QString& title, const QString& label, QString* name)
{
    QInputDialog dialog(this);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(*name);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *name = dialog.textValue();
    return true;
}

bool CdlgAddressBook::GroupNameAcceptable(const QString& name)
{
    if (name.isEmpty())
    {
        ui.statusbar->showMessage(QStringLiteral("组名不能为空"), kStatusTimeout);
        return false;
    }
    // length() counts UTF-16 units, so 15 is the limit in QChars.
    if (name.length() > kMaxGroupNameChars)
    {
        ui.statusbar->showMessage(QStringLiteral("组名超出最大允许的长度(15个字符)"),
                                  kStatusTimeout);
        return false;
    }
    return true;
}

void CdlgAddressBook::Ctl_AddGroup()
{
    if (!m_book.IsOpen())
        return;
    QTreeWidgetItem* parent = ui.tree_PeopleGroup->currentItem();
    int father = -1;
    // With no current item, the new group goes under the personal root.
    if (parent != nullptr)
        father = parent->data(0, Qt::UserRole).toInt();
    else
        parent = m_pPersonalRoot;
    // MayHoldSubgroups is asked with -1 when nothing is selected; that -1 becomes the personal
    // root's role only after the checks.
    if (!m_book.MayHoldSubgroups(father))
    {
        MessageSink::Instance().Information(
            this, QStringLiteral("提示"), QStringLiteral("无法在子分组下再建立分组,请选择其它组"));
        return;
    }
    QString name;
    if (!AskGroupName(QStringLiteral("新建联系人组"), QStringLiteral("请输入新建组的名称:"), &name))
        return;
    if (!GroupNameAcceptable(name))
        return;
    if (father == -1)
        father = BOOK_ROLE_PERSONAL_ROOT;
    const int id = m_book.AddGroup(father, name);
    // An id of 0 or less is reported as a name that already exists.
    if (id > 0)
        parent->addChild(MakeBookItem(name, "book_Key.png", id));
    else
        MessageSink::Instance().Information(this, QStringLiteral("提示"),
                                            QStringLiteral("此组名已经存在,请使用其它名称."));
}

void CdlgAddressBook::act_GroupRename()
{
    QTreeWidgetItem* item = ui.tree_PeopleGroup->currentItem();
    if (item == nullptr || !m_book.IsOpen())
        return;
    const int groupID = item->data(0, Qt::UserRole).toInt();
    const QString oldName = item->text(0);
    QString name = oldName;
    // A failed rename asks again with the last typed name filled in. An unchanged name or a
    // rejected one (which gets a status message) ends silently, and so does cancel.
    while (AskGroupName(QStringLiteral("分组重命名"), QStringLiteral("请输入新的组名称:"), &name))
    {
        if (name == oldName || !GroupNameAcceptable(name))
            return;
        if (m_book.RenameGroup(groupID, name))
        {
            item->setText(0, name);
            return;
        }
    }
}

void CdlgAddressBook::Ctl_DelGroup()
{
    if (ui.tree_PeopleGroup->currentItem() == nullptr || !m_book.IsOpen())
        return;
    // The confirm box comes before the personal-book check, so a public group is only refused
    // after the user agrees.
    if (!MessageSink::Instance().Confirm(
            nullptr, QMessageBox::Warning, QStringLiteral("请注意!"),
            QStringLiteral("选中组及该组的所有联系人都将删除且不可恢复!确定要删除吗?"),
            QStringLiteral("删除"), QStringLiteral("取消")) ||
        GetCurBookType() != BOOK_PERSONAL)
        return;
    // The box ran events: the group is looked up again, never held across it.
    QTreeWidgetItem* item = ui.tree_PeopleGroup->currentItem();
    // Deleting the item also removes its child items from the tree.
    if (item != nullptr && m_book.DeleteGroup(GetCurGroupID()))
        delete item;
}

int CdlgAddressBook::PickGroup()
{
    CdlgBookGrouping picker(nullptr);
    picker.SetGroupTree(MakePersonalGroupTree(m_book));
    // The picker's exec result is used as the chosen group id; callers treat 0 as no choice.
    return picker.exec();
}

void CdlgAddressBook::act_MoveGpToGroup()
{
    if (!m_book.IsOpen())
        return;
    const int current = GetCurGroupID();
    // A group with subgroups is refused before any picker is shown.
    if (m_book.HasSubgroups(current))
    {
        MessageSink::Instance().Information(this, QStringLiteral("提示"),
                                            QStringLiteral("该组下有子分组,不能移动."));
        return;
    }
    for (;;)
    {
        const int target = PickGroup();
        // Cancel, no current group, or picking the group itself ends the loop.
        if (target == 0 || current == -1 || target == current)
            return;
        switch (m_book.MoveGroup(current, target))
        {
        case AddressBookControl::GroupMove::TargetTooDeep:
            MessageSink::Instance().Information(
                this, QStringLiteral("提示"),
                QStringLiteral("无法在子分组下再建立分组,请选择其它组."));
            return;
        case AddressBookControl::GroupMove::NameTaken:
            MessageSink::Instance().Information(this, QStringLiteral("提示"),
                                                QStringLiteral("选中组下有同名的分组."));
            return;
        case AddressBookControl::GroupMove::Moved:
            // The whole tree is rebuilt because the moved group changes its parent.
            RebuildGroupTree();
            LoadGroupPeople();
            return;
        case AddressBookControl::GroupMove::Failed:
            break; // picked again
        }
    }
}

void CdlgAddressBook::Ctl_AddPeople()
{
    // Contacts are added only inside the personal book.
    if (!m_book.IsOpen() || GetCurBookType() != BOOK_PERSONAL)
        return;
    CdlgPeopleInfo editor(nullptr);
    // A result of 1 means the editor was accepted.
    if (editor.exec() != 1)
        return;
    BOOK_PEOPLE_INFO people;
    editor.GetPeople(&people);
    if (m_book.AddPeople(people, GetCurGroupID()))
        LoadGroupPeople();
    else
        MessageSink::Instance().Information(this, QStringLiteral("无法添加"),
                                            QStringLiteral("您所添加的联系人号码已经存在"));
}

std::optional<BOOK_PEOPLE_INFO> CdlgAddressBook::CurrentPeople() const
{
    // People is asked with -1 when no row is current.
    return m_book.People(GetCurPeopleID());
}

void CdlgAddressBook::Ctl_SeeOrModifyPeople()
{
    std::optional<BOOK_PEOPLE_INFO> people = CurrentPeople();
    if (!people)
        return;
    CdlgPeopleInfo editor(nullptr, &*people);
    // Public contacts open read-only, so exec still returns but nothing meant to change.
    if (people->BookType == BOOK_PUBLIC)
        editor.SetReadOnly();
    if (editor.exec() != 1)
        return;
    const int bookType = GetCurBookType();
    editor.GetPeople(&*people);
    if (!m_book.UpdatePeople(*people))
        MessageSink::Instance().Information(this, QStringLiteral("无法修改"),
                                            QStringLiteral("您所修改的联系人号码已经存在"));
    // Personal groups reload their list; any other book type, including the search root, runs the
    // search again.
    if (bookType == BOOK_PERSONAL)
        LoadGroupPeople();
    else
        Ctl_Search();
}

void CdlgAddressBook::Ctl_itemDoubleClicked(QTreeWidgetItem*, int)
{
    std::optional<BOOK_PEOPLE_INFO> people = CurrentPeople();
    if (!people)
        return;
    CdlgPeopleInfo viewer(nullptr, &*people);
    // A double-click only shows the contact; editing goes through the edit action.
    viewer.SetReadOnly();
    viewer.exec();
}

void CdlgAddressBook::Ctl_DelPeople()
{
    if (!m_book.IsOpen())
        return;
    // This count is used only for the confirm message.
    const int selected = ui.tree_PeopleList->selectedItems().size();
    if (selected == 0)
        return;
    // Deleted contacts cannot be had back: the user says so first.
    if (!MessageSink::Instance().Confirm(
            this, QMessageBox::Question, QStringLiteral("删除联系人"),
            QStringLiteral("确定要删除选中的%1个联系人吗?").arg(selected), QStringLiteral("删除"),
            QStringLiteral("取消")))
        return;
    // The box ran events: the list may have been filled anew meanwhile.
    const QList<QTreeWidgetItem*> rows = ui.tree_PeopleList->selectedItems();
    // The ids are read from the selection again, taken after the box closed.
    m_book.DeletePeople(SelectedPeopleIds());
    qDeleteAll(rows);
    // The total drops by the rows removed, so the count stays right without asking the book.
    m_peopleTotal -= rows.size();
    ShowCount();
}

QList<int> CdlgAddressBook::SelectedPeopleIds() const
{
    QList<int> ids;
    // Ids follow the order of selectedItems().
    for (const QTreeWidgetItem* row : ui.tree_PeopleList->selectedItems())
        ids << row->data(0, Qt::UserRole).toInt();
    return ids;
}

void CdlgAddressBook::MoveOrCopySelected(bool copy)
{
    if (!m_book.IsOpen())
        return;
    const int target = PickGroup();
    // Cancel, the current group, or the personal root itself as target ends with no change.
    if (target == 0 || target == GetCurGroupID() || target == BOOK_ROLE_PERSONAL_ROOT)
        return;
    if (copy)
        m_book.CopyPeople(SelectedPeopleIds(), target);
    else
        m_book.MovePeople(SelectedPeopleIds(), target);
    // The list is reloaded because moved contacts leave the current group.
    LoadGroupPeople();
}

void CdlgAddressBook::Ctl_MoveToGroup()
{
    MoveOrCopySelected(false);
}

void CdlgAddressBook::Ctl_CopyToGroup()
{
    MoveOrCopySelected(true);
}

QString CdlgAddressBook::SelectedRecipients() const
{
    QString text;
    for (QTreeWidgetItem* row : ui.tree_PeopleList->selectedItems())
        text += RecipientEntry(row->text(0), row->text(1)) + QLatin1Char(';');
    return text;
}

void CdlgAddressBook::SetControl(CObjControl* control)
{
    // The pointer is kept and handed to each compose window opened from here.
    m_pControl = control;
}

void CdlgAddressBook::Ctl_CreateFax()
{
    STU_dlgCreateData data;
    // With nothing selected, the compose window opens with an empty recipients text.
    data.strCalled = SelectedRecipients();
    OpenComposeWindow(data, m_pControl);
}

void CdlgAddressBook::Ctl_ImportPeople()
{
    const QString path = FileDialogs::Instance().GetOpenFileName(
        this, QStringLiteral("导入联系人"), QString(),
        QStringLiteral("联系人文件 (*.csv *.txt *.xls *.xlsx *.ods *.vcf *.vcard);;CSV文件 (*.csv "
                       "*.txt);;Excel表格 (*.xls *.xlsx *.ods);;vCard名片 (*.vcf *.vcard);;"
                       "所有文件 (*)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        ImportFile(path);
}

void CdlgAddressBook::ImportFile(const QString& path)
{
    // Imports need an open book and a personal group above BOOK_PUBLIC; otherwise a report holding
    // only a failure text is shown in the same way as a failed import.
    if (!m_book.IsOpen() || GetCurBookType() != BOOK_PERSONAL || GetCurGroupID() <= BOOK_PUBLIC)
    {
        ContactImportReport report;
        report.failure = QStringLiteral("请先在左侧选择要导入到的联系人组");
        ShowImportResult(path, report);
        return;
    }
    // While a job runs, the file is queued together with the group that is current now, not the
    // one current when its turn comes.
    if (m_pImport)
        m_pendingImports.append({path, GetCurGroupID()});
    else
        StartImport(path, GetCurGroupID());
}

void CdlgAddressBook::StartImport(const QString& path, int groupID)
{
    constexpr int kImportProgressDelayMs = 500;
    // A null job means the book has closed, so the queued files are dropped as well.
    m_pImport = m_book.StartImport(path, groupID);
    if (!m_pImport)
    {
        m_pendingImports.clear(); // the book has closed
        return;
    }
    // A range of 0 to 0 makes the dialog a busy indicator with no percentage.
    auto* progress =
        new QProgressDialog(QStringLiteral("正在导入“%1”……").arg(QFileInfo(path).fileName()),
                            QStringLiteral("取消"), 0, 0, this);
    progress->setWindowTitle(QStringLiteral("导入联系人"));
    progress->setWindowModality(Qt::WindowModal);
    // Shown only for a file that takes a while: a small one would flash it.
    QTimer::singleShot(kImportProgressDelayMs, progress, &QProgressDialog::show);
    connect(progress, &QProgressDialog::canceled, this,
            [this]
            {
                // Cancel only asks the job to stop; its finished signal still arrives and cleans
                // up.
                if (m_pImport)
                    m_pImport->Cancel();
            });
    m_pImportProgress = progress;
    connect(m_pImport.get(), &ContactImportJob::rowsRead, this,
            [this](int rows)
            {
                if (m_pImportProgress)
                    m_pImportProgress->setLabelText(QStringLiteral("已读取%1行……").arg(rows));
            });
    connect(m_pImport.get(), &ContactImportJob::finished, this,
            [this, path](const ContactImportReport& report)
            {
                // Gone before the import's message or report: left to a
                // deferred delete, the modal window (or its timer, which
                // shows it) would stay over the box, whose own loop deletes
                // nothing.
                delete m_pImportProgress.data();
                m_pImport.release()->deleteLater(); // this answer runs inside it
                ShowImportResult(path, report);
                // The next queued file starts only after ShowImportResult returns, which means
                // after any warning box is dismissed.
                if (!m_pendingImports.isEmpty())
                {
                    const QPair<QString, int> next = m_pendingImports.takeFirst();
                    StartImport(next.first, next.second);
                }
            });
}

void CdlgAddressBook::ShowImportResult(const QString& path, const ContactImportReport& report)
{
    const QString summary = report.SummaryText();
    ui.statusbar->showMessage(summary, kStatusTimeout);
    // On failure the file name and summary go into a warning, and the list is not reloaded.
    if (!report.failure.isEmpty())
    {
        MessageSink::Instance().Warning(
            this, QStringLiteral("导入联系人"),
            QStringLiteral("“%1”%2").arg(QFileInfo(path).fileName(), summary));
        // A table without its 传真 column: how one should look.
        if (report.LacksFaxColumn())
            ImportTip::Show();
        return;
    }
    LoadGroupPeople();
    // The message is shown again because LoadGroupPeople's count message has replaced it.
    ui.statusbar->showMessage(summary, kStatusTimeout);
    // The report window is parented to this window and shown without blocking.
    auto* shown = new CdlgImportReport(this, QFileInfo(path).fileName(), report);
    shown->show();
}

void CdlgAddressBook::Ctl_ExportGroup()
{
    ExportContacts(false);
}

void CdlgAddressBook::Ctl_ExportAll()
{
    ExportContacts(true);
}

void CdlgAddressBook::ExportContacts(bool wholeBook)
{
    // Exporting the whole book is allowed from any group, but a group export only from a personal
    // group.
    if (!m_book.IsOpen() || (!wholeBook && GetCurBookType() != BOOK_PERSONAL))
        return;
    // The group's name is the file's; a slash in it would make it a path.
    QString name = wholeBook ? QStringLiteral("通讯录") : GetCurGroupName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = FileDialogs::Instance().GetSaveFileName(
        this, QStringLiteral("导出联系人"), name + QStringLiteral(".csv"),
        QStringLiteral("CSV文件 (*.csv);;vCard名片 (*.vcf)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    const AddressBookControl::Export result =
        m_book.ExportContacts(path, wholeBook ? 0 : GetCurGroupID());
    if (!result.written)
    {
        MessageSink::Instance().Warning(this, QStringLiteral("导出联系人"), result.error);
        return;
    }
    ui.statusbar->showMessage(QStringLiteral("已导出%1个联系人到“%2”")
                                  .arg(result.contacts)
                                  .arg(QFileInfo(path).fileName()),
                              kStatusTimeout);
}

void CdlgAddressBook::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL is checked here; dropEvent then skips any URL that is not a local file.
    if (!urls.isEmpty() && urls.constFirst().isLocalFile())
        event->acceptProposedAction();
}

void CdlgAddressBook::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            ImportFile(url.toLocalFile());
    event->acceptProposedAction();
}

void CdlgAddressBook::Ctl_GroupItemClicked(QTreeWidgetItem*, int)
{
    // The button is read at press time; only groups of the personal book get the rename and move
    // menu.
    if (QApplication::mouseButtons() != Qt::RightButton || GetCurBookType() != BOOK_PERSONAL)
        return;
    QMenu menu(this);
    menu.addAction(ui.action_GroupRename);
    menu.addAction(ui.action_MoveGpToGroup);
    menu.exec(QCursor::pos());
}

void CdlgAddressBook::Ctl_ListItemClicked(QTreeWidgetItem*, int)
{
    if (QApplication::mouseButtons() != Qt::RightButton)
        return;
    QMenu menu(this);
    menu.addAction(ui.CtlTbarSeeOrModifyPeople);
    menu.addAction(ui.CtlTbarCreateFax);
    const int bookType = GetCurBookType();
    // Personal contacts can be moved and public ones copied; under the search root, neither entry
    // is offered.
    if (bookType == BOOK_PERSONAL)
        menu.addAction(ui.action_MoveToGroup);
    else if (bookType == BOOK_PUBLIC)
        menu.addAction(ui.action_CopyToGroup);
    menu.exec(QCursor::pos());
}

void CdlgAddressBook::Ctl_SelectionChanged()
{
    // With no selection, edit, delete and new fax are disabled; a public selection enables only
    // new fax.
    if (ui.tree_PeopleList->selectedItems().isEmpty())
        EnableActions(false, {2, 3, 6});
    else if (GetCurBookType() == BOOK_PERSONAL)
        EnableActions(true, {2, 3, 6});
    else
        EnableActions(true, {6});
}

void CdlgAddressBook::act_StatebarChange(QString message)
{
    // The bar is coloured while a message shows and plain again once it clears, for example after
    // the 20 s timeout.
    ui.statusbar->setStyleSheet(
        message.isEmpty() ? QString() : QStringLiteral("background-color:#426ab3;color:#fffffb"));
}

bool CdlgAddressBook::eventFilter(QObject* watched, QEvent* event)
{
    // Swallowing the toolbar's ContextMenu event keeps any menu from opening over it.
    if (watched == ui.toolBar && event->type() == QEvent::ContextMenu)
        return true;
    return QMainWindow::eventFilter(watched, event);
}
