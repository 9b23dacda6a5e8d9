#include "CSVFile.h"

#include "DebugOutput.h"
#include "FileUtil.h"
#include "StrUtil.h"
#include "TextEncodingPolicy.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

CSVFile::~CSVFile() = default;

bool CSVFile::Open(const char* path)
{
    if (path == nullptr)
        return false;
    if (m_stream.is_open())
        m_stream.close();
    m_stream.clear();
    Clear();
    m_header.clear();
    // A folder opens as a stream on Linux but holds no lines: not a file.
    if (FileExists(path))
        m_stream.open(NativePath(path), std::ios::in | std::ios::binary);
    if (!m_stream.is_open())
    {
        OutputDebugText(FormatString("open csv file FAILED!: [%s]\n", path));
        return false;
    }
    OutputDebugText(FormatString("Open csv file OK: [%s]\n", path));
    m_path = path;
    Parse();
    return true;
}

namespace
{
bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The end of the line that starts at begin: its first line break, or the end.
size_t LineEnd(const std::string& text, size_t begin)
{
    size_t p = begin;
    while (p < text.size() && !IsLineBreak(text[p]))
        ++p;
    return p;
}

// After the line break at p (CR LF, LF or a lone CR).
size_t AfterLineBreak(const std::string& text, size_t p)
{
    if (p < text.size() && text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n')
        return p + 2;
    return std::min(text.size(), p + 1);
}

// The end of the record that starts at begin. A field in double quotes may
// hold line breaks, so only a break outside quotes ends the record; a quote
// opens a field only at its start. A quoted field that is never closed
// would swallow the rest of the file: its record then ends at its own line.
size_t RecordEnd(const std::string& text, size_t begin, char separator)
{
    bool inQuotes = false;
    bool fieldStart = true;
    for (size_t p = begin; p < text.size(); ++p)
    {
        const char c = text[p];
        if (inQuotes)
        {
            if (c == '"' && p + 1 < text.size() && text[p + 1] == '"')
                ++p;
            else if (c == '"')
                inQuotes = false;
            continue;
        }
        if (IsLineBreak(c))
            return p;
        if (c == '"' && fieldStart)
            inQuotes = true;
        fieldStart = c == separator;
    }
    return inQuotes ? LineEnd(text, begin) : text.size();
}

// Office suites save "Unicode text" (and "Text (tab delimited)") with tabs
// between the cells: a first line with tabs and no comma is such a table.
char SeparatorOf(const std::string& text)
{
    const std::string first = text.substr(0, LineEnd(text, 0));
    return first.find('\t') != std::string::npos && first.find(',') == std::string::npos ? '\t'
                                                                                         : ',';
}

// Cells of nothing but blanks, as spreadsheets write their empty rows
// (",,,"), are no row: kept, they would read as contacts without anything.
bool IsBlankRow(const CSVFile::Row& cells)
{
    for (const std::string& cell : cells)
        if (cell.find_first_not_of(" \t") != std::string::npos)
            return false;
    return true;
}
} // namespace

void CSVFile::Parse()
{
    std::string text((std::istreambuf_iterator<char>(m_stream)), std::istreambuf_iterator<char>());
    // A table saved as "Unicode" (UTF-16, with or without its mark) is read
    // as UTF-8, which the readers of its cells take like any UTF-8 table.
    QByteArray utf8;
    if (TextEncodingPolicy::WideToUtf8(QByteArray::fromRawData(text.data(), int(text.size())),
                                       &utf8))
        text.assign(utf8.constData(), size_t(utf8.size()));
    const char separator = SeparatorOf(text);
    int record = 0;
    for (size_t begin = 0; begin < text.size();)
    {
        const size_t end = RecordEnd(text, begin, separator);
        ++record;
        Row cells;
        SplitLine(text.data() + begin, int(end - begin), cells, separator);
        begin = AfterLineBreak(text, end);
        if (IsBlankRow(cells))
            continue;
        m_columnCount = std::max(m_columnCount, int(cells.size()));
        m_rows.push_back(std::move(cells));
        m_sourceRows.push_back(record);
        if (m_rows.size() == 1)
            m_header = m_rows.front();
    }
}

int CSVFile::GetSourceRow(int row) const
{
    return row < 1 || row > GetRowCount() ? 0 : m_sourceRows[size_t(row - 1)];
}

std::string CSVFile::readString(int row, int column) const
{
    if (row < 1 || row > GetRowCount())
    {
        OutputDebugText(FormatString("CSVFile::readString() CANNOT GET ROW[%d]!\n", row));
        return std::string();
    }
    const Row& cells = m_rows[size_t(row - 1)];
    if (column < 1 || column > int(cells.size()))
    {
        OutputDebugText(FormatString("CSVFile::readString() CANNOT GET COLUMN[%d]!\n", column));
        return std::string();
    }
    return cells[size_t(column - 1)];
}

int CSVFile::FindColumn(const char* name) const
{
    if (name == nullptr)
        return -1;
    const auto found = std::find(m_header.begin(), m_header.end(), name);
    return found == m_header.end() ? -1 : int(found - m_header.begin());
}

bool CSVFile::DeleteRow(int row)
{
    if (row < 1 || row > GetRowCount())
        return false;
    m_rows.erase(m_rows.begin() + (row - 1));
    m_sourceRows.erase(m_sourceRows.begin() + (row - 1));
    return true;
}

bool CSVFile::Clear()
{
    m_rows.clear();
    m_sourceRows.clear();
    m_columnCount = 0;
    return true;
}

bool CSVFile::SaveAs(const char* path)
{
    if (path == nullptr)
        return false;
    std::string content;
    for (const Row& row : m_rows)
        content += FormatRow(row);
    if (!WriteWholeFile(path, content, int(content.size())))
        return false;
    OutputDebugText(FormatString("save as csv file: [%s] SUCCESS!\n", path));
    return true;
}

std::string CSVFile::FormatRow(const Row& row)
{
    std::string line;
    for (size_t i = 0; i < row.size(); ++i)
    {
        if (i > 0)
            line += ',';
        std::string cell;
        for (const char c : row[i])
        {
            cell += c;
            if (c == '"')
                cell += '"';
        }
        // Cells with a quote, a comma or a line break are quoted, so that
        // they read back as one cell.
        if (row[i].find_first_of(",\"\r\n") != std::string::npos)
            cell = '"' + cell + '"';
        line += cell;
    }
    return line + "\r\n";
}

void CSVFile::SplitLine(const std::string& line, Row& cells)
{
    SplitLine(line.data(), int(line.size()), cells);
}

void CSVFile::SplitLine(const char* bytes, int length, Row& cells, char separator)
{
    cells.clear();
    bool inQuotes = false;
    bool fieldStart = true;
    std::string piece;
    for (int i = 0; i < length; ++i)
    {
        const char c = bytes[i];
        if (c == '\0')
        {
            // A line cut by a zero byte right after a comma keeps that
            // last, empty field as a blank cell.
            if (i >= 1 && bytes[i - 1] == separator)
                piece += ' ';
            break;
        }
        if (inQuotes && c == '"')
        {
            if (i + 1 < length && bytes[i + 1] == '"')
            {
                piece += '"';
                ++i;
            }
            else
            {
                inQuotes = false;
            }
            continue;
        }
        // A quote opens a quoted field only at the field's start; inside a
        // bare field it is text (5" disk).
        if (c == '"' && fieldStart)
        {
            inQuotes = true;
            fieldStart = false;
            continue;
        }
        if (c == separator && !inQuotes)
        {
            cells.push_back(piece);
            piece.clear();
            fieldStart = true;
            continue;
        }
        fieldStart = false;
        piece += c;
    }
    // An empty field at the end of the line is not a cell.
    if (!piece.empty())
        cells.push_back(piece);
}
