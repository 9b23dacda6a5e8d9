/*
 * Tests the BIFF workbook reader and the spreadsheet-to-CSV converter: sheet names, hidden flags
 * and the active sheet read from fixture .xls files, refusal of damaged compound files, the rule
 * that turns a stored number and its format into the digits a user saw, and the GB18030 CSV
 * written for workbooks with formulas and custom formats. Fixtures are read from
 * FAX_TEST_DATA_DIR, and every file a test writes goes into one temporary directory that lives as
 * long as the test object. Workbooks that are not .xls are converted through LibreOffice, so those
 * tests skip when soffice is not found. resultSaysWhatHappened swaps in a shell script as the
 * office program to bring about each result code.
 */
#include "BiffWorkbook.h"
#include "SpreadsheetConverter.h"
#include "SpreadsheetNumberFormat.h"

#include <QFile>
#include <QStandardPaths>
#include <QTextCodec>

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// FAX_TEST_DATA_DIR must be a string literal, since it is pasted onto "/" at compile time.
QString Fixture(const char* name)
{
    return QStringLiteral(FAX_TEST_DATA_DIR "/") + QLatin1String(name);
}

// An unopenable file gives an empty array, so a missing output shows up as a failed comparison
// rather than an error here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Overwrites four existing bytes little-endian, so at + 3 must lie inside bytes; for example,
// 0x00FFFFF0 becomes F0 FF FF 00.
void PutU32(QByteArray& bytes, int at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
} // namespace

class TestBiffWorkbook : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test; a temporary directory that could not be made fails each test at once.
    void init() { QVERIFY(m_dir.isValid()); }
    void sheetsAndTheActiveOne_data();
    void sheetsAndTheActiveOne();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void numberFormatsMakeTheDigitsShown_data();
    void numberFormatsMakeTheDigitsShown();
    void formulasAndFormatsComeOutAsSaved_data();
    void formulasAndFormatsComeOutAsSaved();
    void sheetWithATraditionalFaxTitleIsChosen();
    void resultSaysWhatHappened_data();
    void resultSaysWhatHappened();
    void sharedFormulasAndAreaCodeFormats();

private:
    QTemporaryDir m_dir;
};

// hidden lists the sheets in file order, and active is a 0-based index into Sheets().
void TestBiffWorkbook::sheetsAndTheActiveOne_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("hidden");
    QTest::addColumn<int>("active");
    QTest::newRow("saved on the second sheet")
        << Fixture("active-second.xls") << QStringList{"说明", "客户", "其他"}
        << QList<bool>{false, false, false} << 1;
    QTest::newRow("a hidden first sheet")
        << Fixture("active-no-fax.xls") << QStringList{"旧客户", "说明", "客户"}
        << QList<bool>{true, false, false} << 1;
    QTest::newRow("saved on the first sheet")
        << Fixture("contacts.xls") << QStringList{"Contacts", "Other"} << QList<bool>{false, false}
        << 0;
}

void TestBiffWorkbook::sheetsAndTheActiveOne()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, hidden);
    QFETCH(int, active);
    BiffWorkbook book;
    QVERIFY(book.Read(file));
    QStringList readNames;
    QList<bool> readHidden;
    // Each sheet in these fixtures is a plain worksheet, so the type is checked for every one.
    for (const BiffWorkbook::Sheet& sheet : book.Sheets())
    {
        readNames << sheet.name;
        readHidden << sheet.hidden;
        QCOMPARE(sheet.type, int(BiffWorkbook::Worksheet));
    }
    QCOMPARE(readNames, names);
    QCOMPARE(readHidden, hidden);
    QCOMPARE(book.ActiveSheet(), active);
    QVERIFY(!book.IsEncrypted());
}

void TestBiffWorkbook::damagedFilesAreRefused_data()
{
    // Each row damages a good workbook; none may be read past its end or
    // loop for ever (the sanitizer build watches the reads).
    const QByteArray good = ReadAll(Fixture("active-second.xls"));
    // The damage below writes at offsets up to 516 and cuts at half the size, so the file must be
    // well over that.
    QVERIFY(good.size() > 2048);
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a compound file") << QByteArray(4096, 'x');
    QTest::newRow("header only") << good.left(512);
    QTest::newRow("cut in the middle") << good.left(good.size() / 2);
    QTest::newRow("cut before the end") << good.left(good.size() - 100);
    QByteArray selfLoop = good;
    // Offset 0x4C of the header names the first FAT sector, and sector 0 starts at byte 512, just
    // after the 512-byte header.
    PutU32(selfLoop, 0x4C, 0); // the FAT in sector 0 ...
    PutU32(selfLoop, 512, 0);  // ... whose first entry points at itself
    QTest::newRow("FAT chain in a loop") << selfLoop;
    QByteArray farSector = good;
    PutU32(farSector, 0x30, 0x00FFFFF0); // directory far past the end
    QTest::newRow("directory past the end") << farSector;
    QByteArray badShift = good;
    // A sector shift of 30 claims sectors of 2^30 bytes, far beyond the file.
    badShift[0x1E] = 30;
    QTest::newRow("absurd sector size") << badShift;
}

void TestBiffWorkbook::damagedFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    // Every row writes the same path; WriteOnly truncates, so no bytes of an earlier row remain.
    const QString path = m_dir.filePath(QStringLiteral("damaged.xls"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    BiffWorkbook book;
    // A failed Read must also leave no sheets behind.
    QVERIFY(!book.Read(path));
    QVERIFY(book.Sheets().empty());
}

// An empty expectation marks formats Apply leaves alone: General, decimals, thousands, dates,
// text, colours, conditions, a system date locale, and a value that is not whole.
void TestBiffWorkbook::numberFormatsMakeTheDigitsShown_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("area code and dash") << 2363001234.0 << "000-00000000"
                                        << "023-63001234";
    QTest::newRow("quoted leading 0") << 85223456789.0 << "\"0\"###########"
                                      << "085223456789";
    QTest::newRow("escaped 0 and a space") << 75588886666.0 << "\\0### ########"
                                           << "0755 88886666";
    QTest::newRow("leading zeros") << 75588886666.0 << "000000000000"
                                   << "075588886666";
    // The last two placeholders take 89, and the first takes every remaining digit, 1234567.
    QTest::newRow("more digits than placeholders") << 123456789.0 << "0-00"
                                                   << "1234567-89";
    QTest::newRow("brackets") << 1065521234.0 << "(000)00000000"
                              << "(010)65521234";
    // Only the first section is used: 5 padded to three placeholders gives 005.
    QTest::newRow("second section ignored") << 5.0 << "000;-000"
                                            << "005";
    QTest::newRow("area code written before General") << 63001234.0 << "\"023-\"General"
                                                      << "023-63001234";
    QTest::newRow("area code written before 0") << 63001234.0 << "\"023-\"0"
                                                << "023-63001234";
    // LibreOffice and Excel in a Chinese locale put the locale before the
    // format; the numeral system is skipped so the digits stay digits.
    QTest::newRow("locale by its number") << 63001234.0 << "[$-804]\"023-\"00000000"
                                          << "023-63001234";
    QTest::newRow("locale by its name") << 2363001234.0 << "[$-zh-CN]000-00000000"
                                        << "023-63001234";
    QTest::newRow("Chinese numerals") << 2363001234.0 << "[DBNum1][$-804]000-00000000"
                                      << "023-63001234";
    // The currency text US, taken from before the locale number, comes out ahead of the padded
    // digits.
    QTest::newRow("currency symbol with its locale") << 5.0 << "[$US-409]000"
                                                     << "US005";
    QTest::newRow("system date") << 44000.0 << "[$-F800]dddd"
                                 << "";
    QTest::newRow("colour") << 5.0 << "[Red]000"
                            << "";
    QTest::newRow("condition") << 5.0 << "[>100]000"
                               << "";
    QTest::newRow("General") << 75588886666.0 << ""
                             << "";
    QTest::newRow("General by name") << 75588886666.0 << "General"
                                     << "";
    QTest::newRow("decimals") << 12.0 << "0.00"
                              << "";
    QTest::newRow("thousands") << 1234.0 << "#,##0"
                               << "";
    QTest::newRow("date") << 44000.0 << "yyyy-mm-dd"
                          << "";
    QTest::newRow("text") << 1.0 << "@"
                          << "";
    QTest::newRow("a fraction") << 1.5 << "000"
                                << "";
}

void TestBiffWorkbook::numberFormatsMakeTheDigitsShown()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    // Apply depends on the value and the format text alone.
    QCOMPARE(SpreadsheetNumberFormat::Apply(value, format), shown);
}

// formulas.xlsx (written by make_formula_workbooks.py), formulas-excel.xlsx
// (the same naming Excel as the program that saved it) and formulas.xls (the
// same saved by LibreOffice): fax numbers joined or computed by formulas,
// and numbers under custom formats, come out as the user saw them.
void TestBiffWorkbook::formulasAndFormatsComeOutAsSaved_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::newRow("xls") << Fixture("formulas.xls");
    QTest::newRow("xlsx, through LibreOffice") << Fixture("formulas.xlsx");
    QTest::newRow("xlsx saved by Excel, through LibreOffice") << Fixture("formulas-excel.xlsx");
}

void TestBiffWorkbook::formulasAndFormatsComeOutAsSaved()
{
    QFETCH(QString, workbook);
    // An .xlsx workbook is converted through LibreOffice, so without soffice on the path these
    // rows are skipped, not failed.
    if (workbook.endsWith(QLatin1String(".xlsx")) &&
        QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice is not installed");
    const QString csv = m_dir.filePath(QStringLiteral("formulas.csv"));
    // The CSV is decoded as GB18030 and compared whole, CRLF line ends included, so any stray
    // column or row fails.
    QCOMPARE(SpreadsheetConverter::ToCsv(workbook, csv), SpreadsheetConverter::Done);
    QCOMPARE(QTextCodec::codecForName("GB18030")->toUnicode(ReadAll(csv)),
             QStringLiteral("姓名,区号,号码,传真\r\n"
                            "张三,755,88886666,0755-88886666\r\n"
                            "李四,20,88887777,2088887777\r\n"
                            "王五,,,023-63001234\r\n"
                            "赵六,,,085223456789\r\n"
                            "钱七,,,075588886666\r\n"));
}

// gone.xls never exists, and cut.xls is made by the test, so neither is a fixture.
void TestBiffWorkbook::resultSaysWhatHappened_data()
{
    // office: what the stand-in for LibreOffice does with the workbook
    // ("none": there is no office program).
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QByteArray>("office");
    QTest::addColumn<int>("result");
    // An .xls is read without any office program, so Done here needs none.
    QTest::newRow("xls read") << "formulas.xls" << QByteArray("none")
                              << int(SpreadsheetConverter::Done);
    QTest::newRow("missing workbook")
        << "gone.xls" << QByteArray("none") << int(SpreadsheetConverter::Unreadable);
    QTest::newRow("damaged xls") << "cut.xls" << QByteArray("exit 1\n")
                                 << int(SpreadsheetConverter::Unreadable);
    QTest::newRow("xlsx without an office program")
        << "formulas.xlsx" << QByteArray("none") << int(SpreadsheetConverter::NoConverter);
    QTest::newRow("xlsx the office program makes nothing of")
        << "formulas.xlsx" << QByteArray("exit 0\n") << int(SpreadsheetConverter::Unreadable);
    QTest::newRow("xlsx the office program saves as xls")
        << "formulas.xlsx"
        << QByteArray("name=$(basename \"$6\")\ncp \"" FAX_TEST_DATA_DIR
                      "/formulas.xls\" \"$5/${name%.*}.xls\"\n")
        << int(SpreadsheetConverter::Done);
}

void TestBiffWorkbook::resultSaysWhatHappened()
{
    QFETCH(QString, workbook);
    QFETCH(QByteArray, office);
    QFETCH(int, result);
    QString path = m_dir.filePath(workbook);
    // Only the first half of formulas.xls is written, a workbook cut short.
    if (workbook == QLatin1String("cut.xls"))
    {
        const QByteArray whole = ReadAll(Fixture("formulas.xls"));
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(whole.left(whole.size() / 2));
    }
    else if (workbook != QLatin1String("gone.xls"))
        path = Fixture(qPrintable(workbook));
    // The program path is set even for "none", so the converter is pointed at a file that does not
    // exist.
    const QString program = m_dir.filePath(QStringLiteral("office"));
    if (office != "none")
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script starts with a sh line so the office text runs as a shell script.
        script.write("#!/bin/sh\n" + office);
        script.close();
        // Without the owner's execute bit the script could not be started as a program.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    SpreadsheetConverter::SetOfficeProgram(program);
    const QString csv = m_dir.filePath(QStringLiteral("out.csv"));
    // Removing an earlier run's CSV lets the final check see whether this run wrote one.
    QFile::remove(csv);
    const int got = SpreadsheetConverter::ToCsv(path, csv);
    SpreadsheetConverter::SetOfficeProgram(QString());
    QFile::remove(program);
    QCOMPARE(got, result);
    // A CSV must exist exactly when the result is Done, and not after any failure.
    QCOMPARE(QFile::exists(csv), result == SpreadsheetConverter::Done);
}

// shared-formulas.xls (make_shared_formula_workbook.py): a text formula filled
// down a column, stored once as a shared formula whose results follow their
// SHRFMLA records, and local numbers under formats that write the area code.
void TestBiffWorkbook::sharedFormulasAndAreaCodeFormats()
{
    // This workbook is .xls and read directly, so no LibreOffice check is needed.
    const QString csv = m_dir.filePath(QStringLiteral("shared.csv"));
    QCOMPARE(SpreadsheetConverter::ToCsv(Fixture("shared-formulas.xls"), csv),
             SpreadsheetConverter::Done);
    QCOMPARE(QTextCodec::codecForName("GB18030")->toUnicode(ReadAll(csv)),
             QStringLiteral("姓名,区号,号码,传真\r\n"
                            "张三,755,88886666,0755-88886666\r\n"
                            "李四,20,88887777,020-88887777\r\n"
                            "王五,10,65521234,010-65521234\r\n"
                            "赵六,571,87654321,0571-87654321\r\n"
                            "钱七,,,023-63001234\r\n"
                            "孙八,,,023-63005678\r\n"));
}

// A workbook from Taiwan whose contacts are on its second sheet, under the
// title 傳真: the sheet asked for by 传真 is that one, not the first.
void TestBiffWorkbook::sheetWithATraditionalFaxTitleIsChosen()
{
    // A flat ODS document can only be read through LibreOffice.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice is not installed");
    // Builds one table row of string cells from the given texts.
    const auto cells = [](const QStringList& texts)
    {
        QString row = QStringLiteral("<table:table-row>");
        for (const QString& text : texts)
            row += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1"
                                  "</text:p></table:table-cell>")
                       .arg(text);
        return row + QStringLiteral("</table:table-row>");
    };
    // The first sheet, 說明, holds only a note; the second, 聯絡人, holds a header with 傳真 and one
    // contact.
    const QString book =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
            "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
            "<office:body><office:spreadsheet><table:table table:name=\"說明\">%1</table:table>"
            "<table:table table:name=\"聯絡人\">%2%3</table:table>"
            "</office:spreadsheet></office:body></office:document>\n")
            .arg(cells({QStringLiteral("本表為客戶名單")}),
                 cells({QStringLiteral("姓名"), QStringLiteral("傳真")}),
                 cells({QStringLiteral("陳志明"), QStringLiteral("02-23456789")}));
    const QString workbook = m_dir.filePath(QStringLiteral("book.fods"));
    QFile file(workbook);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(book.toUtf8()) > 0);
    file.close();
    const QString csv = m_dir.filePath(QStringLiteral("book.csv"));
    // The third argument, 传真 in simplified form, must still choose the sheet titled 傳真, so the CSV
    // holds that sheet alone.
    QCOMPARE(SpreadsheetConverter::ToCsv(workbook, csv, QStringLiteral("传真")),
             SpreadsheetConverter::Done);
    QCOMPARE(QTextCodec::codecForName("GB18030")->toUnicode(ReadAll(csv)),
             QStringLiteral("姓名,傳真\r\n陳志明,02-23456789\r\n"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestBiffWorkbook)
#include "TestBiffWorkbook.moc"
