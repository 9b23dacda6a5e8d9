#include "CSVFile.h"

#include "FileUtil.h"

#include <algorithm>
#include <cstdio>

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
        std::printf("open csv file FAILED!: [%s]\n", path);
        return false;
    }
    std::printf("Open csv file OK: [%s]\n", path);
    m_path = path;
    Parse();
    return true;
}

void CSVFile::Parse()
{
    std::string line;
    while (std::getline(m_stream, line))
    {
        // Files written on Windows end their lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Row cells;
        if (!line.empty())
            SplitLine(line, cells);
        if (cells.empty())
            continue;
        m_columnCount = std::max(m_columnCount, int(cells.size()));
        m_rows.push_back(std::move(cells));
        if (m_rows.size() == 1)
            m_header = m_rows.front();
    }
}

std::string CSVFile::readString(int row, int column) const
{
    if (row < 1 || row > GetRowCount())
    {
        std::printf("CSVFile::readString() CANNOT GET ROW[%d]!\n", row);
        return std::string();
    }
    const Row& cells = m_rows[size_t(row - 1)];
    if (column < 1 || column > int(cells.size()))
    {
        std::printf("CSVFile::readString() CANNOT GET COLUMN[%d]!\n", column);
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
    return true;
}

bool CSVFile::Clear()
{
    m_rows.clear();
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
    std::printf("save as cvs file: [%s] SUCCESS!\n", path);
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
        // A quote in a bare cell would be read as the start of a quoted
        // field, so such cells are quoted as well as those with commas.
        if (row[i].find_first_of(",\"") != std::string::npos)
            cell = '"' + cell + '"';
        line += cell;
    }
    return line + "\r\n";
}

void CSVFile::SplitLine(const std::string& line, Row& cells)
{
    SplitLine(line.data(), int(line.size()), cells);
}

void CSVFile::SplitLine(const char* bytes, int length, Row& cells)
{
    cells.clear();
    bool inQuotes = false;
    std::string piece;
    for (int i = 0; i < length; ++i)
    {
        const char c = bytes[i];
        if (c == '\0')
        {
            // A line cut by a zero byte right after a comma keeps that
            // last, empty field as a blank cell.
            if (i >= 1 && bytes[i - 1] == ',')
                piece += ' ';
            break;
        }
        if (c == '"')
        {
            if (inQuotes && i + 1 < length && bytes[i + 1] == '"')
            {
                piece += '"';
                ++i;
            }
            else
            {
                inQuotes = !inQuotes;
            }
            continue;
        }
        if (c == ',' && !inQuotes)
        {
            cells.push_back(piece);
            piece.clear();
            continue;
        }
        piece += c;
    }
    // An empty field at the end of the line is not a cell.
    if (!piece.empty())
        cells.push_back(piece);
}
