#include "CObjContactImport.h"

#include "CExFun.h"
#include "CSVFile.h"
#include "Charset.h"
#include "FileUtil.h"
#include "GbkCodec.h"
#include "LocalText.h"

#include <QFile>
#include <QTemporaryDir>
#include <cctype>

namespace
{

const int kNotATable = 1;
const char* const kUtf8Bom = "\xEF\xBB\xBF";

std::string UpperExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

struct CObjContactImport::ColumnTitles
{
    const char* name;
    const char* fax;
    const char* company;
    const char* mobile;
};

CObjContactImport::CObjContactImport(SpreadsheetToCsv toCsv)
    : m_table(std::make_unique<CSVFile>()), m_toCsv(std::move(toCsv))
{
    if (!m_toCsv)
        m_toCsv = [](const std::string& workbook, const std::string& csv)
        { return CExFun::XlsToCsv(workbook.c_str(), csv.c_str()); };
}

CObjContactImport::~CObjContactImport() = default;

int CObjContactImport::Open(const std::string& path)
{
    // A spreadsheet becomes CSV in a folder of this import alone (owner
    // only, fresh each time, removed afterwards): no other user can plant a
    // file there, and a conversion that writes nothing finds no older file.
    std::unique_ptr<QTemporaryDir> convertDir;
    std::string csvPath = path;
    if (UpperExtension(path) != ".CSV")
    {
        convertDir = std::make_unique<QTemporaryDir>();
        if (!convertDir->isValid())
            return kNotATable;
        csvPath = GbkCodec::PathToGbk(convertDir->filePath(QStringLiteral("temp.csv")));
        QFile::remove(convertDir->filePath(QStringLiteral("temp.csv")));
        const int converted = m_toCsv(path, csvPath);
        if (converted != 0)
            return converted;
    }

    m_nState = 1;
    // The table reads the whole file here; the conversion folder may go.
    if (!m_table->Open(csvPath.c_str()))
        return kNotATable;
    if (m_table->GetColumnCount() < 1 || m_table->GetRowCount() < 2)
        return kNotATable;

    static const ColumnTitles gbkTitles{LocalText("姓名"), LocalText("传真"), LocalText("公司"),
                                        LocalText("手机")};
    static const ColumnTitles utf8Titles{"姓名", "传真", "公司", "手机"};
    m_bUtf8 = false;
    FindColumns(gbkTitles);
    if (m_nFaxColumn == 0)
    {
        m_bUtf8 = true;
        FindColumns(utf8Titles);
    }
    if (m_nFaxColumn == 0)
        return kNotATable;
    m_nNextRow = 2;
    return 0;
}

void CObjContactImport::FindColumns(const ColumnTitles& titles)
{
    m_nNameColumn = m_nFaxColumn = m_nCompanyColumn = m_nMobileColumn = 0;
    // Cells are compared whole; a title found twice counts at its later column.
    for (int column = 1; column <= m_table->GetColumnCount(); ++column)
    {
        std::string title = m_table->readString(1, column);
        if (column == 1 && title.compare(0, 3, kUtf8Bom) == 0)
            title.erase(0, 3);
        if (title == titles.name)
            m_nNameColumn = column;
        else if (title == titles.fax)
            m_nFaxColumn = column;
        else if (title == titles.company)
            m_nCompanyColumn = column;
        else if (title == titles.mobile)
            m_nMobileColumn = column;
    }
}

std::string CObjContactImport::Cell(int row, int column) const
{
    if (column < 1)
        return std::string();
    const std::string cell = m_table->readString(row, column);
    return m_bUtf8 ? Utf8ToAnsi(cell) : cell;
}

bool CObjContactImport::ReadNext(BOOK_PEOPLE_INFO* out)
{
    if (m_nState != 1)
        return false;
    if (m_nNextRow < 1 || m_nNextRow > m_table->GetRowCount())
    {
        out->Name.clear();
        out->FaxNum.clear();
        return false;
    }
    out->Name = Cell(m_nNextRow, m_nNameColumn);
    out->FaxNum = Cell(m_nNextRow, m_nFaxColumn);
    ++m_nNextRow;
    return true;
}
