/*
 * Tests CObjContactImport, which opens a contact table and hands out one contact at a time through
 * ReadNext, with names and fax numbers as GBK byte strings and the rejected rows listed by
 * GetSkippedRows. Text tables are parsed directly unless their bytes show they are really
 * workbooks. Other files go through a spreadsheet-to-CSV function that is either passed to the
 * constructor (FakeConverter, which records its calls and writes canned CSV) or, when none is
 * passed, the client's own. The tests cover recognizing a file by its content, finding the columns
 * by their titles, choosing the encoding row by row among GBK, UTF-8, UTF-16, GB18030 and Big5,
 * and the result codes and their texts. Paths reach Open GBK-encoded through GbkCodec::PathToGbk.
 */
#include "CObjContactImport.h"
#include "GbkCodec.h"
#include "OfflineCommand.h"
#include "SpreadsheetConverter.h"

#include <QTextCodec>
#include <QtTest>

namespace
{

// GBK titles 姓名 (name), 传真 (fax), 公司 (company), 手机 (mobile), and 张三.
const QByteArray kName = QByteArray::fromHex("d0d5c3fb");
const QByteArray kFax = QByteArray::fromHex("b4abd5e6");
const QByteArray kCompany = QByteArray::fromHex("b9abcbbe");
const QByteArray kMobile = QByteArray::fromHex("cad6bbfa");
const QByteArray kZhangSan = QByteArray::fromHex("d5c5c8fd");
// GBK characters whose second byte is '\' and '|': 乗亅.
const QByteArray kTricky = QByteArray::fromHex("815c817c");
// 谢 in GBK: its two bytes are valid UTF-8 as well (Cyrillic л).
const QByteArray kXie = QByteArray::fromHex("d0bb");
// 李四 and José in UTF-8, and their GBK forms.
const QByteArray kLiSiUtf8 = QString::fromUtf8("李四").toUtf8();
const QByteArray kLiSi = QByteArray::fromHex("c0eecbc4");
const QByteArray kJoseUtf8 = QString::fromUtf8("José").toUtf8();
const QByteArray kJose = "Jos" + QByteArray::fromHex("a8a6");
// 刘 and the four-byte GB18030 character U+3400, which GBK lacks.
const QByteArray kBeyondGbk = QByteArray::fromHex("c1f58139ee39");
// 䶮 (U+4DAE): GB18030 holds it in two bytes, as GBK's private-use FE9F.
const QByteArray kYan = QByteArray::fromHex("fe9f");
// 媒 in GBK, which reads as the UTF-8 letter ý.
const QByteArray kMei = QByteArray::fromHex("c3bd");
// Bytes in neither encoding.
const QByteArray kBroken = QByteArray::fromHex("ff41");

using Contacts = QList<QPair<QByteArray, QByteArray>>;
// Skipped rows: {row as a spreadsheet numbers it, problem}.
using Skipped = QList<QPair<int, int>>;

// A fake spreadsheet converter: records its calls and writes what it is told.
struct FakeConverter
{
    // Returned to Open as the converter's result; it is passed through unchanged.
    int result = 0;
    QByteArray csv;
    // When false, the fake reports its result but writes no CSV, as a converter that produces
    // nothing would.
    bool writes = true;
    QStringList workbooks;
    QStringList csvPaths;

    // The lambda captures this, so the FakeConverter must outlive any import that holds the
    // function; each test declares it before the import for that reason.
    CObjContactImport::SpreadsheetToCsv Function()
    {
        return [this](const std::string& workbook, const std::string& csvPath)
        {
            workbooks << GbkCodec::PathFromGbk(workbook);
            csvPaths << GbkCodec::PathFromGbk(csvPath);
            // The CSV is written even when result is nonzero, so the tests can show that Open
            // discards the output of a failed conversion.
            if (writes)
            {
                QFile file(GbkCodec::PathFromGbk(csvPath));
                if (file.open(QIODevice::WriteOnly))
                    file.write(csv);
            }
            return result;
        };
    }
};

Contacts ReadAll(CObjContactImport& import)
{
    Contacts contacts;
    BOOK_PEOPLE_INFO people;
    // Reads until ReadNext returns false and keeps only each contact's name and fax, as raw bytes.
    while (import.ReadNext(&people))
        contacts << qMakePair(QByteArray::fromStdString(people.Name),
                              QByteArray::fromStdString(people.FaxNum));
    return contacts;
}

Skipped SkippedRows(const CObjContactImport& import)
{
    Skipped skipped;
    for (const CObjContactImport::SkippedRow& row : import.GetSkippedRows())
        skipped << qMakePair(row.row, int(row.problem));
    return skipped;
}

const int kNoFax = int(CObjContactImport::RowProblem::NoFaxNumber);
const int kNotText = int(CObjContactImport::RowProblem::NotText);

} // namespace

class TestContactImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void csvFilesAreReadDirectly_data();
    void csvFilesAreReadDirectly();
    void otherFilesGoThroughTheConverter_data();
    void otherFilesGoThroughTheConverter();
    void conversionThatWritesNothingNeverReadsAnOlderFile();
    void filesAreReadAsWhatTheyHold_data();
    void filesAreReadAsWhatTheyHold();
    void workbookThroughTheClientsOwnConverter();
    void webPageIsNotOpenedOnline();
    void tables_data();
    void tables();
    void utf8TablesComeOutInGbk_data();
    void utf8TablesComeOutInGbk();
    void encodingIsDecidedRowByRow_data();
    void encodingIsDecidedRowByRow();
    void traditionalChineseLists_data();
    void traditionalChineseLists();
    void numbersOnlyKeepsReadableNames();
    void failuresHaveDistinctTexts();
    void readingWithoutOpeningGivesNothing();

private:
    bool Write(const QString& name, const QByteArray& bytes);
    std::string Path(const QString& name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestContactImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestContactImport::Write(const QString& name, const QByteArray& bytes)
{
    QFile file(m_dir->filePath(name));
    // A short write also counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::string TestContactImport::Path(const QString& name) const
{
    // Open takes a GBK-encoded std::string path, so the temporary path is converted here.
    return GbkCodec::PathToGbk(m_dir->filePath(name));
}

void TestContactImport::csvFilesAreReadDirectly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << "contacts.csv";
    QTest::newRow("upper case") << "CONTACTS.CSV";
    // Covers a mixed-case extension and a non-ASCII name that has to survive the GBK path
    // encoding.
    QTest::newRow("Chinese file name") << QString::fromUtf8("联系人.Csv");
}

void TestContactImport::csvFilesAreReadDirectly()
{
    QFETCH(QString, name);
    QVERIFY(Write(name, kName + "," + kFax + "\r\n" + kZhangSan + ",010-1\r\n"));
    FakeConverter converter;
    CObjContactImport import(converter.Function());
    QCOMPARE(import.Open(Path(name)), 0);
    // A .csv in any case is read without the converter.
    QVERIFY(converter.workbooks.isEmpty());
    QCOMPARE(ReadAll(import), (Contacts{{kZhangSan, "010-1"}}));
}

void TestContactImport::otherFilesGoThroughTheConverter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("converterResult");
    QTest::addColumn<int>("openResult");
    QTest::newRow("xls converted") << "contacts.xls" << 0 << 0;
    QTest::newRow("ods converted") << "contacts.ods" << 0 << 0;
    QTest::newRow("no extension") << "contacts" << 0 << 0;
    // A nonzero converter result comes back from Open unchanged and no contacts are read, even
    // though the fake wrote CSV.
    QTest::newRow("no converter available") << "contacts.xls" << 3 << 3;
    QTest::newRow("other failure passed on") << "contacts.xls" << 7 << 7;
}

void TestContactImport::otherFilesGoThroughTheConverter()
{
    QFETCH(QString, name);
    QFETCH(int, converterResult);
    QFETCH(int, openResult);
    QVERIFY(Write(name, "a workbook"));
    FakeConverter converter;
    converter.result = converterResult;
    // The fax column comes first here, so the columns are found by their titles rather than their
    // position; the lines end in bare \n.
    converter.csv = kFax + "," + kName + "\n0755,Li\n";
    CObjContactImport import(converter.Function());
    QCOMPARE(import.Open(Path(name)), openResult);
    // The converter receives the workbook path exactly as it was given to Open.
    QCOMPARE(converter.workbooks, QStringList{m_dir->filePath(name)});
    // Written in a folder of the import's own, gone afterwards.
    QVERIFY(!converter.csvPaths[0].startsWith(m_dir->path()));
    // The temporary CSV is removed before the test looks at it, and it was never placed in the
    // test's own folder.
    QVERIFY(!QFile::exists(converter.csvPaths[0]));
    QCOMPARE(ReadAll(import), openResult == 0 ? (Contacts{{"Li", "0755"}}) : Contacts{});
}

// What office suites save under a text name: "Unicode text" (UTF-16 with
// tabs, as .txt or renamed .csv), a workbook renamed to .csv, and files that
// are no table at all, refused with what they are.
void TestContactImport::filesAreReadAsWhatTheyHold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<QString>("convertedAs"); // suffix the converter got; empty: not called
    QTest::addColumn<QString>("content");
    const QString table = QStringLiteral("姓名\t传真\t公司\r\n张三\t010-1\t\"东方, 贸易\"\r\n");
    const QByteArray utf16 =
        QByteArray::fromHex("fffe") + QTextCodec::codecForName("UTF-16LE")->fromUnicode(table);
    QTest::newRow("Unicode text (.txt)") << "contacts.txt" << utf16 << 0 << QString() << QString();
    QTest::newRow("Unicode text renamed .csv")
        << "contacts.csv" << utf16 << 0 << QString() << QString();
    QTest::newRow("tab-separated UTF-8")
        << "contacts.txt" << table.toUtf8() << 0 << QString() << QString();
    // A ZIP header with the names of XLSX parts: the import hands the file to the converter as
    // .xlsx despite its .csv name.
    QTest::newRow("XLSX renamed .csv") << "contacts.csv"
                                       << QByteArray("PK\x03\x04", 4) + QByteArray(100, 'z') +
                                              "[Content_Types].xml xl/workbook.xml"
                                       << 0 << ".xlsx" << QString();
    // A real .xls file from the test data directory, renamed to .csv.
    QFile xls(QStringLiteral(FAX_TEST_DATA_DIR "/contacts.xls"));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    QTest::newRow("XLS renamed .csv")
        << "contacts.csv" << xls.readAll() << 0 << ".xls" << QString();
    // Recognized as an image, refused with IMPORT_NOT_A_TABLE, and GetContent names what the file
    // is.
    QTest::newRow("PNG named .csv")
        << "contacts.csv" << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0')
        << int(CObjContactImport::IMPORT_NOT_A_TABLE) << QString() << QStringLiteral("PNG图片");
    QTest::newRow("PDF named .txt")
        << "contacts.txt" << QByteArray("%PDF-1.4\n1 0 obj")
        << int(CObjContactImport::IMPORT_NOT_A_TABLE) << QString() << QStringLiteral("PDF文档");
}

void TestContactImport::filesAreReadAsWhatTheyHold()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, openResult);
    QFETCH(QString, convertedAs);
    QFETCH(QString, content);
    QVERIFY(Write(name, bytes));
    FakeConverter converter;
    // Workbook rows read the converter's output; the text rows hold the same contact themselves,
    // so a single expected contact fits every row.
    converter.csv = kName + "," + kFax + "\r\n" + kZhangSan + ",010-1\r\n";
    CObjContactImport import(converter.Function());
    QCOMPARE(import.Open(Path(name)), openResult);
    // GetContent is GBK, and it is empty for every file that is read as a table.
    QCOMPARE(GbkCodec::ToUnicode(import.GetContent()), content);
    if (convertedAs.isEmpty())
        QVERIFY(converter.workbooks.isEmpty());
    else
        QVERIFY(converter.workbooks.value(0).endsWith(convertedAs));
    QCOMPARE(ReadAll(import), openResult == 0 ? (Contacts{{kZhangSan, "010-1"}}) : Contacts{});
}

void TestContactImport::conversionThatWritesNothingNeverReadsAnOlderFile()
{
    QVERIFY(Write("a.xls", "workbook"));
    FakeConverter converter;
    converter.csv = kFax + "\n111\n";
    {
        CObjContactImport first(converter.Function());
        QCOMPARE(first.Open(Path("a.xls")), 0);
    }
    converter.writes = false;
    CObjContactImport second(converter.Function());
    // The second conversion writes nothing, so Open reports IMPORT_UNREADABLE instead of reading
    // whatever the first conversion left.
    QCOMPARE(second.Open(Path("a.xls")), int(CObjContactImport::IMPORT_UNREADABLE));
    QCOMPARE(ReadAll(second), Contacts{});
}

void TestContactImport::workbookThroughTheClientsOwnConverter()
{
    // With no function passed, the real converter reads the workbook kept in the test data
    // directory.
    CObjContactImport import;
    QCOMPARE(import.Open(GbkCodec::PathToGbk(QStringLiteral(FAX_TEST_DATA_DIR "/contacts.xls"))),
             0);
    QCOMPARE(ReadAll(import), (Contacts{{kZhangSan, "01088886666"}, {"Li, Si", "12345"}}));
    // Row 4 of that workbook has no fax number; the quoted "Li, Si" keeps its comma.
    QCOMPARE(SkippedRows(import), (Skipped{{4, kNoFax}}));
}

void TestContactImport::webPageIsNotOpenedOnline()
{
    // A web page saved as .xls, as some programs export tables: where
    // LibreOffice cannot be cut off from the network it would fetch what the
    // page links to, so the import is refused and says why.
    OfflineCommand::SetAvailableForTests(false);
    // An office program that does nothing, so no real conversion can run.
    SpreadsheetConverter::SetOfficeProgram(QStringLiteral("/bin/true"));
    QVERIFY(Write("table.xls", "<html><head><link rel=\"stylesheet\" "
                               "href=\"http://192.0.2.1/s.css\"></head><body><table><tr>"
                               "<td>fax</td></tr></table></body></html>\n"));
    CObjContactImport import;
    const int result = import.Open(Path("table.xls"));
    OfflineCommand::SetAvailableForTests(std::nullopt);
    SpreadsheetConverter::SetOfficeProgram(QString());
    QCOMPARE(result, int(CObjContactImport::IMPORT_WEB_PAGE_ONLINE));
    // The result text must say why the file was refused.
    QVERIFY(GbkCodec::ToUnicode(CObjContactImport::ResultText(result)).contains("网页"));
}

void TestContactImport::tables_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<Contacts>("contacts");
    QTest::addColumn<Skipped>("skipped");
    // Column titles may come in any order, and unknown titles such as the company one are ignored.
    QTest::newRow("fax first, name third")
        << kFax + "," + kCompany + "," + kName + "\n1,c," + kZhangSan + "\n"
        << 0 << Contacts{{kZhangSan, "1"}} << Skipped{};
    // A short row with no mobile cell is still read; the tricky GBK name passes through byte for
    // byte.
    QTest::newRow("three rows then the end")
        << kName + "," + kFax + "," + kMobile + "\na,1,m\nb,2,m\n" + kTricky + ",3\n"
        << 0 << Contacts{{"a", "1"}, {"b", "2"}, {kTricky, "3"}} << Skipped{};
    QTest::newRow("no name column gives empty names")
        << kFax + "\n1\n2\n"
        << 0 << Contacts{{"", "1"}, {"", "2"}} << Skipped{};
    // The doubled quote yields 0"1. With the title as row 1, "only a name" is row 3 and "blank" is
    // row 4, whose fax of only spaces counts as missing.
    QTest::newRow("quoted cells; a row without a number is skipped")
        << kName + "," + kFax + "\n\"Wang, Jr\",\"0\"\"1\"\nonly a name\nblank,  \n"
        << 0 << Contacts{{"Wang, Jr", "0\"1"}} << Skipped{{3, kNoFax}, {4, kNoFax}};
    // The line break stays inside the name, and the next line still starts a new contact.
    QTest::newRow("line break inside a quoted name keeps the rows apart")
        << kName + "," + kFax + "\r\n\"Wang\r\nJr\",010\r\nLi,020\r\n"
        << 0 << Contacts{{"Wang\r\nJr", "010"}, {"Li", "020"}} << Skipped{};
    // Rows holding nothing but commas and blanks are dropped silently and do not appear as
    // skipped.
    QTest::newRow("rows of commas are no contacts")
        << kName + "," + kFax + "\n,,\n , \na,1\n,\nb,1\n"
        << 0 << Contacts{{"a", "1"}, {"b", "1"}} << Skipped{};
    // With two fax titles, the last column is used; with no name column, names come back empty.
    QTest::newRow("later title wins") << kFax + "," + kFax + "\n1,2\n"
                                      << 0 << Contacts{{"", "2"}} << Skipped{};
    QTest::newRow("no fax title") << kName + "," + kCompany + "," + kMobile + "\na,b,c\n"
                                  << int(CObjContactImport::IMPORT_NO_FAX_COLUMN) << Contacts{}
                                  << Skipped{};
    // A title with a trailing blank does not match, so no fax column is found.
    QTest::newRow("title with a blank is no title")
        << kFax + " ," + kName + "\n1,a\n"
        << int(CObjContactImport::IMPORT_NO_FAX_COLUMN) << Contacts{} << Skipped{};
    // A table whose only data row is empty has no rows, the same as an empty file.
    QTest::newRow("only the titles")
        << kName + "," + kFax + "\r\n,,\r\n"
        << int(CObjContactImport::IMPORT_NO_ROWS) << Contacts{} << Skipped{};
    QTest::newRow("empty file") << QByteArray() << int(CObjContactImport::IMPORT_NO_ROWS)
                                << Contacts{} << Skipped{};
    // An unreadable title is ignored, and the fax title next to it is still found.
    QTest::newRow("a title in neither encoding does not hide the others")
        << kBroken + "," + kFax + "\n1,2\n"
        << 0 << Contacts{{"", "2"}} << Skipped{};
    // A ZIP archive: no table, named as what it is (filesAreReadAsWhatTheyHold).
    QTest::newRow("binary file") << QByteArray::fromHex("504b0304ff00fe01ff") + kBroken
                                 << int(CObjContactImport::IMPORT_NOT_A_TABLE) << Contacts{}
                                 << Skipped{};
}

void TestContactImport::tables()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, openResult);
    QFETCH(Contacts, contacts);
    QFETCH(Skipped, skipped);
    QVERIFY(Write("t.csv", csv));
    CObjContactImport import;
    QCOMPARE(import.Open(Path("t.csv")), openResult);
    QCOMPARE(ReadAll(import), contacts);
    // Each row also checks that nothing was skipped unless the row lists it.
    QCOMPARE(SkippedRows(import), skipped);
}

void TestContactImport::utf8TablesComeOutInGbk_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("codec");
    QTest::newRow("with byte-order mark") << QByteArray::fromHex("efbbbf") << QByteArray("UTF-8");
    QTest::newRow("without") << QByteArray() << QByteArray("UTF-8");
    QTest::newRow("saved as Unicode (UTF-16, little-endian)")
        << QByteArray::fromHex("fffe") << QByteArray("UTF-16LE");
    QTest::newRow("UTF-16, big-endian") << QByteArray::fromHex("feff") << QByteArray("UTF-16BE");
    // Tables some exporters write: the zero bytes of the commas and digits
    // tell them.
    QTest::newRow("UTF-16LE without a mark") << QByteArray() << QByteArray("UTF-16LE");
    QTest::newRow("UTF-16BE without a mark") << QByteArray() << QByteArray("UTF-16BE");
}

// Whatever the source encoding, names come out in GBK, including the two whose trail bytes are
// ASCII.
void TestContactImport::utf8TablesComeOutInGbk()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, codec);
    const QString table = QString::fromUtf8("传真,姓名\r\n010,张三\r\n020,乗亅\r\n");
    // Qt's UTF-16 encoders put a mark first unless told not to: the prefix
    // alone says whether there is one.
    QTextCodec::ConverterState noMark(QTextCodec::IgnoreHeader);
    // The codec writes no mark of its own, so the prefix alone decides whether the file has one.
    QVERIFY(Write("u.csv", prefix + QTextCodec::codecForName(codec)->fromUnicode(
                                        table.constData(), table.size(), &noMark)));
    CObjContactImport import;
    QCOMPARE(import.Open(Path("u.csv")), 0);
    QCOMPARE(ReadAll(import), (Contacts{{kZhangSan, "010"}, {kTricky, "020"}}));
}

void TestContactImport::encodingIsDecidedRowByRow_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<Contacts>("contacts");
    QTest::addColumn<Skipped>("skipped");
    const QByteArray gbkTitles = kName + "," + kFax + "\r\n";
    const QByteArray utf8Titles = QString::fromUtf8("姓名,传真\r\n").toUtf8();
    // In a GBK file a UTF-8 row is converted to GBK, while bytes that are valid in both encodings
    // stay GBK.
    QTest::newRow("GBK file with a UTF-8 row")
        << gbkTitles + kZhangSan + ",1\r\n" + kLiSiUtf8 + ",2\r\n" + kXie + ",3\r\n"
        << Contacts{{kZhangSan, "1"}, {kLiSi, "2"}, {kXie, "3"}} << Skipped{};
    // A GBK name that would also decode as UTF-8 is kept as it is in a GBK file.
    QTest::newRow("a GBK character that reads as a Latin letter")
        << gbkTitles + kMei + ",1\r\n"
        << Contacts{{kMei, "1"}} << Skipped{};
    // A UTF-8 file can still hold GBK rows, which are kept as they are; the UTF-8 rows are
    // converted to GBK.
    QTest::newRow("UTF-8 file with GBK rows")
        << utf8Titles + kLiSiUtf8 + ",2\r\n" + kZhangSan + ",1\r\n" + kXie + ",3\r\n" + kJoseUtf8 +
               ",4\r\n"
        << Contacts{{kLiSi, "2"}, {kZhangSan, "1"}, {kXie, "3"}, {kJose, "4"}} << Skipped{};
    QTest::newRow("GB18030 text GBK can hold passes byte for byte")
        << gbkTitles + kYan + kTricky + ",1\r\n"
        << Contacts{{kYan + kTricky, "1"}} << Skipped{};
    // Characters GBK lacks keep their four-byte GB18030 form: whole, never
    // "?" nor a private-use character.
    QTest::newRow("four-byte GB18030 names are kept whole")
        << gbkTitles + kBeyondGbk + ",1\r\n" + kZhangSan + ",2\r\n"
        << Contacts{{kBeyondGbk, "1"}, {kZhangSan, "2"}} << Skipped{};
    // A UTF-8 name with a character GBK lacks comes out as the GB18030 bytes listed in the
    // expected contact.
    QTest::newRow("UTF-8 name GBK lacks")
        << utf8Titles + QString::fromUcs4(U"\U00020BB7\u91ce").toUtf8() + ",1\r\n"
        << Contacts{{QByteArray::fromHex("9534b235d2b0"), "1"}} << Skipped{};
    // An unreadable row is skipped as NotText at row 2, and reading goes on to the next row.
    QTest::newRow("a row in neither encoding")
        << gbkTitles + kBroken + ",1\r\n" + kZhangSan + ",2\r\n"
        << Contacts{{kZhangSan, "2"}} << Skipped{{2, kNotText}};
    // A broken byte in a column nobody reads neither skips the row nor marks it.
    QTest::newRow("a broken cell nobody reads costs nothing")
        << kName + "," + kFax + ",x\r\n" + kZhangSan + ",1," + kBroken + "\r\n"
        << Contacts{{kZhangSan, "1"}} << Skipped{};
}

void TestContactImport::encodingIsDecidedRowByRow()
{
    QFETCH(QByteArray, csv);
    QFETCH(Contacts, contacts);
    QFETCH(Skipped, skipped);
    QVERIFY(Write("mixed.csv", csv));
    CObjContactImport import;
    QCOMPARE(import.Open(Path("mixed.csv")), 0);
    QCOMPARE(ReadAll(import), contacts);
    QCOMPARE(SkippedRows(import), skipped);
}

// Contact lists from Taiwan and Hong Kong: Big5 files, whose short names
// are valid GB18030 too and are read in the file's encoding, and the
// traditional forms of the column titles in any encoding.
void TestContactImport::traditionalChineseLists_data()
{
    QTest::addColumn<QByteArray>("writtenIn");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("names");
    // The three names are written in Big5 and must come back as these same characters, not as
    // GB18030 misreadings.
    const QString big5List = QStringLiteral("姓名,傳真\r\n陳志明,02-23456789\r\n"
                                            "林美玲,02-27001234\r\n黃國華,07-3312345\r\n");
    const QStringList big5Names = {QStringLiteral("陳志明"), QStringLiteral("林美玲"),
                                   QStringLiteral("黃國華")};
    QTest::newRow("Big5 list") << QByteArray("Big5") << big5List << big5Names;
    QTest::newRow("the same list in UTF-8") << QByteArray("UTF-8") << big5List << big5Names;
    QTest::newRow("traditional titles in UTF-8")
        << QByteArray("UTF-8") << QStringLiteral("聯繫人,傳真號碼\r\n陳志明,1\r\n")
        << QStringList{QStringLiteral("陳志明")};
    QTest::newRow("traditional titles in GBK")
        << QByteArray("GB18030") << QStringLiteral("傳真號,姓名\r\n1,张三\r\n")
        << QStringList{QStringLiteral("张三")};
}

void TestContactImport::traditionalChineseLists()
{
    QFETCH(QByteArray, writtenIn);
    QFETCH(QString, table);
    QFETCH(QStringList, names);
    // The table is encoded in the row's codec, and the names are compared as Unicode once
    // converted back from GBK.
    QVERIFY(Write("t.csv", QTextCodec::codecForName(writtenIn)->fromUnicode(table)));
    CObjContactImport import;
    QCOMPARE(import.Open(Path("t.csv")), 0);
    QStringList read;
    for (const auto& contact : ReadAll(import))
        read << GbkCodec::ToUnicode(contact.first.toStdString());
    QCOMPARE(read, names);
    QCOMPARE(SkippedRows(import), Skipped{});
}

// With fax numbers only wanted, a name that reads as text (also one with a
// character GBK lacks) comes along; one that does not read costs the row
// nothing.
void TestContactImport::numbersOnlyKeepsReadableNames()
{
    QVERIFY(
        Write("n.csv", kName + "," + kFax + "\r\n" + kBeyondGbk + ",1\r\n" + kBroken + ",2\r\n"));
    CObjContactImport import;
    import.ReadFaxNumbersOnly();
    QCOMPARE(import.Open(Path("n.csv")), 0);
    // The name beyond GBK is kept whole, while the unreadable name becomes empty instead of
    // costing its row.
    QCOMPARE(ReadAll(import), (Contacts{{kBeyondGbk, "1"}, {"", "2"}}));
    // 3 after both data rows, counting the title row as 1 as the skipped-row numbers do.
    QCOMPARE(import.GetRowNumber(), 3);
}

void TestContactImport::failuresHaveDistinctTexts()
{
    QSet<QString> texts;
    // The literal 7 stands for a converter failure with no named code; it must still get a text of
    // its own.
    for (const int result : std::initializer_list<int>{
             CObjContactImport::IMPORT_NO_FAX_COLUMN, CObjContactImport::IMPORT_NO_CONVERTER,
             CObjContactImport::IMPORT_NO_ROWS, CObjContactImport::IMPORT_UNREADABLE,
             CObjContactImport::IMPORT_NOT_A_TABLE, 7,
             CObjContactImport::IMPORT_OFFICE_PIPE_FOREIGN,
             CObjContactImport::IMPORT_WEB_PAGE_ONLINE})
        texts << GbkCodec::ToUnicode(CObjContactImport::ResultText(result));
    // 8 distinct texts for the 8 codes means no two failures share a text.
    QCOMPARE(texts.size(), 8);
    QVERIFY(!texts.contains(QString()));
    // Success has no text at all.
    QVERIFY(CObjContactImport::ResultText(CObjContactImport::IMPORT_READY).empty());
}

void TestContactImport::readingWithoutOpeningGivesNothing()
{
    CObjContactImport import;
    BOOK_PEOPLE_INFO people;
    // ReadNext before any Open returns false.
    QVERIFY(!import.ReadNext(&people));
    QVERIFY(Write("missing-fax.csv", "a,b\n1,2\n"));
    // This file has no fax title, and the failed Open leaves nothing to read.
    QCOMPARE(import.Open(Path("missing-fax.csv")), 1);
    QVERIFY(!import.ReadNext(&people));
}

QTEST_GUILESS_MAIN(TestContactImport)
#include "TestContactImport.moc"
