#include "CObjContactImport.h"
#include "GbkCodec.h"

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

using Contacts = QList<QPair<QByteArray, QByteArray>>;

// A fake spreadsheet converter: records its calls and writes what it is told.
struct FakeConverter
{
    int result = 0;
    QByteArray csv;
    bool writes = true;
    QStringList workbooks;
    QStringList csvPaths;

    CObjContactImport::SpreadsheetToCsv Function()
    {
        return [this](const std::string& workbook, const std::string& csvPath)
        {
            workbooks << GbkCodec::PathFromGbk(workbook);
            csvPaths << GbkCodec::PathFromGbk(csvPath);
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
    while (import.ReadNext(&people))
        contacts << qMakePair(QByteArray::fromStdString(people.Name),
                              QByteArray::fromStdString(people.FaxNum));
    return contacts;
}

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
    void workbookThroughTheClientsOwnConverter();
    void tables_data();
    void tables();
    void utf8TablesComeOutInGbk_data();
    void utf8TablesComeOutInGbk();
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
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::string TestContactImport::Path(const QString& name) const
{
    return GbkCodec::PathToGbk(m_dir->filePath(name));
}

void TestContactImport::csvFilesAreReadDirectly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << "contacts.csv";
    QTest::newRow("upper case") << "CONTACTS.CSV";
    QTest::newRow("Chinese file name") << QString::fromUtf8("联系人.Csv");
}

void TestContactImport::csvFilesAreReadDirectly()
{
    QFETCH(QString, name);
    QVERIFY(Write(name, kName + "," + kFax + "\r\n" + kZhangSan + ",010-1\r\n"));
    FakeConverter converter;
    CObjContactImport import(converter.Function());
    QCOMPARE(import.Open(Path(name)), 0);
    QVERIFY(converter.workbooks.isEmpty());
    QCOMPARE(ReadAll(import), (Contacts{{kZhangSan, "010-1"}}));
}

void TestContactImport::otherFilesGoThroughTheConverter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("converterResult");
    QTest::addColumn<int>("openResult");
    QTest::newRow("xls converted") << "contacts.xls" << 0 << 0;
    QTest::newRow("txt converted") << "contacts.txt" << 0 << 0;
    QTest::newRow("no extension") << "contacts" << 0 << 0;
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
    converter.csv = kFax + "," + kName + "\n0755,Li\n";
    CObjContactImport import(converter.Function());
    QCOMPARE(import.Open(Path(name)), openResult);
    QCOMPARE(converter.workbooks, QStringList{m_dir->filePath(name)});
    // Written in a folder of the import's own, gone afterwards.
    QVERIFY(!converter.csvPaths[0].startsWith(m_dir->path()));
    QVERIFY(!QFile::exists(converter.csvPaths[0]));
    QCOMPARE(ReadAll(import), openResult == 0 ? (Contacts{{"Li", "0755"}}) : Contacts{});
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
    QCOMPARE(second.Open(Path("a.xls")), 1);
    QCOMPARE(ReadAll(second), Contacts{});
}

void TestContactImport::workbookThroughTheClientsOwnConverter()
{
    CObjContactImport import;
    QCOMPARE(import.Open(GbkCodec::PathToGbk(QStringLiteral(FAX_TEST_DATA_DIR "/contacts.xls"))),
             0);
    QCOMPARE(ReadAll(import), (Contacts{{kZhangSan, "01088886666"},
                                        {"Li, Si", "12345"},
                                        {QByteArray::fromHex("cdf5cee5"), ""}}));
}

void TestContactImport::tables_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<Contacts>("contacts");
    QTest::newRow("fax first, name third")
        << kFax + "," + kCompany + "," + kName + "\n1,c," + kZhangSan + "\n"
        << 0 << Contacts{{kZhangSan, "1"}};
    QTest::newRow("three rows then the end")
        << kName + "," + kFax + "," + kMobile + "\na,1,m\nb,2,m\n" + kTricky + ",3\n"
        << 0 << Contacts{{"a", "1"}, {"b", "2"}, {kTricky, "3"}};
    QTest::newRow("no name column gives empty names") << kFax + "\n1\n2\n"
                                                      << 0 << Contacts{{"", "1"}, {"", "2"}};
    QTest::newRow("quoted cells and a short row")
        << kName + "," + kFax + "\n\"Wang, Jr\",\"0\"\"1\"\nonly a name\n"
        << 0 << Contacts{{"Wang, Jr", "0\"1"}, {"only a name", ""}};
    QTest::newRow("later title wins") << kFax + "," + kFax + "\n1,2\n" << 0 << Contacts{{"", "2"}};
    QTest::newRow("no fax title") << kName + "," + kCompany + "," + kMobile + "\na,b,c\n"
                                  << 1 << Contacts{};
    QTest::newRow("title with a blank is no title") << kFax + " ," + kName + "\n1,a\n"
                                                    << 1 << Contacts{};
    QTest::newRow("only the titles") << kName + "," + kFax + "\n" << 1 << Contacts{};
    QTest::newRow("empty file") << QByteArray() << 1 << Contacts{};
}

void TestContactImport::tables()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, openResult);
    QFETCH(Contacts, contacts);
    QVERIFY(Write("t.csv", csv));
    CObjContactImport import;
    QCOMPARE(import.Open(Path("t.csv")), openResult);
    QCOMPARE(ReadAll(import), contacts);
}

void TestContactImport::utf8TablesComeOutInGbk_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("with byte-order mark") << QByteArray::fromHex("efbbbf");
    QTest::newRow("without") << QByteArray();
}

void TestContactImport::utf8TablesComeOutInGbk()
{
    QFETCH(QByteArray, prefix);
    QVERIFY(Write("u.csv", prefix + QString::fromUtf8("传真,姓名\n010,张三\n").toUtf8() + "020," +
                               QString::fromUtf8("乗亅").toUtf8() + "\n"));
    CObjContactImport import;
    QCOMPARE(import.Open(Path("u.csv")), 0);
    QCOMPARE(ReadAll(import), (Contacts{{kZhangSan, "010"}, {kTricky, "020"}}));
}

void TestContactImport::readingWithoutOpeningGivesNothing()
{
    CObjContactImport import;
    BOOK_PEOPLE_INFO people;
    QVERIFY(!import.ReadNext(&people));
    QVERIFY(Write("missing-fax.csv", "a,b\n1,2\n"));
    QCOMPARE(import.Open(Path("missing-fax.csv")), 1);
    QVERIFY(!import.ReadNext(&people));
}

QTEST_GUILESS_MAIN(TestContactImport)
#include "TestContactImport.moc"
