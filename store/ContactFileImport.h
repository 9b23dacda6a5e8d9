#pragma once

#include "ContactImportReport.h"

#include <QString>

#include <functional>

class CObjAddressBookDB;

// Puts the contacts of a file into one group of the personal book: a CSV
// file or a spreadsheet (CObjContactImport) or a vCard file (VCardFile),
// told apart by content as well as by name. Every row is accounted for in
// the report: added, merged, or refused with its reason. Rows are taken as
// they are read, so a table of any length costs no more than its rows as
// text. Runs on any one thread, with a book opened on that thread.
class ContactFileImport
{
public:
    // Told the rows taken so far, every kProgressRows rows; false stops the
    // import, which then leaves the book as it was.
    using Progress = std::function<bool(int rowsTaken)>;
    static constexpr int kProgressRows = 500;

    static ContactImportReport Import(CObjAddressBookDB& db, const QString& path, int groupID,
                                      const Progress& progress = {});
    // The failure of an import stopped by its caller.
    static QString StoppedText();
};
