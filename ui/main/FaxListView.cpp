#include "FaxListView.h"

#include "BoxControl.h"

#include <QBrush>
#include <QIcon>
#include <QTreeWidget>

namespace
{
const char* const kRowIcon = ":/png_main/Resources/png_main/main_9.png";
} // namespace

FaxListView::FaxListView(QTreeWidget* list, BoxControl* boxes, QObject* parent)
    : QObject(parent), m_pList(list)
{
    connect(boxes, &BoxControl::rowsLoaded, this, &FaxListView::AddRows);
}

QTreeWidgetItem* FaxListView::MakeItem(const FaxListRow& row)
{
    static const QIcon icon(QString::fromLatin1(kRowIcon));
    auto* item = new QTreeWidgetItem(row.cells);
    item->setIcon(0, icon);
    item->setData(0, Qt::UserRole, uint(row.listId));
    if (row.failedColumn >= 0)
        item->setForeground(row.failedColumn, QBrush(Qt::red));
    return item;
}

// Added in one go: one layout of the list for all rows.
void FaxListView::AddRows(const QList<FaxListRow>& rows)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const FaxListRow& row : rows)
        items << MakeItem(row);
    m_pList->addTopLevelItems(items);
}

uint FaxListView::ListIdOf(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::UserRole).toUInt();
}

QList<uint> FaxListView::ShownFaxIds() const
{
    QList<uint> ids;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        ids << ListIdOf(m_pList->topLevelItem(i));
    return ids;
}

QList<uint> FaxListView::SelectedFaxIds() const
{
    QList<uint> ids;
    for (const QTreeWidgetItem* item : m_pList->selectedItems())
        ids << ListIdOf(item);
    return ids;
}
