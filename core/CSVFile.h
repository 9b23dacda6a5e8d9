#pragma once

#include <fstream>
#include <string>
#include <vector>

// A comma-separated text file read whole into rows of cells, handed out by
// 1-based row and column. Cells are byte strings in whatever code page the
// file uses. Quoting as RFC 4180 has it: a field that starts with a double
// quote may hold commas, doubled quotes and line breaks; elsewhere a quote is
// text. Lines ending in CR LF, LF or CR all end a row. Blank lines, and lines
// of empty cells only (",,,"), are not rows. Diagnostics go to the standard
// output. A table whose first line holds tabs and no comma has its cells
// separated by tabs ("Unicode text" and "Text (tab delimited)" as office
// suites save them). GUI thread only.
class CSVFile
{
public:
    using Row = std::vector<std::string>;

    CSVFile() = default;
    ~CSVFile();

    CSVFile(const CSVFile&) = delete;
    CSVFile& operator=(const CSVFile&) = delete;

    // Reads the whole file (a GBK path); false when it cannot be opened.
    bool Open(const char* path);
    bool IsOpen() const { return m_stream.is_open(); }

    // The cell at 1-based row and column; empty (with a message) when there
    // is none, which the caller cannot tell from an empty cell.
    std::string readString(int row, int column) const;
    // The largest number of cells of any row read.
    int GetColumnCount() const { return m_columnCount; }
    // All cells of the 1-based row; nullptr when there is no such row.
    const Row* GetRowCells(int row) const
    {
        return row < 1 || row > GetRowCount() ? nullptr : &m_rows[size_t(row - 1)];
    }
    int GetRowCount() const { return int(m_rows.size()); }
    // Where the 1-based row stands in the file: its row number as a
    // spreadsheet shows the file (blank rows counted, a row with line breaks
    // in quotes counted once); 0 for no such row.
    int GetSourceRow(int row) const;

    // 0-based position of the first header cell equal to name; -1 for none.
    int FindColumn(const char* name) const;
    // Removes the 1-based row; the column count stays.
    bool DeleteRow(int row);
    bool Clear();

    // Writes the table back (replacing the file whole), quoting cells that
    // hold a comma or a double quote.
    bool SaveAs(const char* path);
    bool Save() { return SaveAs(m_path.c_str()); }

    // Splits one row's text into cells (cleared first).
    static void SplitLine(const std::string& line, Row& cells);
    static void SplitLine(const char* bytes, int length, Row& cells, char separator = ',');

private:
    void Parse();
    static std::string FormatRow(const Row& row);

    std::ifstream m_stream;
    std::string m_path;
    std::vector<Row> m_rows;
    std::vector<int> m_sourceRows;
    Row m_header;
    int m_columnCount = 0;
};
