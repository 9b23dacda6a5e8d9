#pragma once

#include "ControlTypes.h"

#include <QObject>
#include <QPointer>

class BoxControl;
class QTreeWidget;
class QTreeWidgetItem;

// The main window's box tree: shows the boxes' counts and the current box
// as the boxes give them, and tells them which box the user chose.
class BoxTreeView : public QObject
{
    Q_OBJECT

public:
    BoxTreeView(QTreeWidget* tree, BoxControl* boxes, QObject* parent);

    // The box of an item of the box tree; none for the tree's root.
    static CURRENT_SEL_GROUPS BoxOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* FindBox(CURRENT_SEL_GROUPS box) const;

private:
    void ShowBoxCounts();
    void ShowCurrentBox(CURRENT_SEL_GROUPS box);

    QTreeWidget* m_pTree;
    QPointer<BoxControl> m_pBoxes;
    bool m_bFollowing = false;
};
