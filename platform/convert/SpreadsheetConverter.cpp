#include "SpreadsheetConverter.h"

#include "BiffWorkbook.h"
#include "ContactColumnTitles.h"
#include "FaxNumberBounds.h"
#include "GbkCodec.h"
#include "NativePath.h"
#include "OfficeHome.h"
#include "OfflineCommand.h"
#include "ProgramRunner.h"
#include "SpreadsheetNumberFormat.h"
#include "ToolFolder.h"

#include <freexl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
QString g_officeProgram;
bool g_officeProgramSet = false;

// One cell as the spreadsheet application writes it in CSV.
QString CsvCell(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Fax and mobile numbers typed as numbers are whole numbers of up to the
// longest fax number's digits: written whole, never in exponent form.
QString NumberText(double value)
{
    static const double kLongestNumber = std::pow(10.0, FaxNumberBounds::kMaxDigits);
    if (value == std::floor(value) && std::fabs(value) < kLongestNumber)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 15);
}

QString CellText(const FreeXL_CellValue& cell)
{
    switch (cell.type)
    {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return NumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(cell.value.text_value);
    default:
        return QString();
    }
}

// Closes the workbook on every way out.
class XlsHandle
{
public:
    ~XlsHandle()
    {
        if (handle)
            freexl_close(handle);
    }
    const void* handle = nullptr;
};

// Excel 97-2003 workbooks are OLE compound files: one that FreeXL cannot
// open is damaged, not some other format for LibreOffice.
bool IsCompoundFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1");
}

bool WriteFileWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// What FreeXL does not read of the chosen sheet: the values formulas were
// saved with, and the number formats of number cells.
struct SavedSheet
{
    const BiffWorkbook* biff = nullptr;
    BiffWorkbook::SavedCells cells;
};

// A number as the user saw it: under its cell's number format where that
// makes digits ("000-00000000", "0"#########).
QString ShownNumber(const BiffWorkbook& biff, double value, uint16_t xf)
{
    const QString shown = SpreadsheetNumberFormat::Apply(value, biff.NumberFormat(xf));
    return shown.isEmpty() ? NumberText(value) : shown;
}

// The cell's text with what FreeXL leaves out: a formula's saved value
// (FreeXL reads formula cells as empty), a number's format.
QString WithSavedValue(const FreeXL_CellValue& cell, const SavedSheet& saved, int row, int column)
{
    const auto found = saved.cells.find({row, column});
    if (found == saved.cells.end())
        return CellText(cell);
    const BiffWorkbook::SavedCell& kept = found->second;
    if (cell.type == FREEXL_CELL_INT)
        return ShownNumber(*saved.biff, cell.value.int_value, kept.xf);
    if (cell.type == FREEXL_CELL_DOUBLE)
        return ShownNumber(*saved.biff, cell.value.double_value, kept.xf);
    if (cell.type != FREEXL_CELL_NULL || !kept.formula)
        return CellText(cell);
    if (kept.kind == BiffWorkbook::SavedCell::Number)
        return ShownNumber(*saved.biff, kept.number, kept.xf);
    return kept.kind == BiffWorkbook::SavedCell::Text ? kept.text : QString();
}

// The cells of the selected worksheet, row by row; false when FreeXL fails.
bool ReadSheet(const void* xls, unsigned short sheet, std::vector<QStringList>* rows,
               const SavedSheet* saved = nullptr)
{
    unsigned int rowCount = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls, sheet) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls, &rowCount, &columns) != FREEXL_OK)
        return false;
    rows->clear();
    for (unsigned int row = 0; row < rowCount; ++row)
    {
        QStringList cells;
        for (unsigned short column = 0; column < columns; ++column)
        {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(xls, row, column, &cell) != FREEXL_OK)
                return false;
            cells << (saved && saved->biff ? WithSavedValue(cell, *saved, int(row), column)
                                           : CellText(cell));
        }
        rows->push_back(cells);
    }
    return true;
}

// Whether the sheet's first row that holds anything has a cell that is
// exactly the title, or another title of the same contact column (传真 and
// 傳真).
bool SheetHasTitle(const void* xls, unsigned short sheet, const QString& title)
{
    const ContactColumnTitles::Column column = ContactColumnTitles::ColumnOf(title);
    const auto isTitle = [&title, column](const QString& cell)
    {
        return cell == title || (column != ContactColumnTitles::Column::None &&
                                 ContactColumnTitles::ColumnOf(cell) == column);
    };
    std::vector<QStringList> rows;
    if (!ReadSheet(xls, sheet, &rows))
        return false;
    for (const QStringList& cells : rows)
    {
        const bool empty = std::all_of(cells.begin(), cells.end(),
                                       [](const QString& cell) { return cell.isEmpty(); });
        if (!empty)
            return std::any_of(cells.begin(), cells.end(), isTitle);
    }
    return false;
}

// The sheets as FreeXL numbers them, with what the workbook says of each.
class SheetList
{
public:
    SheetList(const void* xls, const QString& workbook)
    {
        unsigned int count = 0;
        if (freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            count = 0;
        for (unsigned int i = 0; i < count && i < 0xFFFF; ++i)
        {
            const char* name = nullptr;
            m_names << (freexl_get_worksheet_name(xls, (unsigned short)i, &name) == FREEXL_OK &&
                                name
                            ? QString::fromUtf8(name)
                            : QString());
        }
        m_known = m_biff.Read(workbook) && !m_biff.IsEncrypted();
    }

    int Count() const { return m_names.size(); }

    // The sheet the workbook was saved on; the first one when it cannot tell.
    unsigned short Active() const
    {
        if (!m_known)
            return 0;
        const int index = m_names.indexOf(m_biff.Sheets()[size_t(m_biff.ActiveSheet())].name);
        return index < 0 ? 0 : (unsigned short)index;
    }

    bool Hidden(int index) const
    {
        if (!m_known)
            return false;
        for (const BiffWorkbook::Sheet& sheet : m_biff.Sheets())
            if (sheet.name == m_names[index])
                return sheet.hidden;
        return false;
    }

private:
    QStringList m_names;
    BiffWorkbook m_biff;
    bool m_known = false;
};

unsigned short ChooseSheet(const void* xls, const QString& workbook, const QString& title)
{
    const SheetList sheets(xls, workbook);
    const unsigned short active = sheets.Active();
    if (title.isEmpty() || SheetHasTitle(xls, active, title))
        return active;
    for (int i = 0; i < sheets.Count(); ++i)
        if (!sheets.Hidden(i) && SheetHasTitle(xls, (unsigned short)i, title))
            return (unsigned short)i;
    return active;
}

QByteArray CsvText(const std::vector<QStringList>& rows)
{
    QString text;
    for (const QStringList& cells : rows)
    {
        for (int column = 0; column < cells.size(); ++column)
        {
            if (column > 0)
                text += QLatin1Char(',');
            text += CsvCell(cells[column]);
        }
        text += QLatin1String("\r\n");
    }
    return GbkCodec::FromUnicodeBytes(text);
}
} // namespace

void SpreadsheetConverter::SetOfficeProgram(const QString& program)
{
    g_officeProgram = program;
    g_officeProgramSet = !program.isNull();
}

QString SpreadsheetConverter::OfficeProgram()
{
    if (g_officeProgramSet)
        return g_officeProgram;
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

SpreadsheetConverter::Result
SpreadsheetConverter::ToCsv(const QString& workbook, const QString& csv, const QString& wantedTitle)
{
    if (!QFileInfo(workbook).isFile())
        return Unreadable;
    switch (BiffToCsv(workbook, csv, wantedTitle))
    {
    case BiffRead::Written:
        return Done;
    case BiffRead::Failed:
        return Unreadable;
    case BiffRead::NotBiff:
        break;
    }
    return OfficeToCsv(workbook, csv, wantedTitle);
}

SpreadsheetConverter::BiffRead SpreadsheetConverter::BiffToCsv(const QString& workbook,
                                                               const QString& csv,
                                                               const QString& wantedTitle)
{
    XlsHandle xls;
    if (freexl_open(NativeFsPath(workbook).c_str(), &xls.handle) != FREEXL_OK)
        return IsCompoundFile(workbook) ? BiffRead::Failed : BiffRead::NotBiff;
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return BiffRead::Failed;
    const unsigned short sheet = ChooseSheet(xls.handle, workbook, wantedTitle);
    BiffWorkbook biff;
    SavedSheet saved;
    const char* name = nullptr;
    if (biff.Read(workbook) && !biff.IsEncrypted() &&
        freexl_get_worksheet_name(xls.handle, sheet, &name) == FREEXL_OK && name)
        for (size_t i = 0; i < biff.Sheets().size(); ++i)
            if (biff.Sheets()[i].name == QString::fromUtf8(name))
            {
                saved.biff = &biff;
                saved.cells = biff.ReadCells(int(i));
                break;
            }
    std::vector<QStringList> rows;
    if (!ReadSheet(xls.handle, sheet, &rows, &saved))
        return BiffRead::Failed;
    return WriteFileWhole(csv, CsvText(rows)) ? BiffRead::Written : BiffRead::Failed;
}

namespace
{
// The profile's settings: formulas are calculated when the workbook is
// loaded. LibreOffice otherwise keeps the values an XLSX or ODS file was
// saved with, and writes the text ones into the .xls as 0 (a fax number
// joined by ="0755-"&B2 would be lost); calculated from the same cells they
// come out as saved.
const char kRecalculateOnLoad[] =
    "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop "
    "oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop "
    "oor:name=\"ODFRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n";
} // namespace

SpreadsheetConverter::Result SpreadsheetConverter::OfficeToCsv(const QString& workbook,
                                                               const QString& csv,
                                                               const QString& wantedTitle)
{
    const QString program = OfficeProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return NoConverter;
    const QString webPage = OfflineCommand::RefusalOfWebPage(workbook);
    if (!webPage.isEmpty())
    {
        qWarning("%s", qUtf8Printable(webPage));
        return WebPageOnline;
    }
    OfficeHome home;
    if (!home.IsValid())
        return NoProfile;
    const std::string office = NativeFsPath(program);
    QString refusal;
    ProgramOptions run;
    if (!home.PrepareStart(office, kRecalculateOnLoad, &run, &refusal))
    {
        qWarning("%s", qUtf8Printable(refusal));
        return ForeignPipe;
    }
    // Not in the profile's folder: the command line names the output's.
    ToolFolder out(QStringLiteral("job"));
    if (!out.IsValid())
        return NoProfile;
    const QString outDir = out.Path();
    // Saved as .xls, the workbook keeps every sheet and the tab it was saved
    // on, which a CSV export would not; the sheet is then chosen as above.
    // A profile of its own: with the user's, a LibreOffice already running
    // (the user's, or another conversion) takes the request or refuses it.
    // In a process group of its own: at the time limit the worker LibreOffice
    // forks ends with it. Its temporary files in the folder too, confined
    // where the system allows.
    const std::vector<std::string> args = {"--headless",         "--convert-to",
                                           "xls:MS Excel 97",    "--outdir",
                                           NativeFsPath(outDir), NativeFsPath(workbook)};
    const ProgramOutcome outcome = ProgramRunner::Run(office, args, 120000, run);
    if (outcome.kind == ProgramOutcome::TimedOut)
        return TimedOut;
    const QString produced =
        outDir + QLatin1Char('/') + QFileInfo(workbook).completeBaseName() + QStringLiteral(".xls");
    if (!QFileInfo(produced).isFile())
        return Unreadable;
    return BiffToCsv(produced, csv, wantedTitle) == BiffRead::Written ? Done : Unreadable;
}
