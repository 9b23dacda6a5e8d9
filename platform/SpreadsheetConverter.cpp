/*
 * Turns a workbook into a GBK CSV file of its first worksheet. ToCsv first tries FreeXL, which
 * builds the whole CSV in memory and writes it in one commit. Only when FreeXL cannot open the
 * file as a BIFF workbook does it run the office program headless into a temporary directory and
 * recode its UTF-8 output. Done means only that the caller should look for the CSV, which may not
 * exist.
 */
#include "SpreadsheetConverter.h"

#include "GbkCodec.h"

#include <freexl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace
{
// Set by SetOfficeProgram. A null string turns the override off and brings back the PATH search.
// An empty but non-null string makes OfficeProgram return empty, so ToCsv gives NoConverter for
// non-BIFF workbooks.
QString g_officeProgram;
bool g_officeProgramSet = false;

// One cell as the spreadsheet application writes it in CSV.
QByteArray CsvCell(const QByteArray& text)
{
    // Cells are quoted only when needed, with inner quotes doubled: a"b becomes "a""b".
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    QByteArray quoted = text;
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

QByteArray CellText(const FreeXL_CellValue& cell)
{
    switch (cell.type)
    {
    case FREEXL_CELL_INT:
        return QByteArray::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // Fifteen significant digits keep long whole numbers exact: 13800138000.0 is written
        // 13800138000, not in exponent form.
        return QByteArray::number(cell.value.double_value, 'g', 15);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // FreeXL gives text, dates and times as UTF-8; each is recoded to GBK.
        return GbkCodec::FromUnicodeBytes(QString::fromUtf8(cell.value.text_value));
    default:
        return QByteArray();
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

bool WriteFileWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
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

SpreadsheetConverter::Result SpreadsheetConverter::ToCsv(const QString& workbook,
                                                         const QString& csv)
{
    // A workbook that is not there gives no CSV; the caller finds none.
    if (!QFileInfo(workbook).isFile())
        return Done;
    // A workbook that FreeXL opens but cannot read does not go on to the office program; only
    // NotBiff does.
    switch (BiffToCsv(workbook, csv))
    {
    case BiffRead::Written:
    case BiffRead::Failed:
        return Done;
    case BiffRead::NotBiff:
        break;
    }
    return OfficeToCsv(workbook, csv);
}

SpreadsheetConverter::BiffRead SpreadsheetConverter::BiffToCsv(const QString& workbook,
                                                               const QString& csv)
{
    XlsHandle xls;
    if (freexl_open(QFile::encodeName(workbook).constData(), &xls.handle) != FREEXL_OK)
        return BiffRead::NotBiff;
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0 ||
        freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK)
        return BiffRead::Failed;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
        return BiffRead::Failed;
    QByteArray out;
    for (unsigned int row = 0; row < rows; ++row)
    {
        for (unsigned short column = 0; column < columns; ++column)
        {
            if (column > 0)
                out += ',';
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(xls.handle, row, column, &cell) != FREEXL_OK)
                return BiffRead::Failed;
            out += CsvCell(CellText(cell));
        }
        out += "\r\n";
    }
    // Nothing is written unless every cell was read, and QSaveFile replaces the target only on
    // commit.
    return WriteFileWhole(csv, out) ? BiffRead::Written : BiffRead::Failed;
}

SpreadsheetConverter::Result SpreadsheetConverter::OfficeToCsv(const QString& workbook,
                                                               const QString& csv)
{
    const QString program = OfficeProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return NoConverter;
    QTemporaryDir outDir;
    if (!outDir.isValid())
        return Done;
    // Comma, double quote, UTF-8 (76); the text is turned into GBK below.
    QProcess office;
    office.start(program, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                           QStringLiteral("--outdir"), outDir.path(), workbook});
    // The office program gets two minutes at most. A hung process is killed, and no CSV results.
    if (!office.waitForFinished(120000))
    {
        office.kill();
        office.waitForFinished(3000);
        return Done;
    }
    // The office program names its output after the input, so "list.v2.xlsx" gives "list.v2.csv"
    // in outDir. outDir is removed when it goes out of scope.
    QFile produced(outDir.path() + QLatin1Char('/') + QFileInfo(workbook).completeBaseName() +
                   QStringLiteral(".csv"));
    if (!produced.open(QIODevice::ReadOnly))
        return Done;
    WriteFileWhole(csv, GbkCodec::FromUnicodeBytes(QString::fromUtf8(produced.readAll())));
    return Done;
}
