#pragma once

#include "ControlTypes.h"
#include "FaxListRow.h"
#include "FaxListRows.h"

#include <QList>
#include <QObject>

class BoxControl;
class QTreeWidget;
class QTreeWidgetItem;

// The main window's fax list: shows the rows the boxes read, each carrying
// its fax's list id under Qt::UserRole in column 0.
class FaxListView : public QObject, public FaxListRows
{
    Q_OBJECT

public:
    FaxListView(QTreeWidget* list, BoxControl* boxes, QObject* parent);

    // A box's list shown anew: emptied, with the box's columns; the columns
    // keep the widths the user gave them while the box stays the same.
    void BeginBox(CURRENT_SEL_GROUPS box) override;
    // Its rows in: sorted as the box is.
    void EndBox(CURRENT_SEL_GROUPS box) override;

    void Clear() override;
    void SelectFirstRow() override;
    bool MakeCurrent(uint listId) override;
    // The current row's list id; 0 for none.
    uint CurrentFaxId() const override;
    bool HasRow(uint listId) const override;
    QString CellText(uint listId, int column) const override;
    void SetCellText(uint listId, int column, const QString& text) override;
    void RemoveRow(uint listId) override;
    // Unselected, on yellow.
    void MarkNotPrinted(uint listId) override;
    // The fax's row; null when the list shows none.
    QTreeWidgetItem* FindRow(uint listId) const;

    static QTreeWidgetItem* MakeItem(const FaxListRow& row);
    static uint ListIdOf(const QTreeWidgetItem* item);
    // The list ids of the rows shown, in the list's order.
    QList<uint> ShownFaxIds() const override;
    QList<uint> SelectedFaxIds() const override;

private:
    void AddRows(const QList<FaxListRow>& rows);

    QTreeWidget* m_pList;
    bool m_bColumnsNew = false; // the box's columns were made for this box
};
