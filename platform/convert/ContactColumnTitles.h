#pragma once

#include <QString>

// The titles a contact table's columns go by, in simplified and traditional
// Chinese: the contact import finds its columns by them, and the spreadsheet
// reader the sheet that holds the contacts. Cells are compared whole.
class ContactColumnTitles
{
public:
    enum class Column
    {
        None,
        Name,
        Fax,
        Company,
        Mobile,
    };

    // The column a title names; None for any other text.
    static Column ColumnOf(const QString& title);
};
