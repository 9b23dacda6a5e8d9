#pragma once

#include "BookTypes.h"
#include "ContactColumnTitles.h"
#include "CsvRowDecoder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSVFile;

// Reads contacts from a file the user picks: a CSV file, or a spreadsheet
// that is first turned into CSV. The first row names the columns; the column
// titled 传真 (fax; also 传真号码, 传真号) is required; 姓名 (name), 公司
// (company) and 手机 (mobile) are read when present. Each data
// row then gives one contact's name and fax number.
//
// The CSV text may be GBK or GB18030 (as Chinese Windows programs save it)
// or UTF-8 (as Linux programs save it, with or without byte-order mark), and
// files put together from several programs mix them: each row is read in
// its own encoding (CsvRowDecoder), and the contacts come out in GBK, a
// character GBK lacks (𠮷) in its four-byte GB18030 form, kept whole.
//
// Rows that give no contact are skipped and listed with their reason: a row
// without a fax number, a row whose text is in no known encoding. Nothing is
// turned into "?" or garbage.
//
// GUI thread only.
class CObjContactImport
{
public:
    // Results of Open. 0, 1 and 3 keep their old meanings; every other
    // non-zero result is a failure as well.
    enum OpenResult
    {
        IMPORT_READY = 0,
        IMPORT_NO_FAX_COLUMN = 1, // a table, but no column titled 传真 (or 传真号码, 传真号)
        IMPORT_NO_CONVERTER = 3,        // a spreadsheet, and nothing here converts it
        IMPORT_NO_ROWS = 4,             // nothing below the titles (or nothing at all)
        IMPORT_UNREADABLE = 5,          // missing, unreadable, or not text
        IMPORT_NOT_A_TABLE = 6,         // a picture, PDF, document ...: GetContent says which
        IMPORT_OFFICE_PIPE_FOREIGN = 8, // LibreOffice's pipe is another user's: not converted
        IMPORT_WEB_PAGE_ONLINE = 9,     // a web page, where LibreOffice cannot run offline
    };

    enum class RowProblem
    {
        NoFaxNumber,
        NotText, // whole text in no encoding the text policy reads
    };

    struct SkippedRow
    {
        int row; // as a spreadsheet shows the file (the titles are row 1)
        RowProblem problem;
    };

    // Turns the workbook into a CSV file (both GBK paths): 0 when done (the
    // CSV file may still be missing), 3 when no converter is available, any
    // other value a failure of the conversion.
    using SpreadsheetToCsv =
        std::function<int(const std::string& workbook, const std::string& csv)>;

    // Without a converter of the caller's, the client's own (CExFun::XlsToCsv),
    // which takes the sheet the workbook was saved on, or else the first
    // sheet with a 传真 title.
    explicit CObjContactImport(SpreadsheetToCsv toCsv = {});
    ~CObjContactImport();
    CObjContactImport(const CObjContactImport&) = delete;
    CObjContactImport& operator=(const CObjContactImport&) = delete;

    // Only the fax numbers are wanted (the compose window's number import):
    // a name that cannot be read is left empty and does not cost the row.
    // Call before Open.
    void ReadFaxNumbersOnly() { m_bFaxOnly = true; }

    // Prepares the file (GBK path) and reads its titles: an OpenResult, or a
    // failure of the spreadsheet conversion passed on unchanged. A path
    // whose extension is not ".csv" or ".txt" (any case) is a spreadsheet;
    // a ".csv" or ".txt" file that holds a workbook is converted as one,
    // and one that holds some other kind of file is refused, naming it.
    int Open(const std::string& path);
    // What the file refused as IMPORT_NOT_A_TABLE holds, for the user
    // (GBK): "PDF文档", "PNG图片".
    const std::string& GetContent() const { return m_strContent; }

    // Name and FaxNum of out from the next data row that gives a contact;
    // false when there is none left or the importer was not opened (both
    // fields are then emptied). Rows passed over are added to SkippedRows.
    bool ReadNext(BOOK_PEOPLE_INFO* out);

    // The row of the contact ReadNext gave last, numbered as SkippedRow.row.
    int GetRowNumber() const { return m_nRowNumber; }
    const std::vector<SkippedRow>& GetSkippedRows() const { return m_skipped; }

    // Texts for the user, in GBK: why Open failed ("" for IMPORT_READY) and
    // why a row was skipped.
    static std::string ResultText(int result);
    static std::string ProblemText(RowProblem problem);

private:
    int ReadTitles();
    // The column is the one the title names.
    void TakeTitle(ContactColumnTitles::Column titled, int column);
    bool TakeRow(int row, BOOK_PEOPLE_INFO* out);
    std::string ReadableName(const CsvRowDecoder::Row& cells) const;

    std::unique_ptr<CSVFile> m_table;
    SpreadsheetToCsv m_toCsv;
    std::vector<SkippedRow> m_skipped;
    std::string m_strContent;
    std::string m_strSourceEncoding; // the whole table's, for rows too short to tell
    int m_nNextRow = 0;
    int m_nNameColumn = 0;
    int m_nFaxColumn = 0;
    int m_nCompanyColumn = 0;
    int m_nMobileColumn = 0;
    int m_nState = 0;
    int m_nRowNumber = 0;
    bool m_bFaxOnly = false;
};
