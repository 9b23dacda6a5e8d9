/*
 * Picks fax recipients from the address book. A combo whose popup is a group tree chooses a group,
 * and its contacts fill the left list. The move buttons copy entries, each built from a contact's
 * name and fax, into the right list, which is the result. SetSelected and GetSelected turn that
 * list into and out of a text separated by ';'. The dialog ends with 2 on confirm and 0 on cancel.
 * g_pSelectPeople points at the newest dialog while it lives.
 */
#include "CdlgSelctePeople.h"

#include "BookGroupTree.h"
#include "XQTreeWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Each constructor sets this to the newest dialog. A destructor clears it only if it still points
// at that dialog, so destroying an older dialog leaves a newer one's pointer in place.
CdlgSelctePeople* g_pSelectPeople = nullptr;

namespace
{
const char* const kListStyle =
    "selection-color: rgb(255, 255, 255);\nselection-background-color: rgb(10, 36, 106);";

QLabel* MakeHeading(QDialog* dialog, const char* name, const QString& text)
{
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setPointSize(10);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    return label;
}

XQTreeWidget* MakeList(QDialog* dialog, const char* name, const QStringList& headers)
{
    auto* list = new XQTreeWidget(dialog);
    list->setObjectName(QLatin1String(name));
    list->setFocusPolicy(Qt::NoFocus);
    list->setStyleSheet(QLatin1String(kListStyle));
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Lets several contacts be chosen at once for the add and remove buttons.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting is on, so row order can differ from load order. GetSelected keeps whatever order the
    // right list shows.
    list->setSortingEnabled(true);
    list->setColumnCount(headers.size());
    list->setHeaderLabels(headers);
    return list;
}

QPushButton* MakeMoveButton(QDialog* dialog, const char* name, const QString& tip, const char* icon)
{
    auto* button = new QPushButton(dialog);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setIcon(QIcon(QStringLiteral(":/png_selectPeople/Resources/png_selectPeople/") +
                          QLatin1String(icon)));
    button->setMinimumHeight(30);
    button->setIconSize(QSize(60, 25));
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    return button;
}
} // namespace

void Ui_CdlgSelctePeople::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("CdlgSelctePeople"));
    dialog->resize(687, 481);
    dialog->setWindowTitle(QStringLiteral("选择联系人"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/png_book/Resources/png_book/book_Node.png")));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    dialog->setSizePolicy(policy);

    auto* outer = new QHBoxLayout(dialog);
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* rows = new QVBoxLayout;
    outer->addLayout(rows);

    auto* headings = new QHBoxLayout;
    label = MakeHeading(dialog, "label", QStringLiteral("通讯录"));
    label_2 = MakeHeading(dialog, "label_2", QStringLiteral("已选择"));
    headings->addWidget(label);
    headings->addItem(new QSpacerItem(81, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    headings->addWidget(label_2);
    rows->addLayout(headings);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    combo_Groupview = new QComboBox(dialog);
    combo_Groupview->setObjectName(QStringLiteral("combo_Groupview"));
    tree_Book = MakeList(dialog, "tree_Book", {QStringLiteral("联系人"), QStringLiteral("传真")});
    QSizePolicy bookPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    bookPolicy.setHorizontalStretch(2);
    tree_Book->setSizePolicy(bookPolicy);
    tree_Book->setRootIsDecorated(true);
    left->addWidget(combo_Groupview);
    left->addWidget(tree_Book);
    lists->addLayout(left, 2);

    // Each button shows the arrow of the way it moves contacts: picked ones
    // go right, removed ones come back left.
    auto* buttons = new QVBoxLayout;
    btn_AddSelPeople =
        MakeMoveButton(dialog, "btn_AddSelPeople", QStringLiteral("将左侧选中部分添加到右侧"),
                       "sel_SelToRight.png");
    btn_RemoveSelPeople = MakeMoveButton(
        dialog, "btn_RemoveSelPeople", QStringLiteral("移除右侧中选中的部分"), "sel_selToLeft.png");
    btn_AddAll = MakeMoveButton(dialog, "btn_AddAll", QStringLiteral("左侧所有联系人添加到右侧"),
                                "sel_AllToright.png");
    btn_RemoveAll = MakeMoveButton(dialog, "btn_RemoveAll", QStringLiteral("移除右侧全部联系人"),
                                   "sel_AllToLeft.png");
    // Start disabled; the selection slots enable them only while their list has a selection. The
    // add-all and remove-all buttons stay enabled.
    btn_AddSelPeople->setEnabled(false);
    btn_RemoveSelPeople->setEnabled(false);
    buttons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    for (QPushButton* b : {btn_AddSelPeople, btn_RemoveSelPeople, btn_AddAll, btn_RemoveAll})
        buttons->addWidget(b);
    buttons->addItem(new QSpacerItem(20, 80, QSizePolicy::Minimum, QSizePolicy::Expanding));
    lists->addLayout(buttons);

    tree_Select = MakeList(dialog, "tree_Select", {QStringLiteral("联系人")});
    QSizePolicy selectPolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    selectPolicy.setHorizontalStretch(1);
    tree_Select->setSizePolicy(selectPolicy);
    tree_Select->setRootIsDecorated(false);
    lists->addWidget(tree_Select, 1);
    rows->addLayout(lists);

    auto* confirm = new QHBoxLayout;
    confirm->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btn_Ok = new QPushButton(QStringLiteral("确定"), dialog);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Cancel = new QPushButton(QStringLiteral("取消"), dialog);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    confirm->addWidget(btn_Ok);
    confirm->addWidget(btn_Cancel);
    rows->addLayout(confirm);
}

CdlgSelctePeople::CdlgSelctePeople(const AddressBookControl& book, QWidget* parent)
    : QDialog(parent), m_book(book)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    ui.tree_Book->setColumnWidth(0, 170);
    ui.tree_Book->setColumnWidth(1, 80);
    // Set after the widgets exist, so code reaching the dialog through this pointer finds them
    // built.
    g_pSelectPeople = this;
    connect(ui.tree_Book, &QTreeWidget::itemSelectionChanged, this,
            &CdlgSelctePeople::Ctl_SelectionChangedBook);
    connect(ui.tree_Select, &QTreeWidget::itemSelectionChanged, this,
            &CdlgSelctePeople::Ctl_SelectionChangedSelect);
    connect(ui.btn_AddSelPeople, &QPushButton::clicked, this, &CdlgSelctePeople::Ctl_AddPeople);
    connect(ui.btn_RemoveSelPeople, &QPushButton::clicked, this,
            &CdlgSelctePeople::Ctl_RemoveSelPeople);
    connect(ui.btn_AddAll, &QPushButton::clicked, this, &CdlgSelctePeople::Ctl_AddAll);
    connect(ui.btn_RemoveAll, &QPushButton::clicked, this, &CdlgSelctePeople::Ctl_RemoveAll);
    connect(ui.btn_Ok, &QPushButton::clicked, this, &CdlgSelctePeople::Ctl_Ok);
    connect(ui.btn_Cancel, &QPushButton::clicked, this, &CdlgSelctePeople::Ctl_Cancel);
    LoadGroupCombo();
}

CdlgSelctePeople::~CdlgSelctePeople()
{
    if (g_pSelectPeople == this)
        g_pSelectPeople = nullptr;
}

void CdlgSelctePeople::LoadGroupCombo()
{
    // A tree used as the combo's popup, whose model the combo also shows, so groups appear nested
    // under the personal root.
    m_pGroupTree = new QTreeWidget(ui.combo_Groupview);
    m_pGroupTree->header()->hide();
    QTreeWidgetItem* root =
        MakeBookItem(QStringLiteral("个人通讯录"), "book_Node.png", BOOK_ROLE_PERSONAL_ROOT);
    m_pGroupTree->addTopLevelItem(root);
    // Fills the groups below the root from m_book before the combo takes the model.
    ShowGroupView(root, BOOK_ROLE_PERSONAL_ROOT);
    ui.combo_Groupview->setModel(m_pGroupTree->model());
    ui.combo_Groupview->setView(m_pGroupTree);
    m_pGroupTree->expandAll();
    // Nothing is chosen until the user picks an entry.
    ui.combo_Groupview->setCurrentIndex(-1);
    // Connected after the reset to -1, so that reset loads nothing. The handler goes by the tree's
    // current item, which can be a nested group, and not by the text passed in.
    connect(ui.combo_Groupview, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { Ctl_currentIndexChanged(ui.combo_Groupview->itemText(index)); });
}

void CdlgSelctePeople::ShowGroupView(QTreeWidgetItem* ptreeParentGp, int GroupID)
{
    ptreeParentGp->setExpanded(true);
    FillGroupTree(ptreeParentGp, m_book.GroupsBelow(GroupID));
}

void CdlgSelctePeople::Ctl_currentIndexChanged(QString)
{
    // Cleared first, so a choice with no usable group leaves the list empty and no stale contacts
    // remain.
    ui.tree_Book->clear();
    QTreeWidgetItem* current = m_pGroupTree->currentItem();
    if (current == nullptr)
        return;
    const int id = current->data(0, Qt::UserRole).toInt();
    // Entries whose stored id is below 1 load no contacts.
    if (id < 1)
        return;
    // The wait cursor covers the whole load and is restored afterwards, since nothing in the loop
    // returns early.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const BOOK_PEOPLE_INFO& people : m_book.GroupPeople(id, BookPeoplePage()))
        ui.tree_Book->addTopLevelItem(MakeContactRow(people, false));
    QApplication::restoreOverrideCursor();
}

bool CdlgSelctePeople::IsSelected(const QString& entry) const
{
    // Entries differing only in letter case count as the same recipient.
    for (int i = 0; i < ui.tree_Select->topLevelItemCount(); ++i)
        if (ui.tree_Select->topLevelItem(i)->text(0).compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void CdlgSelctePeople::AddEntry(const QTreeWidgetItem* contact)
{
    // Built from the contact's first two columns. A duplicate is skipped, even within one add,
    // because each new row is checked against the rows added before it.
    const QString entry = RecipientEntry(contact->text(0), contact->text(1));
    if (!IsSelected(entry))
        ui.tree_Select->addTopLevelItem(new QTreeWidgetItem(QStringList(entry)));
}

void CdlgSelctePeople::Ctl_AddPeople()
{
    for (const QTreeWidgetItem* row : ui.tree_Book->selectedItems())
        AddEntry(row);
}

void CdlgSelctePeople::Ctl_AddAll()
{
    // Only top-level rows of the book list are added.
    for (int i = 0; i < ui.tree_Book->topLevelItemCount(); ++i)
        AddEntry(ui.tree_Book->topLevelItem(i));
}

void CdlgSelctePeople::Ctl_RemoveSelPeople()
{
    // Deleting an item also takes it out of its tree.
    qDeleteAll(ui.tree_Select->selectedItems());
}

void CdlgSelctePeople::Ctl_RemoveAll()
{
    ui.tree_Select->clear();
}

void CdlgSelctePeople::Ctl_SelectionChangedBook()
{
    ui.btn_AddSelPeople->setEnabled(!ui.tree_Book->selectedItems().isEmpty());
}

void CdlgSelctePeople::Ctl_SelectionChangedSelect()
{
    ui.btn_RemoveSelPeople->setEnabled(!ui.tree_Select->selectedItems().isEmpty());
}

void CdlgSelctePeople::SetSelected(const QString& text)
{
    // Unlike AddEntry, this does no duplicate check. Empty pieces from ";;" or a trailing ';' are
    // skipped.
    for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        ui.tree_Select->addTopLevelItem(new QTreeWidgetItem(QStringList(piece)));
}

QString CdlgSelctePeople::GetSelected() const
{
    QString text;
    // Each entry gets a trailing ';': entries a and b give "a;b;", and no entries give an empty
    // string. SetSelected reads this form back unchanged.
    for (int i = 0; i < ui.tree_Select->topLevelItemCount(); ++i)
        text += ui.tree_Select->topLevelItem(i)->text(0) + QLatin1Char(';');
    return text;
}

void CdlgSelctePeople::Ctl_Ok()
{
    // Confirmation ends the dialog with 2, not 1; the caller tells confirm from cancel by that
    // value.
    done(2);
}

void CdlgSelctePeople::Ctl_Cancel()
{
    done(0);
}
