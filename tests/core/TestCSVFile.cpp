/*
 * Tests CSVFile. SplitLine turns one line into cells, and Open reads a whole file into rows, where
 * quoted fields may hold commas and line breaks. readString and GetSourceRow count rows and
 * columns from 1, row 1 being the first line read. FindColumn returns the 0-based position of a
 * header name, or -1. init gives each test a fresh temporary program folder, Write places bytes in
 * book.csv there, and cleanup removes the folder. Cells are bytes, so GBK text passes through
 * unchanged.
 */
#include "CSVFile.h"
#include "TempProgramFolder.h"

#include <QtTest>

using Cells = std::vector<std::string>;
// Registers the cell vector so it can be a QTest data column.
Q_DECLARE_METATYPE(Cells)
using Table = QList<QByteArrayList>;

namespace
{
// 客户甲, 公司 and 张三 in GBK.
const QByteArray kCustomer = QByteArray::fromHex("bfcdbba7bcd7");
const QByteArray kCompany = QByteArray::fromHex("b9abcbbe");
const QByteArray kZhang = QByteArray::fromHex("d5c5c8fd");
} // namespace

class TestCSVFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void splitLine_data();
    void splitLine();
    void readsQuotedGbkFields();
    void blankLinesAreNoRows();
    void recordsAsSpreadsheetsWriteThem_data();
    void recordsAsSpreadsheetsWriteThem();
    void columnCountIsTheWidestRow();
    void cellsOutsideTheTableAreEmpty_data();
    void cellsOutsideTheTableAreEmpty();
    void openFailures();
    void reopeningStartsAfresh();
    void savedTableReadsBackTheSame();
    void headerAndRowEditing();

private:
    std::string Write(const QByteArray& content) const
    {
        m_folder->WriteFile("book.csv", content);
        return m_folder->AppDir() + "book.csv";
    }

    std::unique_ptr<TempProgramFolder> m_folder;
};

void TestCSVFile::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    QVERIFY(m_folder->IsValid());
}

void TestCSVFile::cleanup()
{
    m_folder.reset();
}

void TestCSVFile::splitLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Cells>("cells");
    QTest::newRow("plain") << QByteArray("a,b,c") << Cells{"a", "b", "c"};
    QTest::newRow("empty field inside") << QByteArray("a,,b") << Cells{"a", "", "b"};
    // A trailing empty field is dropped, unlike an empty field in the middle.
    QTest::newRow("empty field at the end") << QByteArray("a,b,") << Cells{"a", "b"};
    QTest::newRow("spaces stay") << QByteArray(" a , b") << Cells{" a ", " b"};
    QTest::newRow("comma in quotes") << QByteArray("\"1,2\",x") << Cells{"1,2", "x"};
    QTest::newRow("doubled quote")
        << QByteArray("\"say \"\"hi\"\"\",x") << Cells{"say \"hi\"", "x"};
    // An unclosed quote takes the rest of the line, commas included.
    QTest::newRow("quote never closed") << QByteArray("\"a,b") << Cells{"a,b"};
    // A quote only opens quoting at the start of a field; elsewhere it is ordinary text.
    QTest::newRow("quotes inside a bare field are text")
        << QByteArray("5\" disk,a\"b\"c") << Cells{"5\" disk", "a\"b\"c"};
    // Text after the closing quote joins the same cell: "ab" then c gives abc.
    QTest::newRow("text after a closing quote") << QByteArray("\"ab\"c,x") << Cells{"abc", "x"};
    QTest::newRow("line break in quotes") << QByteArray("\"a\r\nb\",x") << Cells{"a\r\nb", "x"};
    QTest::newRow("empty quoted field") << QByteArray("\"\",x") << Cells{"", "x"};
    QTest::newRow("zero byte after comma") << QByteArray("a,\0b", 4) << Cells{"a", " "};
    // A zero byte ends the line; what follows it is lost.
    QTest::newRow("zero byte inside field") << QByteArray("ab\0c", 4) << Cells{"ab"};
    QTest::newRow("empty line") << QByteArray() << Cells{};
}

void TestCSVFile::splitLine()
{
    QFETCH(QByteArray, line);
    QFETCH(Cells, cells);
    // out starts non-empty to show that SplitLine replaces the contents rather than appending.
    Cells out{"left over"};
    CSVFile::SplitLine(line.toStdString(), out);
    QCOMPARE(out, cells);
}

void TestCSVFile::readsQuotedGbkFields()
{
    CSVFile csv;
    // The quoted field keeps its comma, and the GBK cells come back byte for byte.
    QVERIFY(csv.Open(Write(kCustomer + ",\"0755-1234,5678\"," + kCompany + "\r\n").c_str()));
    QCOMPARE(csv.GetRowCount(), 1);
    QCOMPARE(QByteArray::fromStdString(csv.readString(1, 1)), kCustomer);
    QCOMPARE(csv.readString(1, 2), std::string("0755-1234,5678"));
    QCOMPARE(QByteArray::fromStdString(csv.readString(1, 3)), kCompany);
}

void TestCSVFile::blankLinesAreNoRows()
{
    CSVFile csv;
    // Blank lines ending in CRLF or a bare LF are skipped, so five lines give three rows.
    QVERIFY(csv.Open(Write("name,fax\r\n\r\n" + kZhang + ",123\r\n\nli,456").c_str()));
    QCOMPARE(csv.GetRowCount(), 3);
    QCOMPARE(QByteArray::fromStdString(csv.readString(2, 1)), kZhang);
    QCOMPARE(csv.readString(3, 2), std::string("456"));
}

void TestCSVFile::recordsAsSpreadsheetsWriteThem_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Table>("rows");
    QTest::addColumn<QList<int>>("sourceRows");
    // A quoted CRLF stays inside one record: li is on the fourth line but is source row 3.
    QTest::newRow("line break inside quotes stays in the cell")
        << QByteArray("name,fax\r\n\"Wang\r\nJr\",010\r\nli,020\r\n")
        << Table{{"name", "fax"}, {"Wang\r\nJr", "010"}, {"li", "020"}} << QList<int>{1, 2, 3};
    // Records of only commas and whitespace are dropped but still counted, so li reports source
    // row 4.
    QTest::newRow("lines of commas and blanks are no rows")
        << QByteArray("name,fax\n,,\n , \t\nli,1\n,,,\n") << Table{{"name", "fax"}, {"li", "1"}}
        << QList<int>{1, 4};
    // The unclosed quote stops at the line end, so li stays a row of its own.
    QTest::newRow("a quote never closed does not swallow the rows after it")
        << QByteArray("name,fax\n\"Wang,010\nli,020\n")
        << Table{{"name", "fax"}, {"Wang,010"}, {"li", "020"}} << QList<int>{1, 2, 3};
    QTest::newRow("quoted line breaks and commas at the end of the file")
        << QByteArray("a\n\"x,\ny\"") << Table{{"a"}, {"x,\ny"}} << QList<int>{1, 2};
    // A lone CR ends a record just as LF does.
    QTest::newRow("CR alone ends rows")
        << QByteArray("a,b\rc,d\r") << Table{{"a", "b"}, {"c", "d"}} << QList<int>{1, 2};
    QTest::newRow("doubled quotes next to a line break")
        << QByteArray("\"say \"\"hi\"\"\n\",x\ny\n") << Table{{"say \"hi\"\n", "x"}, {"y"}}
        << QList<int>{1, 2};
}

void TestCSVFile::recordsAsSpreadsheetsWriteThem()
{
    QFETCH(QByteArray, file);
    QFETCH(Table, rows);
    QFETCH(QList<int>, sourceRows);
    CSVFile csv;
    QVERIFY(csv.Open(Write(file).c_str()));
    Table read;
    QList<int> readSources;
    for (int row = 1; row <= csv.GetRowCount(); ++row)
    {
        QByteArrayList cells;
        // None of these rows has an empty cell: the first empty one ends it.
        for (int column = 1; column <= csv.GetColumnCount(); ++column)
        {
            const std::string cell = csv.readString(row, column);
            if (cell.empty())
                break;
            cells << QByteArray::fromStdString(cell);
        }
        read << cells;
        readSources << csv.GetSourceRow(row);
    }
    QCOMPARE(read, rows);
    QCOMPARE(readSources, sourceRows);
}

void TestCSVFile::columnCountIsTheWidestRow()
{
    CSVFile csv;
    QVERIFY(csv.Open(Write("a,b,c\n1,2,3,4,5\n6,7\n").c_str()));
    // The column count comes from the widest row, here the five cells of row 2.
    QCOMPARE(csv.GetColumnCount(), 5);
    // Cells past the end of a shorter row read as empty.
    QCOMPARE(csv.readString(1, 4), std::string());
    QCOMPARE(csv.readString(2, 5), std::string("5"));
}

void TestCSVFile::cellsOutsideTheTableAreEmpty_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("row 0") << 0 << 1;
    QTest::newRow("row past the end") << 3 << 1;
    // Negative, zero and too-large indexes all read as an empty string.
    QTest::newRow("negative row") << -1 << 1;
    QTest::newRow("column 0") << 1 << 0;
    QTest::newRow("column past the row") << 2 << 2;
}

void TestCSVFile::cellsOutsideTheTableAreEmpty()
{
    QFETCH(int, row);
    QFETCH(int, column);
    CSVFile csv;
    QVERIFY(csv.Open(Write("a,b\nc\n").c_str()));
    QCOMPARE(csv.readString(row, column), std::string());
}

void TestCSVFile::openFailures()
{
    CSVFile csv;
    // A null path is refused.
    QVERIFY(!csv.Open(nullptr));
    QVERIFY(!csv.Open((m_folder->AppDir() + "missing.csv").c_str()));
    QVERIFY(!csv.IsOpen());
    // A folder named like a CSV file fails to open.
    QVERIFY(QDir(m_folder->Path()).mkdir("folder.csv"));
    QVERIFY(!csv.Open((m_folder->AppDir() + "folder.csv").c_str()));
    // A failed open leaves no rows.
    QCOMPARE(csv.GetRowCount(), 0);
}

void TestCSVFile::reopeningStartsAfresh()
{
    CSVFile csv;
    QVERIFY(csv.Open(Write("a,b,c,d\n1\n2\n").c_str()));
    m_folder->WriteFile("second.csv", "x,y\n");
    // Opening a second file drops the first file's rows and its wider column count.
    QVERIFY(csv.Open((m_folder->AppDir() + "second.csv").c_str()));
    QCOMPARE(csv.GetRowCount(), 1);
    QCOMPARE(csv.GetColumnCount(), 2);
    QCOMPARE(csv.FindColumn("y"), 1);
    // FindColumn searches only the new header.
    QCOMPARE(csv.FindColumn("c"), -1);
}

void TestCSVFile::savedTableReadsBackTheSame()
{
    // A cell with a quote but no comma must be quoted too, or it reads
    // back without its quotes.
    const QByteArray source = "name,note\r\n" + kZhang + ",\"1,2\"\r\nli,\"say \"\"hi\"\"\"\r\n";
    CSVFile csv;
    QVERIFY(csv.Open(Write(source).c_str()));
    // The doubled quotes read back as single quotes, so the cell is say "hi".
    QCOMPARE(csv.readString(3, 2), std::string("say \"hi\""));
    const std::string copy = m_folder->AppDir() + "copy.csv";
    // The saved copy must read back cell for cell the same as the original.
    QVERIFY(csv.SaveAs(copy.c_str()));
    CSVFile again;
    QVERIFY(again.Open(copy.c_str()));
    QCOMPARE(again.GetRowCount(), csv.GetRowCount());
    for (int row = 1; row <= csv.GetRowCount(); ++row)
        for (int column = 1; column <= 2; ++column)
            QCOMPARE(again.readString(row, column), csv.readString(row, column));
    // SaveAs fails when the target folder does not exist.
    QVERIFY(!csv.SaveAs((m_folder->AppDir() + "no-such-folder/x.csv").c_str()));
}

void TestCSVFile::headerAndRowEditing()
{
    CSVFile csv;
    QVERIFY(csv.Open(Write("name,fax,company\n" + kZhang + ",1,x\nli,2,y\n").c_str()));
    QCOMPARE(csv.FindColumn("fax"), 1);
    QCOMPARE(csv.FindColumn("mail"), -1);
    QCOMPARE(csv.FindColumn(nullptr), -1);
    // Row 1 is the header, so deleting row 2 removes the first data row and li moves up to row 2.
    QVERIFY(csv.DeleteRow(2));
    QCOMPARE(csv.GetRowCount(), 2);
    QCOMPARE(csv.readString(2, 1), std::string("li"));
    // Row 3 is now past the end, and row 0 never exists.
    QVERIFY(!csv.DeleteRow(3));
    QVERIFY(!csv.DeleteRow(0));
    // Clear reports success and empties both rows and columns.
    QVERIFY(csv.Clear());
    QCOMPARE(csv.GetRowCount(), 0);
    QCOMPARE(csv.GetColumnCount(), 0);
}

QTEST_GUILESS_MAIN(TestCSVFile)
#include "TestCSVFile.moc"
