#include "CObjContactImport.h"

#include "CExFun.h"
#include "CSVFile.h"
#include "DocumentSniffer.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <optional>

namespace
{

const char* const kUtf8Bom = "\xEF\xBB\xBF";

std::string UpperExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

using Content = DocumentSniffer::Content;

// Workbooks, whatever their name says: converted as what they are.
bool IsWorkbook(Content content)
{
    return content == Content::Xls || content == Content::Xlsx || content == Content::Ods ||
           content == Content::Odp || content == Content::Odg || content == Content::OpenDocument ||
           content == Content::OfficeOpenXml;
}

// What can be no table of text at all, however it is named.
bool IsNoTable(Content content)
{
    switch (content)
    {
    case Content::Text:
    case Content::Html:
    case Content::Unknown: // UTF-16 text among others: the table reader decides
        return false;
    default:
        return !IsWorkbook(content);
    }
}

bool IsBlank(const std::string& cell)
{
    return cell.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A number the spreadsheet was told to keep as text, as CSV exports write
// it: ="01065521234" (a formula giving the text) or '01065521234 (typed
// with a leading apostrophe); the digits with their leading 0 are the cell.
std::string WithoutTextGuard(const std::string& cell)
{
    const size_t start = cell.find_first_not_of(" \t");
    if (start == std::string::npos)
        return cell;
    const size_t end = cell.find_last_not_of(" \t\r\n") + 1;
    if (cell.compare(start, 2, "=\"") == 0 && end >= start + 3 && cell[end - 1] == '"')
        return cell.substr(start + 2, end - start - 3);
    if (cell[start] == '\'')
        return cell.substr(start + 1, end - start - 1);
    return cell;
}

} // namespace

CObjContactImport::CObjContactImport(SpreadsheetToCsv toCsv)
    : m_table(std::make_unique<CSVFile>()), m_toCsv(std::move(toCsv))
{
    if (!m_toCsv)
        m_toCsv = [](const std::string& workbook, const std::string& csv)
        { return CExFun::XlsToCsv(workbook.c_str(), csv.c_str(), LocalText("传真")); };
}

CObjContactImport::~CObjContactImport() = default;

int CObjContactImport::Open(const std::string& path)
{
    // A spreadsheet becomes CSV in a folder of this import alone (owner
    // only, fresh each time, removed afterwards): no other user can plant a
    // file there, and a conversion that writes nothing finds no older file.
    // Text tables are named .csv, or .txt as office suites save "Unicode
    // text"; a workbook renamed to either is converted as the workbook it is.
    std::unique_ptr<QTemporaryDir> convertDir;
    std::string csvPath = path;
    std::string workbook = path;
    const std::string extension = UpperExtension(path);
    m_strContent.clear();
    if (extension == ".CSV" || extension == ".TXT")
    {
        const Content content = DocumentSniffer::Sniff(GbkCodec::PathFromGbk(path));
        if (IsNoTable(content))
        {
            m_strContent = GbkCodec::FromUnicode(DocumentSniffer::Describe(content));
            return IMPORT_NOT_A_TABLE;
        }
        if (IsWorkbook(content))
        {
            convertDir = std::make_unique<QTemporaryDir>();
            const QString named = convertDir->filePath(QStringLiteral("workbook") +
                                                       DocumentSniffer::UsualSuffix(content));
            if (!convertDir->isValid() || !QFile::copy(GbkCodec::PathFromGbk(path), named))
                return IMPORT_UNREADABLE;
            workbook = GbkCodec::PathToGbk(named);
        }
    }
    if (workbook != path || (extension != ".CSV" && extension != ".TXT"))
    {
        if (!convertDir)
            convertDir = std::make_unique<QTemporaryDir>();
        if (!convertDir->isValid())
            return IMPORT_UNREADABLE;
        csvPath = GbkCodec::PathToGbk(convertDir->filePath(QStringLiteral("temp.csv")));
        const int converted = m_toCsv(workbook, csvPath);
        if (converted != 0)
            return converted;
    }

    m_nState = 1;
    m_nNextRow = 0;
    m_nRowNumber = 0;
    m_skipped.clear();
    // The table reads the whole file here; the conversion folder may go.
    if (!m_table->Open(csvPath.c_str()))
        return IMPORT_UNREADABLE;
    if (m_table->GetRowCount() < 1)
        return IMPORT_NO_ROWS;
    const int titles = ReadTitles();
    if (titles != IMPORT_READY)
        return titles;
    if (m_table->GetRowCount() < 2)
        return IMPORT_NO_ROWS;
    m_nNextRow = 2;
    return IMPORT_READY;
}

int CObjContactImport::ReadTitles()
{
    CsvRowDecoder::Row titles = *m_table->GetRowCells(1);
    if (!titles.empty() && titles[0].compare(0, 3, kUtf8Bom) == 0)
        titles[0].erase(0, 3);

    std::vector<const CsvRowDecoder::Row*> rows;
    for (int row = 1; row <= m_table->GetRowCount(); ++row)
        rows.push_back(m_table->GetRowCells(row));
    m_strSourceEncoding = CsvRowDecoder::SourceEncoding(rows);
    m_nNameColumn = m_nFaxColumn = m_nCompanyColumn = m_nMobileColumn = 0;
    bool anyText = false;
    // Cells are compared whole; a title found twice counts at its later column.
    for (int column = 1; column <= int(titles.size()); ++column)
    {
        std::vector<std::string> title;
        const auto decoded =
            CsvRowDecoder::Decode(titles, {column - 1}, &title, m_strSourceEncoding);
        anyText = anyText || decoded != CsvRowDecoder::Result::NotText;
        if (decoded != CsvRowDecoder::Result::Ok)
            continue;
        TakeTitle(ContactColumnTitles::ColumnOf(GbkCodec::ToUnicode(title[0])), column);
    }
    // A first row without any text is no table of ours (a binary file).
    if (!anyText)
        return IMPORT_UNREADABLE;
    return m_nFaxColumn == 0 ? IMPORT_NO_FAX_COLUMN : IMPORT_READY;
}

void CObjContactImport::TakeTitle(ContactColumnTitles::Column titled, int column)
{
    using Column = ContactColumnTitles::Column;
    switch (titled)
    {
    case Column::Name:
        m_nNameColumn = column;
        break;
    case Column::Fax:
        m_nFaxColumn = column;
        break;
    case Column::Company:
        m_nCompanyColumn = column;
        break;
    case Column::Mobile:
        m_nMobileColumn = column;
        break;
    case Column::None:
        break;
    }
}

bool CObjContactImport::TakeRow(int row, BOOK_PEOPLE_INFO* out)
{
    const CsvRowDecoder::Row& cells = *m_table->GetRowCells(row);
    const int fax = m_nFaxColumn - 1;
    const int name = m_bFaxOnly ? -1 : m_nNameColumn - 1;
    const int company = m_bFaxOnly ? -1 : m_nCompanyColumn - 1;
    const int mobile = m_bFaxOnly ? -1 : m_nMobileColumn - 1;
    std::optional<RowProblem> problem;
    std::vector<std::string> text;
    if (size_t(fax) >= cells.size() || IsBlank(cells[size_t(fax)]))
        problem = RowProblem::NoFaxNumber;
    else
        switch (
            CsvRowDecoder::Decode(cells, {name, fax, company, mobile}, &text, m_strSourceEncoding))
        {
        case CsvRowDecoder::Result::Ok:
            break;
        case CsvRowDecoder::Result::NotText:
            problem = RowProblem::NotText;
            break;
        }
    if (problem)
    {
        m_skipped.push_back({m_table->GetSourceRow(row), *problem});
        return false;
    }
    out->Name = WithoutTextGuard(text[0]);
    out->FaxNum = WithoutTextGuard(text[1]);
    out->CorpName = WithoutTextGuard(text[2]);
    out->CellPhone = WithoutTextGuard(text[3]);
    if (m_bFaxOnly)
        out->Name = ReadableName(cells);
    m_nRowNumber = m_table->GetSourceRow(row);
    return true;
}

// The row's name when it reads as text, else empty: with fax numbers only
// wanted, a name that cannot be read does not cost the row.
std::string CObjContactImport::ReadableName(const CsvRowDecoder::Row& cells) const
{
    std::vector<std::string> text;
    if (m_nNameColumn < 1 ||
        CsvRowDecoder::Decode(cells, {m_nNameColumn - 1}, &text, m_strSourceEncoding) !=
            CsvRowDecoder::Result::Ok)
        return std::string();
    return text[0];
}

bool CObjContactImport::ReadNext(BOOK_PEOPLE_INFO* out)
{
    if (m_nState != 1)
        return false;
    while (m_nNextRow >= 2 && m_nNextRow <= m_table->GetRowCount())
    {
        if (TakeRow(m_nNextRow++, out))
            return true;
    }
    out->Name.clear();
    out->FaxNum.clear();
    return false;
}

std::string CObjContactImport::ResultText(int result)
{
    switch (result)
    {
    case IMPORT_READY:
        return std::string();
    case IMPORT_NO_FAX_COLUMN:
        return LocalText("文件第一行没有“传真”列");
    case IMPORT_NO_CONVERTER:
        return LocalText("没有可以读取这种电子表格的程序");
    case IMPORT_NO_ROWS:
        return LocalText("文件中没有联系人");
    case IMPORT_UNREADABLE:
        return LocalText("无法读取该文件");
    case IMPORT_NOT_A_TABLE:
        return LocalText("该文件不是联系人表格（CSV文件或电子表格）");
    case IMPORT_OFFICE_PIPE_FOREIGN:
        return LocalText("LibreOffice的通信管道属于本机的另一个用户，为防止联系人被他人读取，"
                         "没有转换该电子表格。请告知系统管理员");
    case IMPORT_WEB_PAGE_ONLINE:
        return LocalText("该文件是网页。本机无法让转换程序断开网络，转换网页会从网上取回它引用的"
                         "内容，所以没有转换。请把它另存为CSV文件后再导入");
    default:
        return LocalText("电子表格转换失败");
    }
}

std::string CObjContactImport::ProblemText(RowProblem problem)
{
    switch (problem)
    {
    case RowProblem::NoFaxNumber:
        return LocalText("没有传真号码");
    case RowProblem::NotText:
        return LocalText("文字的编码无法识别(不是UTF-8、GBK、Big5等编码能完整读出的文字)");
    }
    return std::string();
}
