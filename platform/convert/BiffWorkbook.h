#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// What FreeXL does not tell about an Excel 97-2003 (BIFF5/BIFF8) workbook:
// its sheets in tab order with their kind and visibility, and the sheet it
// was saved on (the active tab of the WINDOW1 record), which is the sheet a
// spreadsheet application saves as CSV.
//
// Reads the "Workbook" (or older "Book") stream out of the OLE compound
// file itself. Every offset and chain in the file is checked against its
// size, so a damaged or hostile file gives false, never a read out of bounds
// or an endless loop.
class BiffWorkbook
{
public:
    enum SheetType
    {
        Worksheet = 0x00,
        MacroSheet = 0x01,
        Chart = 0x02,
        VbModule = 0x06,
    };

    struct Sheet
    {
        QString name;
        int type = Worksheet;
        bool hidden = false;    // hidden or very hidden
        uint32_t bofOffset = 0; // where its records begin in the stream
    };

    struct Record
    {
        uint16_t type = 0;
        QByteArray data;
    };

    // What FreeXL leaves out of a worksheet's cells: the value a formula
    // cell was saved with (a spreadsheet stores it beside the formula), and
    // the style of every number cell, whose number format says how the user
    // saw the number.
    struct SavedCell
    {
        enum Kind
        {
            Empty, // a formula whose saved result is empty, an error or missing
            Number,
            Text,
        };
        Kind kind = Empty;
        double number = 0;
        QString text;
        uint16_t xf = 0;
        bool formula = false;
    };
    // By 0-based row and column.
    using SavedCells = std::map<std::pair<int, int>, SavedCell>;

    // False when the file is no OLE compound file holding a workbook stream,
    // or is damaged.
    bool Read(const QString& path);

    const QByteArray& Stream() const { return m_stream; }
    const std::vector<Sheet>& Sheets() const { return m_sheets; }
    // Index into Sheets() of the active tab; 0 when the workbook names none.
    int ActiveSheet() const { return m_nActive; }
    // Encrypted workbooks keep their sheet names secret.
    bool IsEncrypted() const { return m_bEncrypted; }

    // The number and formula cells of the sheet at index into Sheets().
    SavedCells ReadCells(int sheet) const;
    // The number format of a cell style (XF index), as the workbook writes it
    // ("000-00000000", "\"0\"##########"); empty for General and for styles
    // the workbook does not hold.
    QString NumberFormat(uint16_t xf) const;

    // The record at *pos of the stream; *pos then moves past it. False at
    // the end of the stream or at a record that runs past it.
    static bool NextRecord(const QByteArray& stream, uint32_t* pos, Record* record);

private:
    void ReadGlobals();
    void AddSheet(const QByteArray& data);
    void AddFormat(const QByteArray& data);
    QString ReadString(const QByteArray& data, int at, bool countIsByte) const;
    // Bytes in the workbook's code page (before BIFF8).
    QString FromCodePage(const QByteArray& bytes) const;

    QByteArray m_stream;
    std::vector<Sheet> m_sheets;
    int m_nActive = 0;
    bool m_bBiff8 = true;
    bool m_bEncrypted = false;
    int m_nCodePage = 0;
    std::vector<uint16_t> m_xfFormats;     // the format index of each XF record
    std::map<uint16_t, QString> m_formats; // the workbook's own FORMAT records
};
