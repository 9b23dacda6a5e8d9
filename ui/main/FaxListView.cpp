#include "FaxListView.h"

#include "BoxControl.h"

#include <QBrush>
#include <QHeaderView>
#include <QIcon>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace
{
const char* const kRowIcon = ":/png_main/Resources/png_main/main_9.png";

QStringList HeaderTexts(const QTreeWidget* list)
{
    QStringList texts;
    const QTreeWidgetItem* header = list->headerItem();
    for (int column = 0; column < list->columnCount(); ++column)
        texts << header->text(column);
    return texts;
}

// A box of the list and its columns, as "header width|header width|...".
struct BoxColumns
{
    CURRENT_SEL_GROUPS group;
    const char* columns;
};

const char* const kCreatedColumns =
    "主题 220|收件人 120|编辑时间 170|定时发送 120|大小(KB) 80|页数 40|转换 120";

const BoxColumns kBoxColumns[] = {
    {GROUP_INBOX, "发件人 120|接收时间 170|大小(KB) 100|页数 60"},
    {GROUP_DRAFTS, kCreatedColumns},
    {GROUP_OUTBOX, kCreatedColumns},
    {GROUP_SENDING,
     "主题 120|收件人(可单击号码*) 170|上传时间 145|定时发送 80|总数/已发送/成功 200|"
     "重试次数 80|大小(KB) 80|页数 40"},
    {GROUP_SUCCEEDED, "主题 120|收件人 110|上传时间 150|定时发送 80|大小(KB) 80|页数 60"},
    {GROUP_FAILED, "主题 120|收件人 120|上传时间 150|定时发送 80|失败原因 170|大小(KB) 80|页数 60"},
    {GROUP_RECYCLE, "主题 220|收发号码 120|时间 150|定时发送 150"},
    {GROUP_MASS, "主题 120|收件人(可单击号码*) 170|上传时间 150|定时发送 80|总数/已发送/成功 200|"
                 "大小(KB) 80|页数 30"},
    {GROUP_MARKETING,
     "主题 120|收件人 120|上传时间 150|定时发送 80|总数/已发送/成功 200|大小(KB) 80|页数 30"},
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
bool ShowColumns(QTreeWidget* list, const BoxColumns* box)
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
        return false;
    // One new header item: the columns change at once, not one at a time.
    list->setHeaderItem(new QTreeWidgetItem(headers));
    for (int column = 0; column < widths.size(); ++column)
        list->setColumnWidth(column, widths[column]);
    return true;
}

// The width the column's texts need, header and rows; its width stays. The
// last column, stretched to the right edge, is measured unstretched.
int NeededWidth(QTreeWidget* list, int column)
{
    QHeaderView* header = list->header();
    const bool stretched = header->stretchLastSection();
    header->setStretchLastSection(false);
    const int width = list->columnWidth(column);
    list->resizeColumnToContents(column);
    const int needs = list->columnWidth(column);
    list->setColumnWidth(column, width);
    header->setStretchLastSection(stretched);
    return needs;
}

// Columns whose texts are cut take what they need of the room the last
// column, stretched to the list's right edge, does not need, from the left:
// a number is read whole, not "0108899…".
void WidenCutColumns(QTreeWidget* list)
{
    const int last = list->columnCount() - 1;
    if (last < 1)
        return;
    int free = list->viewport()->width() - NeededWidth(list, last);
    for (int column = 0; column < last; ++column)
        free -= list->columnWidth(column);
    for (int column = 0; column < last && free > 0; ++column)
    {
        const int needs = NeededWidth(list, column);
        const int grow = std::min(needs - list->columnWidth(column), free);
        if (grow <= 0)
            continue;
        list->setColumnWidth(column, list->columnWidth(column) + grow);
        free -= grow;
    }
}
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

void FaxListView::BeginBox(CURRENT_SEL_GROUPS box)
{
    // The rows are sorted once, when all are in.
    m_pList->setSortingEnabled(false);
    m_pList->clear();
    m_bColumnsNew = ShowColumns(m_pList, ColumnsOf(box));
}

void FaxListView::EndBox(CURRENT_SEL_GROUPS box)
{
    if (box == GROUP_INBOX)
        m_pList->header()->setSortIndicator(1, Qt::DescendingOrder);
    else if (box == GROUP_SENDING)
        m_pList->header()->setSortIndicator(2, Qt::AscendingOrder);
    else
        m_pList->header()->setSortIndicator(2, Qt::DescendingOrder);
    m_pList->setSortingEnabled(true);
    if (std::exchange(m_bColumnsNew, false))
        WidenCutColumns(m_pList);
}

void FaxListView::Clear()
{
    m_pList->clear();
}

void FaxListView::SelectFirstRow()
{
    if (m_pList->topLevelItemCount() > 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
}

bool FaxListView::MakeCurrent(uint listId)
{
    QTreeWidgetItem* row = FindRow(listId);
    if (row != nullptr)
        m_pList->setCurrentItem(row);
    return row != nullptr;
}

uint FaxListView::CurrentFaxId() const
{
    const QTreeWidgetItem* current = m_pList->currentItem();
    return current != nullptr ? ListIdOf(current) : 0;
}

QTreeWidgetItem* FaxListView::FindRow(uint listId) const
{
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* row = m_pList->topLevelItem(i);
        if (ListIdOf(row) == listId)
            return row;
    }
    return nullptr;
}

bool FaxListView::HasRow(uint listId) const
{
    return FindRow(listId) != nullptr;
}

QString FaxListView::CellText(uint listId, int column) const
{
    const QTreeWidgetItem* row = FindRow(listId);
    return row != nullptr ? row->text(column) : QString();
}

void FaxListView::SetCellText(uint listId, int column, const QString& text)
{
    if (QTreeWidgetItem* row = FindRow(listId))
        row->setText(column, text);
}

void FaxListView::RemoveRow(uint listId)
{
    delete FindRow(listId);
}

void FaxListView::MarkNotPrinted(uint listId)
{
    QTreeWidgetItem* row = FindRow(listId);
    if (row == nullptr)
        return;
    row->setSelected(false);
    for (int column = 0; column < row->columnCount(); ++column)
    {
        row->setForeground(column, QBrush());
        row->setBackground(column, QBrush(Qt::yellow, Qt::SolidPattern));
    }
}
