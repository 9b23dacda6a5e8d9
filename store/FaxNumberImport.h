#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Fax numbers as people and spreadsheets write them, made dialable.
//
// Accepted: digits grouped by spaces, dashes, dots or brackets; full-width
// digits and signs; a label before a colon ("传真：010-..."); the China
// prefixes +86 and 0086 (with or without "(0)"), dropped; other
// international numbers written with "+", which become "00" and the digits;
// an extension after 转, 分机, ext, x or #, or after a last group that
// follows a complete number ("010-65521234-8001"), dropped; the ".0" a
// spreadsheet adds to a number. A domestic number without its leading 0
// gets one. The result has 10 to 16 digits.
//
// Refused rather than guessed at: letters or other signs, two numbers in one
// cell, a number in exponent form whose digits were cut ("1.06552E+10"),
// and a wrong count of digits.
enum class FaxNumberProblem
{
    None,
    Empty,
    NotANumber,
    SeveralNumbers,
    DigitsLost,
    WrongLength,
};

// The dialable digits of written into number; None when it is a number.
FaxNumberProblem NormalizeFaxNumber(const QString& written, QString* number);
// Why a number was refused, for the user.
QString FaxNumberProblemText(FaxNumberProblem problem);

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
