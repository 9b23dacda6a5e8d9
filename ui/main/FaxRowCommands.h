#pragma once

#include "ControlTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <functional>

class BoxControl;
class FaxListView;
class QAction;
class QTreeWidget;

// The commands over the fax list: the 操作 button on the current row and the
// row's right-click menu, both offering what the box allows a row, and the
// 清空回收箱 button under 回收箱's list.
class FaxRowCommands : public QObject
{
    Q_OBJECT

public:
    using ActionOf = std::function<QAction*(FaxRowCommand)>;
    FaxRowCommands(QTreeWidget* list, FaxListView* rows, BoxControl* boxes, ActionOf actionOf,
                   QObject* parent);
    ~FaxRowCommands() override;

    // The window's actions for a row of that box, in the menu's order.
    QList<QAction*> RowActions(CURRENT_SEL_GROUPS group) const;
    // What the row's menu offers; nothing for a row no longer listed.
    QList<QAction*> RowMenuActions(uint listId) const;
    void ShowRowMenu(uint listId);

    // Over the current row, at the list's right edge; hidden without a row
    // or where the box has no row commands.
    void ShowOperateButton();
    QToolButton* OperateButton() const { return m_pOperateButton; }

    // Shown under 回收箱's list only.
    void ShowEmptyRecycleButton(bool show);
    QPushButton* EmptyRecycleButton() const { return m_pEmptyRecycle; }

signals:
    void emptyRecycleAsked();

private:
    QToolButton* MakeOperateButton();

    QTreeWidget* m_pList;
    FaxListView* m_pRows;
    BoxControl* m_pBoxes;
    ActionOf m_actionOf;
    QPointer<QToolButton> m_pOperateButton;
    // The box whose commands the button's menu holds.
    CURRENT_SEL_GROUPS m_eOperateGroup = GROUP_NONE;
    QPointer<QPushButton> m_pEmptyRecycle;
};
