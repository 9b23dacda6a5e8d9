#pragma once

#include <fstream>
#include <string>
#include <vector>

// A comma-separated text file read whole into rows of cells, handed out by
// 1-based row and column. Cells are byte strings in whatever code page the
// file uses. A field in double quotes may hold commas and doubled quotes; a
// line break always ends a row. Blank lines are not rows. Diagnostics go to
// the standard output. GUI thread only.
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
    int GetRowCount() const { return int(m_rows.size()); }

    // 0-based position of the first header cell equal to name; -1 for none.
    int FindColumn(const char* name) const;
    // Removes the 1-based row; the column count stays.
    bool DeleteRow(int row);
    bool Clear();
    void SetFlag(unsigned char flag) { m_flag = flag; }

    // Writes the table back (replacing the file whole), quoting cells that
    // hold a comma or a double quote.
    bool SaveAs(const char* path);
    bool Save() { return SaveAs(m_path.c_str()); }

    // Splits one line into cells (cleared first).
    static void SplitLine(const std::string& line, Row& cells);
    static void SplitLine(const char* bytes, int length, Row& cells);

private:
    void Parse();
    static std::string FormatRow(const Row& row);

    std::ifstream m_stream;
    std::string m_path;
    std::vector<Row> m_rows;
    Row m_header;
    int m_columnCount = 0;
    unsigned char m_flag = 0;
};
