#pragma once

#include "ControlTypes.h"

#include <QList>
#include <QString>

// The main window's fax list as the controller fills and reads it: rows are
// known by their fax's list id. A call about a fax whose row the list does
// not show (any more: a dialog's loop may have rebuilt it) changes nothing.
class FaxListRows
{
public:
    virtual ~FaxListRows() = default;

    // A box's list shown anew, then its rows in.
    virtual void BeginBox(CURRENT_SEL_GROUPS box) = 0;
    virtual void EndBox(CURRENT_SEL_GROUPS box) = 0;

    virtual void Clear() = 0;
    virtual void SelectFirstRow() = 0;
    // Makes the fax's row current; false when the list shows none.
    virtual bool MakeCurrent(uint listId) = 0;
    // The current row's list id; 0 for none.
    virtual uint CurrentFaxId() const = 0;
    virtual bool HasRow(uint listId) const = 0;
    // A cell of the fax's row; empty without one.
    virtual QString CellText(uint listId, int column) const = 0;
    virtual void SetCellText(uint listId, int column, const QString& text) = 0;
    virtual void RemoveRow(uint listId) = 0;
    // A fax a print job left out (its image is not here): its row is
    // unselected and marked.
    virtual void MarkNotPrinted(uint listId) = 0;
    // The list ids of the rows shown, in the list's order.
    virtual QList<uint> ShownFaxIds() const = 0;
    virtual QList<uint> SelectedFaxIds() const = 0;
};
