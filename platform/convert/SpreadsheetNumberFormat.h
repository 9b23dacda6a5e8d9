#pragma once

#include <QString>

// A number as a spreadsheet shows it under the cell's number format, for
// the formats that make digits: placeholders 0 and # with literal text
// between them ("000-00000000" shows 2363001234 as 023-63001234, "0"####
// keeps a leading 0, 000000000000 pads with zeros, "023-"General writes
// the area code before a local number). A phone list's numbers
// are whole, so only whole numbers are formatted.
class SpreadsheetNumberFormat
{
public:
    // The text the format makes of value; empty when the format is General
    // alone,
    // holds anything else (decimals, thousands, dates, percent, text "@",
    // colours or conditions) or value is no whole number from 0 to 10^16.
    static QString Apply(double value, const QString& format);
};
