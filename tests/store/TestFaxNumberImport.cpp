/*
 * Checks the fax-number import from CSV files and .xls workbooks. Each test writes a small contact
 * list to a temporary file, or reads a fixture under FAX_TEST_DATA_DIR. It passes the file with a
 * limit to ImportFaxNumbers or ImportFaxNumbersReported, then compares the kept numbers, the
 * duplicate count, the refused rows and openResult. Together the tests fix several rules: a number
 * is reduced to its digits, a repeat is counted and not kept twice, numbers come out in file order
 * up to the limit, and an unreadable file or one without a fax column yields no numbers.
 */
#include "FaxNumberImport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A header row and then seven contacts. 甲 becomes 02012345678. 乙 gains a leading 0 and becomes
// 02012345679. 丁 loses its brackets and spaces and becomes 075512345678. 庚 keeps ten digits. 戊
// repeats 甲. 丙 (eight digits) and 己 (eighteen digits) are refused. Rows are counted from the
// header as row 1, so 丙 is row 4 and 己 is row 7.
const char* const kContacts = "姓名,传真\n"
                              "甲,020-1234-5678\n"
                              "乙,2012345679\n"
                              "丙,12345678\n"
                              "丁,(0755) 1234 5678\n"
                              "戊,02012345678\n"
                              "己,020123456789012345\n"
                              "庚,0201234567\n";

// The QFile closes when it goes out of scope, so the bytes are on disk before the import opens the
// path. The function returns true only when the open succeeds and every byte is written.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

class TestFaxNumberImport : public QObject
{
    Q_OBJECT

private slots:
    void numbersAreCleanedAndKeptOnce_data();
    void numbersAreCleanedAndKeptOnce();
    void everyRowIsAccountedFor();
    void workbookNumbersKeepTheirDigits();
    void formulasAndNumberFormatsGiveTheNumbersShown();
    void csvExportsKeepGuardedNumbersAndRareNames_data();
    void csvExportsKeepGuardedNumbersAndRareNames();
    void sampleSpreadsheetImportsCleanly();
    void unreadableFilesGiveNothing();
};

// A max of 0 means no limit. A positive max keeps the first numbers in file order. A max larger
// than the count keeps all four.
void TestFaxNumberImport::numbersAreCleanedAndKeptOnce_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("numbers");
    const QStringList all{QStringLiteral("02012345678"), QStringLiteral("02012345679"),
                          QStringLiteral("075512345678"), QStringLiteral("0201234567")};
    QTest::newRow("no limit") << 0 << all;
    QTest::newRow("two") << 2 << QStringList(all.mid(0, 2));
    QTest::newRow("more than there are") << 10 << all;
}

void TestFaxNumberImport::numbersAreCleanedAndKeptOnce()
{
    QFETCH(int, max);
    QFETCH(QStringList, numbers);
    QTemporaryDir dir;
    // The file name is not ASCII, so the import must open such paths.
    const QString path = dir.filePath(QStringLiteral("号码.csv"));
    QVERIFY(WriteFile(path, kContacts));
    QCOMPARE(ImportFaxNumbers(path, max), numbers);
}

void TestFaxNumberImport::everyRowIsAccountedFor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(WriteFile(path, QByteArray(kContacts) + "辛,\n,,\n壬,+86 20 1234 5678\n"));
    const FaxNumberImportReport report = ImportFaxNumbersReported(path, 0);
    // 0 is what a readable file with a fax column gives; unreadableFilesGiveNothing shows 1 for a
    // file without one.
    QCOMPARE(report.openResult, 0);
    QCOMPARE(report.numbers.size(), 4);
    QCOMPARE(report.duplicates, 2); // 戊 and 壬 repeat 甲
    QVERIFY(!report.stoppedAtMax);
    QList<int> rows;
    for (const RefusedFaxNumber& refused : report.refused)
    {
        rows << refused.row;
        QVERIFY(!refused.reason.isEmpty());
    }
    // 丙 and 己 have wrong lengths, 辛 no number; the row of commas is no row.
    QCOMPARE(rows, (QList<int>{4, 7, 9}));
    // written holds the cell as it stood in the file, before cleaning.
    QCOMPARE(report.refused[0].written, QStringLiteral("12345678"));
}

// Fax numbers made by formulas and shown through number formats
// (formulas.xls, see make_formula_workbooks.py): every row gives its
// number; 赵六's 085223456789 only by its format, since 85223456789 alone
// could be Hong Kong's.
void TestFaxNumberImport::formulasAndNumberFormatsGiveTheNumbersShown()
{
    const FaxNumberImportReport report =
        ImportFaxNumbersReported(QStringLiteral(FAX_TEST_DATA_DIR "/formulas.xls"), 0);
    QCOMPARE(report.openResult, 0);
    // Four numbers in row order; the one repeated row is counted in duplicates and does not appear
    // in numbers.
    QCOMPARE(report.numbers,
             (QStringList{"075588886666", "02088887777", "02363001234", "085223456789"}));
    QCOMPARE(report.duplicates, 1);
    QVERIFY(report.refused.isEmpty());
}

// guarded-numbers.csv (make_guarded_csv.py): numbers a spreadsheet kept as
// text (="010...", '0755...) give their digits, and names in GB18030 come
// back as the characters written, not as private-use stand-ins.
void TestFaxNumberImport::csvExportsKeepGuardedNumbersAndRareNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::newRow("=\"...\" bare") << QStringLiteral("张三") << QStringLiteral("01065521234");
    QTest::newRow("leading apostrophe") << QStringLiteral("李四") << QStringLiteral("075588886666");
    QTest::newRow("=\"...\" quoted, 䶮 in the name")
        << QStringLiteral("刘\u4DAE") << QStringLiteral("02363001234");
    QTest::newRow("four-byte character in the name")
        << QStringLiteral("吉\U00020BB7") << QStringLiteral("02088887777");
}

void TestFaxNumberImport::csvExportsKeepGuardedNumbersAndRareNames()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    const FaxNumberImportReport report =
        ImportFaxNumbersReported(QStringLiteral(FAX_TEST_DATA_DIR "/guarded-numbers.csv"), 0);
    QCOMPARE(report.openResult, 0);
    QVERIFY(report.refused.isEmpty());
    // names runs parallel to numbers, so the name is looked up at the same index as its number.
    // VERIFY2 prints every imported number if this one is absent.
    const int at = report.numbers.indexOf(number);
    QVERIFY2(at >= 0, qPrintable(report.numbers.join(QLatin1Char(' '))));
    QCOMPARE(report.names.at(at), name);
}

void TestFaxNumberImport::workbookNumbersKeepTheirDigits()
{
    // contacts.xls holds 12345 as a number cell: refused for its length, not
    // padded into another number.
    const FaxNumberImportReport report =
        ImportFaxNumbersReported(QStringLiteral(FAX_TEST_DATA_DIR "/contacts.xls"), 0);
    QCOMPARE(report.openResult, 0);
    // Only one number survives. Rows 3 and 4 are refused, and row 3 reports the cell's five digits
    // as written.
    QCOMPARE(report.numbers, QStringList{QStringLiteral("01088886666")});
    QCOMPARE(report.refused.size(), 2);
    QCOMPARE(report.refused[0].row, 3);
    QCOMPARE(report.refused[0].written, QStringLiteral("12345"));
    QCOMPARE(report.refused[1].row, 4);
}

void TestFaxNumberImport::sampleSpreadsheetImportsCleanly()
{
    // The example the number-import dialog offers must import as it stands.
    const FaxNumberImportReport report =
        ImportFaxNumbersReported(QStringLiteral(FAX_SOURCE_DIR "/Resources/example.xls"), 0);
    QCOMPARE(report.openResult, 0);
    // The example must give three numbers of twelve digits each and no refusals.
    QCOMPARE(report.numbers.size(), 3);
    for (const QString& number : report.numbers)
        QCOMPARE(number.size(), 12);
    QVERIFY(report.refused.isEmpty());
}

void TestFaxNumberImport::unreadableFilesGiveNothing()
{
    QTemporaryDir dir;
    // A path that does not exist gives an empty list rather than failing.
    QVERIFY(ImportFaxNumbers(dir.filePath(QStringLiteral("missing.csv")), 0).isEmpty());
    const QString noFaxColumn = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(WriteFile(noFaxColumn, "a,b\n02012345678,1\n"));
    const FaxNumberImportReport report = ImportFaxNumbersReported(noFaxColumn, 0);
    // The data row holds a valid-looking number, but without a header naming a fax column the
    // result is 1 and nothing is imported.
    QCOMPARE(report.openResult, 1);
    QVERIFY(report.numbers.isEmpty());
}

QTEST_GUILESS_MAIN(TestFaxNumberImport)
#include "TestFaxNumberImport.moc"
