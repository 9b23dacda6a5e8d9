#pragma once

#include "NormalizeFaxNumber.h"

#include <QList>
#include <QString>
#include <QStringList>

// A row of the file that gave no number, and why.
struct RefusedFaxNumber
{
    int row = 0;     // as a spreadsheet shows the file (the titles are row 1)
    QString written; // the cell as it stands (empty when the row had none)
    QString reason;
};

struct FaxNumberImportReport
{
    int openResult = 0;              // CObjContactImport::Open's result
    QStringList numbers;             // each number once, in the order first met
    QStringList names;               // the 姓名 of each number, empty where none
    QList<RefusedFaxNumber> refused; // in row order
    int duplicates = 0;              // numbers met again and left out
    bool stoppedAtMax = false;       // reading stopped at max numbers
};

// The fax numbers of a contact file (CSV or spreadsheet) for the compose
// window, and what became of every row. Reading stops once max numbers are
// found (0: no limit).
FaxNumberImportReport ImportFaxNumbersReported(const QString& file, int max);

// The numbers alone: empty when the file is missing or cannot be read as
// contacts.
QStringList ImportFaxNumbers(const QString& file, int max);
