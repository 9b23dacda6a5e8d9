/*
 * Checks ImportFaxNumbers, which finds the fax column of a CSV file by its header and returns the
 * cleaned numbers in file order, each once, up to an optional limit.
 */
#include "FaxNumberImport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// From these rows the dashes, brackets and blanks are stripped, 2012345679 comes out as
// 02012345679, the eight-digit and eighteen-digit entries are dropped, and the repeat of
// 02012345678 is kept once, which leaves four numbers.
const char* const kContacts = "姓名,传真\n"
                              "甲,020-1234-5678\n"
                              "乙,2012345679\n"
                              "丙,12345678\n"
                              "丁,(0755) 1234 5678\n"
                              "戊,02012345678\n"
                              "己,020123456789012345\n"
                              "庚,0201234567\n";
} // namespace

class TestFaxNumberImport : public QObject
{
    Q_OBJECT

private slots:
    void numbersAreCleanedAndKeptOnce_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("numbers");
        const QStringList all{QStringLiteral("02012345678"), QStringLiteral("02012345679"),
                              QStringLiteral("075512345678"), QStringLiteral("0201234567")};
        // A limit of 0 means no limit, and a limit above four still returns all four.
        QTest::newRow("no limit") << 0 << all;
        QTest::newRow("two") << 2 << QStringList(all.mid(0, 2));
        QTest::newRow("more than there are") << 10 << all;
    }
    void numbersAreCleanedAndKeptOnce()
    {
        QFETCH(int, max);
        QFETCH(QStringList, numbers);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("号码.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kContacts);
        file.close();
        QCOMPARE(ImportFaxNumbers(path, max), numbers);
    }

    void unreadableFilesGiveNothing()
    {
        QTemporaryDir dir;
        // A missing file and a file without the fax header both give an empty list.
        QVERIFY(ImportFaxNumbers(dir.filePath(QStringLiteral("missing.csv")), 0).isEmpty());
        const QString noFaxColumn = dir.filePath(QStringLiteral("a.csv"));
        QFile file(noFaxColumn);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a,b\n02012345678,1\n");
        file.close();
        QVERIFY(ImportFaxNumbers(noFaxColumn, 0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFaxNumberImport)
#include "TestFaxNumberImport.moc"
