#pragma once

#include "BookTypes.h"

#include <functional>
#include <memory>
#include <string>

class CSVFile;

// Reads contacts from a file the user picks: a CSV file, or a spreadsheet
// that is first turned into CSV. The first row names the columns; the column
// titled 传真 (fax) is required, 姓名 (name) is read when present. Each data
// row then gives one contact's name and fax number.
//
// The CSV text may be GBK (as spreadsheets of Chinese Windows save it) or
// UTF-8 (as Linux programs save it, with or without byte-order mark); the
// titles tell which, and the contacts come out in GBK either way.
//
// GUI thread only.
class CObjContactImport
{
public:
    // Turns the workbook into a CSV file (both GBK paths): 0 when done (the
    // CSV file may still be missing), 3 when no converter is available, any
    // other value a failure of the conversion.
    using SpreadsheetToCsv =
        std::function<int(const std::string& workbook, const std::string& csv)>;

    // Without a converter of the caller's, the client's own (CExFun::XlsToCsv).
    explicit CObjContactImport(SpreadsheetToCsv toCsv = {});
    ~CObjContactImport();
    CObjContactImport(const CObjContactImport&) = delete;
    CObjContactImport& operator=(const CObjContactImport&) = delete;

    // Prepares the file (GBK path) and reads its titles: 0 ready; 1 the file
    // cannot be read as a table with a fax column; otherwise the failure of
    // the spreadsheet conversion, unchanged (3: no converter). A path whose
    // extension is not ".csv" (any case) is a spreadsheet.
    int Open(const std::string& path);

    // Name and FaxNum of out from the next data row; false when there is none
    // left or the importer was not opened (both fields are then emptied).
    bool ReadNext(BOOK_PEOPLE_INFO* out);

private:
    int ConvertSpreadsheet(const std::string& workbook, std::string* csv);
    struct ColumnTitles;
    void FindColumns(const ColumnTitles& titles);
    std::string Cell(int row, int column) const;

    std::unique_ptr<CSVFile> m_table;
    SpreadsheetToCsv m_toCsv;
    int m_nNextRow = 0;
    int m_nNameColumn = 0;
    int m_nFaxColumn = 0;
    int m_nCompanyColumn = 0;
    int m_nMobileColumn = 0;
    int m_nState = 0;
    bool m_bUtf8 = false;
};
