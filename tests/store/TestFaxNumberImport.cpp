#include "FaxNumberImport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
const char* const kContacts = "姓名,传真\n"
                              "甲,020-1234-5678\n"
                              "乙,2012345679\n"
                              "丙,12345678\n"
                              "丁,(0755) 1234 5678\n"
                              "戊,02012345678\n"
                              "己,020123456789012345\n"
                              "庚,0201234567\n";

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
    void writtenForms_data();
    void writtenForms();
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

void TestFaxNumberImport::writtenForms_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("problem");
    const int none = int(FaxNumberProblem::None);
    auto row = [](const char* name, const char* written, const char* number, int problem)
    { QTest::newRow(name) << QString::fromUtf8(written) << QString(number) << problem; };
    row("digits alone", "01065521234", "01065521234", none);
    row("area code in brackets", "(010)6552-1234", "01065521234", none);
    row("dashes and spaces", "0755 - 1234 5678", "075512345678", none);
    row("dots", "010.6552.1234", "01065521234", none);
    row("trunk 0 missing", "1065521234", "01065521234", none);
    row("+86 with spaces", "+86 10 6552 1234", "01065521234", none);
    row("+86 with the trunk in brackets", "+86 (0)10 6552 1234", "01065521234", none);
    row("+86 written together", "+861065521234", "01065521234", none);
    row("(+86)", "(+86)10-65521234", "01065521234", none);
    row("0086", "0086-10-65521234", "01065521234", none);
    row("0086 written together", "00861065521234", "01065521234", none);
    row("other country", "+1 (212) 555-1234", "0012125551234", none);
    row("already international", "0044 20 7946 0958", "00442079460958", none);
    row("full-width digits and dash", "０１０－６５５２１２３４", "01065521234", none);
    row("full-width brackets and space", "（０１０）　６５５２１２３４", "01065521234", none);
    row("label before a colon", "传真：010-65521234", "01065521234", none);
    row("extension after 转", "010-65521234转8001", "01065521234", none);
    row("extension after ext.", "010 6552 1234 ext. 12", "01065521234", none);
    row("extension after x", "010-65521234 x8001", "01065521234", none);
    row("extension after a complete number", "010-65521234-8001", "01065521234", none);
    row("four groups, the last an extension", "0755-8888-8888-801", "075588888888", none);
    row("three groups of one number", "0755-1234-5678", "075512345678", none);
    row("spreadsheet whole number", "1065521234.0", "01065521234", none);
    row("exponent form with every digit", "1.065521234E+09", "01065521234", none);
    row("thousands separators", "1,065,521,234", "01065521234", none);
    row("86 before a number cell's digits", "8613800138000", "13800138000", none);
    row("86 starting a domestic number", "8612345678", "08612345678", none);
    row("a fraction", "65521234.5", "", int(FaxNumberProblem::NotANumber));
    row("exponent form with digits cut", "1.06552E+10", "", int(FaxNumberProblem::DigitsLost));
    row("local number only", "65521234.0", "", int(FaxNumberProblem::NoAreaCode));
    row("too short", "12345", "", int(FaxNumberProblem::WrongLength));
    row("too long", "020123456789012345", "", int(FaxNumberProblem::WrongLength));
    row("letters", "010-6552ABCD", "", int(FaxNumberProblem::NotANumber));
    row("words", "暂无", "", int(FaxNumberProblem::NotANumber));
    row("two numbers", "010-65521234/010-65521235", "", int(FaxNumberProblem::SeveralNumbers));
    row("two numbers with labels", "电话:010-65521234，传真:010-65521235", "",
        int(FaxNumberProblem::SeveralNumbers));
    row("blank", "　 ", "", int(FaxNumberProblem::Empty));
    // Only an area-code number gets the trunk 0 it lacks; the other kinds
    // keep their digits.
    row("400 service number", "400-810-1234", "4008101234", none);
    row("800 service number", "800 810 1234", "8008101234", none);
    row("mobile", "13800138000", "13800138000", none);
    row("mobile grouped, after +86", "+86 138-0013-8000", "13800138000", none);
    row("three-digit area code without 0", "755-8888 6666", "075588886666", none);
    row("three-digit area code, 7 digits", "9031234567", "09031234567", none);
    row("Hong Kong with +", "+852 2345 6789", "0085223456789", none);
    row("Hong Kong with 00", "00852-2345 6789", "0085223456789", none);
    row("Zunyi after +86", "+86 852 2345 6789", "085223456789", none);
    row("Zunyi with its 0", "0852-2345 6789", "085223456789", none);
    row("Hong Kong or Zunyi", "852-2345 6789", "", int(FaxNumberProblem::CountryOrAreaCode));
    row("Taiwan or Nujiang", "886 2 2345 6789", "", int(FaxNumberProblem::CountryOrAreaCode));
    row("11 digits from 1, no mobile", "12345678901", "", int(FaxNumberProblem::NotMobile));
    row("North American number without +", "1 212 555 1234", "", int(FaxNumberProblem::NotMobile));
}

void TestFaxNumberImport::writtenForms()
{
    QFETCH(QString, written);
    QFETCH(QString, number);
    QFETCH(int, problem);
    QString out = QStringLiteral("untouched");
    QCOMPARE(int(NormalizeFaxNumber(written, &out)), problem);
    QCOMPARE(out, problem == int(FaxNumberProblem::None) ? number : QStringLiteral("untouched"));
}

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
    QCOMPARE(report.numbers.size(), 3);
    for (const QString& number : report.numbers)
        QCOMPARE(number.size(), 12);
    QVERIFY(report.refused.isEmpty());
}

void TestFaxNumberImport::unreadableFilesGiveNothing()
{
    QTemporaryDir dir;
    QVERIFY(ImportFaxNumbers(dir.filePath(QStringLiteral("missing.csv")), 0).isEmpty());
    const QString noFaxColumn = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(WriteFile(noFaxColumn, "a,b\n02012345678,1\n"));
    const FaxNumberImportReport report = ImportFaxNumbersReported(noFaxColumn, 0);
    QCOMPARE(report.openResult, 1);
    QVERIFY(report.numbers.isEmpty());
}

QTEST_GUILESS_MAIN(TestFaxNumberImport)
#include "TestFaxNumberImport.moc"
