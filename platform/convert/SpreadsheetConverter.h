#pragma once

#include <QString>

// Our stand-in for saving a workbook as CSV through a spreadsheet
// application: .xls workbooks (BIFF) are read with FreeXL; any other
// workbook is first saved as .xls by LibreOffice, when it is installed.
//
// The CSV holds one worksheet, the one a spreadsheet application saves: the
// sheet the workbook was saved on (its active tab). When the caller names a
// column title that sheet lacks, the first visible sheet that has it in its
// first row is taken instead: a contact list kept on the second sheet is
// found whichever sheet was last looked at.
//
// The CSV text is GB18030, which is GBK for every character GBK has, so
// names GBK cannot hold arrive intact instead of as "?". Cells are separated
// by commas and quoted where needed, lines end in CR LF. Whole numbers are
// written with all their digits (a fax number stored as a number is no
// "1.06552E+10"), and as the user saw them where the cell's number format
// makes digits ("000-00000000", a leading "0"). A formula cell gives the
// value the workbook was saved with.
class SpreadsheetConverter
{
public:
    enum Result
    {
        Done = 0,        // the CSV file is written
        NoConverter = 3, // nothing here can read this workbook
        Unreadable,      // missing or damaged, or LibreOffice made nothing of it: no CSV
        NoProfile,       // LibreOffice's private profile could not be made: no CSV
        TimedOut,        // LibreOffice ran past its time limit and was stopped: no CSV
        ForeignPipe,     // LibreOffice's pipe is another user's: not started, no CSV
        WebPageOnline,   // a web page, and LibreOffice cannot run offline here: no CSV
    };

    static Result ToCsv(const QString& workbook, const QString& csv,
                        const QString& wantedTitle = QString());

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
    static BiffRead BiffToCsv(const QString& workbook, const QString& csv,
                              const QString& wantedTitle);
    static Result OfficeToCsv(const QString& workbook, const QString& csv,
                              const QString& wantedTitle);
    static QString OfficeProgram();
};
