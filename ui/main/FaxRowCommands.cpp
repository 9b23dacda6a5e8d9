#include "FaxRowCommands.h"

#include "BoxControl.h"
#include "FaxListView.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

FaxRowCommands::FaxRowCommands(QTreeWidget* list, FaxListView* rows, BoxControl* boxes,
                               ActionOf actionOf, QObject* parent)
    : QObject(parent), m_pList(list), m_pRows(rows), m_pBoxes(boxes),
      m_actionOf(std::move(actionOf))
{
}

// The buttons live in the list, which may outlast the commands.
FaxRowCommands::~FaxRowCommands()
{
    delete m_pEmptyRecycle.data();
    delete m_pOperateButton.data();
}

QList<QAction*> FaxRowCommands::RowActions(CURRENT_SEL_GROUPS group) const
{
    QList<QAction*> actions;
    for (const FaxRowCommand command : BoxControl::RowCommands(group))
        if (QAction* action = m_actionOf(command))
            actions << action;
    return actions;
}

QList<QAction*> FaxRowCommands::RowMenuActions(uint listId) const
{
    if (listId == 0 || m_pRows->FindRow(listId) == nullptr)
        return {};
    return RowActions(m_pBoxes->GetCurSelGroup());
}

void FaxRowCommands::ShowRowMenu(uint listId)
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
    QPointer<FaxRowCommands> self(this);
    const QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == nullptr || self.isNull() || m_pBoxes->GetCurSelGroup() != group)
        return;
    QTreeWidgetItem* row = m_pRows->FindRow(listId);
    QAction* action = RowActions(group).value(chosen->data().toInt());
    if (row == nullptr || action == nullptr)
        return;
    // A row among several selected keeps them: the action takes them all.
    if (!row->isSelected())
        m_pRows->MakeCurrent(listId);
    action->trigger();
}

void FaxRowCommands::ShowOperateButton()
{
    QTreeWidgetItem* current = m_pList->currentItem();
    const CURRENT_SEL_GROUPS group = m_pBoxes->GetCurSelGroup();
    const QList<QAction*> actions = RowActions(group);
    if (current == nullptr || m_pList->topLevelItemCount() == 0 || actions.isEmpty())
    {
        if (m_pOperateButton != nullptr)
            m_pOperateButton->hide();
        return;
    }
    QToolButton* button = MakeOperateButton();
    if (m_eOperateGroup != group)
    {
        button->menu()->clear();
        button->menu()->addActions(actions);
        m_eOperateGroup = group;
    }
    const QRect row = m_pList->visualItemRect(current);
    button->setFixedHeight(row.height());
    // Inside the visible part of the list, whatever the button's width.
    button->move(std::max(0, m_pList->viewport()->width() - button->width()), row.top());
    button->show();
    button->raise();
}

// One button for every row and every list: made once, moved to the current
// row and given the box's commands. Making a styled button for each row
// shown would cost more than reading the rows.
QToolButton* FaxRowCommands::MakeOperateButton()
{
    if (m_pOperateButton != nullptr)
        return m_pOperateButton;
    auto* button = new QToolButton(m_pList->viewport());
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
    const auto follow = [this]() { ShowOperateButton(); };
    connect(m_pList->verticalScrollBar(), &QScrollBar::valueChanged, button, follow);
    connect(m_pList->model(), &QAbstractItemModel::layoutChanged, button, follow);
    return button;
}

void FaxRowCommands::ShowEmptyRecycleButton(bool show)
{
    delete m_pEmptyRecycle.data();
    if (!show || m_pBoxes->GetCurSelGroup() != GROUP_RECYCLE)
        return;
    auto* button = new QPushButton(m_pList);
    button->setText(QStringLiteral("清空回收箱"));
    button->setGeometry((m_pList->width() - 100) / 2, m_pList->height() - 50, 100, 31);
    button->setStyleSheet(
        QStringLiteral("background-color: rgb(0, 85, 255);color: rgb(255, 255, 255);"));
    button->show();
    connect(button, &QPushButton::clicked, this, &FaxRowCommands::emptyRecycleAsked);
    m_pEmptyRecycle = button;
}
