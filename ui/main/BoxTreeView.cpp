/*
 * Keeps a box tree widget and a BoxControl agreeing in both directions. A change of the tree's
 * current item tells the boxes which box was chosen. A current-box change from the boxes selects
 * the matching row, guarded by m_bFollowing so that selection isn't sent back as a choice. Count
 * changes rewrite the row captions and show or hide the marketing row.
 */
#include "BoxTreeView.h"

#include "BoxControl.h"
#include "CdlgTessary.h"

#include <QTreeWidget>

namespace
{
// Depth-first, each item before its children; the first item whose box role matches wins.
QTreeWidgetItem* FindBelow(QTreeWidgetItem* item, CURRENT_SEL_GROUPS box)
{
    if (BoxTreeView::BoxOf(item) == box)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FindBelow(item->child(i), box))
            return found;
    return nullptr;
}

// "name (count)"; the recycle box's without the blank.
QString Caption(CURRENT_SEL_GROUPS box, int count)
{
    const QString name = FaxBoxCatalogue::Name(FaxBoxCatalogue::Box(box));
    // With a count of 5 the caption ends in " (5)", or in "(5)" for the recycle box.
    return (box == GROUP_RECYCLE ? QStringLiteral("%1(%2)") : QStringLiteral("%1 (%2)"))
        .arg(name)
        .arg(uint(count));
}
} // namespace

BoxTreeView::BoxTreeView(QTreeWidget* tree, BoxControl* boxes, QObject* parent)
    : QObject(parent), m_pTree(tree), m_pBoxes(boxes)
{
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current)
            {
                // The tree following the boxes is no choice of the user's.
                if (m_pBoxes != nullptr && !m_bFollowing)
                    m_pBoxes->ChooseBox(current != nullptr ? BoxOf(current) : GROUP_NONE);
            });
    connect(boxes, &BoxControl::currentBoxChanged, this, &BoxTreeView::ShowCurrentBox);
    const QTreeWidgetItem* current = tree->currentItem();
    // Tells the boxes which row is already current, since currentItemChanged fires only on later
    // changes.
    boxes->setGroupsCurrentItem(current != nullptr ? BoxOf(current) : GROUP_NONE);
    connect(boxes, &BoxControl::countsChanged, this, &BoxTreeView::ShowBoxCounts);
}

CURRENT_SEL_GROUPS BoxTreeView::BoxOf(const QTreeWidgetItem* item)
{
    return CURRENT_SEL_GROUPS(item->data(0, Ui_QT_CdlgTessary::kBoxIdRole).toInt());
}

QTreeWidgetItem* BoxTreeView::FindBox(CURRENT_SEL_GROUPS box) const
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = FindBelow(m_pTree->topLevelItem(i), box))
            return found;
    return nullptr;
}

void BoxTreeView::ShowCurrentBox(CURRENT_SEL_GROUPS box)
{
    const QTreeWidgetItem* current = m_pTree->currentItem();
    // The tree is already on that box: there is nothing to do, and no currentItemChanged would
    // fire.
    if (current != nullptr && BoxOf(current) == box)
        return;
    QTreeWidgetItem* item = FindBox(box);
    // A box with no row leaves the tree's selection as it was.
    if (item == nullptr)
        return;
    // setCurrentItem emits currentItemChanged to the lambda above during this call, so the flag
    // only needs to be set around it.
    m_bFollowing = true;
    m_pTree->setCurrentItem(item);
    m_bFollowing = false;
}

void BoxTreeView::ShowBoxCounts()
{
    // With the boxes gone (the QPointer is null) or an empty tree, there is nothing to caption.
    if (m_pBoxes == nullptr || m_pTree->topLevelItemCount() == 0)
        return;
    const bool marketing = BoxControl::MarketingShown();
    for (const FaxBoxCatalogue::Entry& entry : FaxBoxCatalogue::Boxes())
    {
        const auto box = CURRENT_SEL_GROUPS(entry.box);
        // Only the subtree of the first top-level item is searched here, unlike FindBox, which
        // searches all of them.
        QTreeWidgetItem* item = FindBelow(m_pTree->topLevelItem(0), box);
        if (item == nullptr)
            continue;
        if (box == GROUP_MARKETING)
        {
            // Hiding a row lays the box tree out anew, even when it changes nothing.
            if (item->isHidden() == marketing)
                item->setHidden(!marketing);
            // A hidden marketing row keeps its old caption.
            if (!marketing)
                continue;
        }
        item->setText(0, Caption(box, m_pBoxes->BoxCount(box)));
    }
}
