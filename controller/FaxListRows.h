#pragma once

#include "ControlTypes.h"

#include <QList>

class QTreeWidgetItem;

// The main window's fax list as the controller fills and reads it: rows
// carry their fax's list id.
class FaxListRows
{
public:
    virtual ~FaxListRows() = default;

    // A box's list shown anew, then its rows in.
    virtual void BeginBox(CURRENT_SEL_GROUPS box) = 0;
    virtual void EndBox(CURRENT_SEL_GROUPS box) = 0;

    virtual void Clear() = 0;
    virtual void SelectFirstRow() = 0;
    virtual void MakeCurrent(QTreeWidgetItem* row) = 0;
    // The current row's list id; 0 for none.
    virtual uint CurrentFaxId() const = 0;
    virtual QTreeWidgetItem* FindRow(uint listId) const = 0;
    // The list ids of the rows shown, in the list's order.
    virtual QList<uint> ShownFaxIds() const = 0;
    virtual QList<uint> SelectedFaxIds() const = 0;
};
