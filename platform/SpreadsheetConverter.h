#pragma once

#include <QString>

// Our stand-in for saving a workbook as CSV through a spreadsheet
// application: .xls workbooks (BIFF) are read with FreeXL; any other
// workbook goes through LibreOffice when it is installed. The CSV holds the
// first worksheet, GBK text, cells separated by commas and quoted where
// needed, CR LF line ends, as the spreadsheet application writes it.
class SpreadsheetConverter
{
public:
    enum Result
    {
        Done = 0,        // the caller looks for the CSV file
        NoConverter = 3, // nothing here can read this workbook
    };

    static Result ToCsv(const QString& workbook, const QString& csv);

    // The office program used for other formats; empty means search the
    // PATH for "soffice". Tests point it at a program of their own or at
    // nothing.
    static void SetOfficeProgram(const QString& program);

private:
    enum class BiffRead
    {
        Written,
        NotBiff,
        Failed,
    };
    static BiffRead BiffToCsv(const QString& workbook, const QString& csv);
    static Result OfficeToCsv(const QString& workbook, const QString& csv);
    static QString OfficeProgram();
};
