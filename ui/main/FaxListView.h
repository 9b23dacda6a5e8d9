#pragma once

#include "ControlTypes.h"
#include "FaxListRow.h"

#include <QList>
#include <QObject>

class BoxControl;
class QTreeWidget;
class QTreeWidgetItem;

// The main window's fax list: shows the rows the boxes read, each carrying
// its fax's list id under Qt::UserRole in column 0.
class FaxListView : public QObject
{
    Q_OBJECT

public:
    FaxListView(QTreeWidget* list, BoxControl* boxes, QObject* parent);

    // A box's list shown anew: emptied, with the box's columns; the columns
    // keep the widths the user gave them while the box stays the same.
    void BeginBox(CURRENT_SEL_GROUPS box);
    // Its rows in: sorted as the box is.
    void EndBox(CURRENT_SEL_GROUPS box);

    void Clear();
    void SelectFirstRow();
    void MakeCurrent(QTreeWidgetItem* row);
    // The current row's list id; 0 for none.
    uint CurrentFaxId() const;
    QTreeWidgetItem* FindRow(uint listId) const;

    static QTreeWidgetItem* MakeItem(const FaxListRow& row);
    static uint ListIdOf(const QTreeWidgetItem* item);
    // The list ids of the rows shown, in the list's order.
    QList<uint> ShownFaxIds() const;
    QList<uint> SelectedFaxIds() const;

private:
    void AddRows(const QList<FaxListRow>& rows);

    QTreeWidget* m_pList;
    bool m_bColumnsNew = false; // the box's columns were made for this box
};
