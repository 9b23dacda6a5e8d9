/*
 * Checks the fax-number list helpers. JoinFaxNumbers writes numbers as bracketed items ending in
 * ';', and SplitFaxNumbers reads such text back but rejects the whole list on any bad item.
 * TakeFaxNumbers moves numbers from the front of a list into a byte-string vector, and two
 * converters move lists between QString and GBK bytes. GetFileSuffix and the office probe, which
 * looks for an executable soffice on PATH, are checked alongside.
 */
#include "FaxNumberList.h"
#include "GbkCodec.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Builds count distinct eleven-digit numbers from "0201" plus the index padded to seven digits;
// for example, 5 gives 02010000005.
QStringList Numbers(int count)
{
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers << QStringLiteral("0201%1").arg(i, 7, 10, QLatin1Char('0'));
    return numbers;
}

// Runs the probe with PATH holding only the folder.
bool ProbeWithPath(const QString& folder)
{
    // PATH is restored before returning so that later probes and tests run with the real search
    // path.
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", folder.toLocal8Bit());
    const bool found = IsOfficeInstalled();
    qputenv("PATH", saved);
    return found;
}
} // namespace

class TestFaxNumberList : public QObject
{
    Q_OBJECT

private slots:
    void joinBreaksTheLineAfterEveryFiftyNumbers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("breaks");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("50") << 50 << 0;
        QTest::newRow("51") << 51 << 1;
        // A break follows every fiftieth item: 120 numbers break after the 50th and the 100th,
        // while exactly 50 numbers have no break.
        QTest::newRow("120") << 120 << 2;
    }
    void joinBreaksTheLineAfterEveryFiftyNumbers()
    {
        QFETCH(int, count);
        QFETCH(int, breaks);
        const QStringList numbers = Numbers(count);
        const QString text = JoinFaxNumbers(numbers);
        QCOMPARE(text.count(QStringLiteral("\r\n")), breaks);
        QCOMPARE(text.count(QLatin1Char('<')), count);
        if (count > 50)
            QVERIFY(text.contains(QStringLiteral(">;\r\n<") + numbers[50] + QLatin1Char('>')));
        QCOMPARE(SplitFaxNumbers(text), numbers);
    }

    void splitTakesOnlyWellFormedLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one number")
            << QStringLiteral("<02012345678>;") << QStringList{QStringLiteral("02012345678")};
        QTest::newRow("no brackets") << QStringLiteral("02012345678;") << QStringList();
        QTest::newRow("names, dashes and blanks")
            << QStringLiteral("客户甲<020-1234-5678>;\r\n客户乙 <0755 1234 5678>;")
            << QStringList{QStringLiteral("02012345678"), QStringLiteral("075512345678")};
        QTest::newRow("no closing semicolon")
            << QStringLiteral("<02012345678>") << QStringList{QStringLiteral("02012345678")};
        // One nine-digit item empties the result even though the other item is valid.
        QTest::newRow("nine digits spoil the list")
            << QStringLiteral("<02012345678>;<020123456>;") << QStringList();
        QTest::newRow("seventeen digits")
            << QStringLiteral("<02012345678901234>;") << QStringList();
        // Sixteen digits are still accepted, while the row above shows that seventeen are not.
        QTest::newRow("sixteen digits") << QStringLiteral("<0201234567890123>;")
                                        << QStringList{QStringLiteral("0201234567890123")};
        QTest::newRow("two numbers in one item")
            << QStringLiteral("<02012345678><02012345679>;") << QStringList();
        // Text before '<' is a name, even when it is a digit, and is left out of the number.
        QTest::newRow("digit name before the bracket")
            << QStringLiteral("8<02012345678>;") << QStringList{QStringLiteral("02012345678")};
    }
    void splitTakesOnlyWellFormedLists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QCOMPARE(SplitFaxNumbers(text), numbers);
    }

    void takeMovesAtMostNFromTheFront_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("taken");
        QTest::newRow("70 by 32") << 70 << 32 << 32;
        QTest::newRow("6 by 32") << 6 << 32 << 6;
        QTest::newRow("n 0") << 5 << 0 << 0;
        QTest::newRow("n negative") << 5 << -1 << 0;
    }
    void takeMovesAtMostNFromTheFront()
    {
        QFETCH(int, count);
        QFETCH(int, n);
        QFETCH(int, taken);
        QStringList list = Numbers(count);
        const QStringList all = list;
        // The stale entry shows that out is replaced rather than appended to, since its size must
        // equal the count taken, even when nothing is taken.
        std::vector<std::string> out{"stale"};
        TakeFaxNumbers(out, list, n);
        QCOMPARE(int(out.size()), taken);
        QCOMPARE(list.size(), count - taken);
        if (taken > 0)
        {
            QCOMPARE(QString::fromStdString(out.front()), all.front());
            // The rest of the list keeps its order and starts with the first number not taken.
            QCOMPARE(list.isEmpty() ? QString() : list.front(),
                     taken < count ? all[taken] : QString());
        }
    }

    void listsConvertThroughGbk()
    {
        const QStringList texts{QStringLiteral("客户"), QStringLiteral("02012345678")};
        std::vector<std::string> bytes{"kept"};
        // This direction appends to what the vector already holds, so "kept" stays first and the
        // two texts follow as GBK bytes.
        QStringListToVector(bytes, texts);
        QCOMPARE(bytes.size(), size_t(3));
        QCOMPARE(bytes[1], std::string("\xBF\xCD\xBB\xA7"));
        QStringList back{QStringLiteral("stale")};
        // The reverse direction drops the stale content of the list and then decodes every entry,
        // "kept" included.
        VectorToQStringList(back, bytes);
        QCOMPARE(back, (QStringList{QStringLiteral("kept")} + texts));
    }

    void suffixIsAfterTheLastDot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("/home/u/号码.csv") << QStringLiteral("csv");
        QTest::newRow("two dots") << QStringLiteral("a.b.XLS") << QStringLiteral("XLS");
        QTest::newRow("none") << QStringLiteral("/tmp/numbers") << QString();
        // A dot in a folder name does not count, because only the last path piece is searched; the
        // suffix keeps its case.
        QTest::newRow("dotted folder") << QStringLiteral("/tmp/a.d/numbers") << QString();
    }
    void suffixIsAfterTheLastDot()
    {
        QFETCH(QString, path);
        QTEST(GetFileSuffix(path), "suffix");
    }

    void officeProbeLooksForSofficeOnThePath()
    {
        QTemporaryDir empty;
        QTemporaryDir withOffice;
        QVERIFY(empty.isValid() && withOffice.isValid());
        QFile program(withOffice.filePath(QStringLiteral("soffice")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        // A file named soffice that cannot be executed does not count as an installed office.
        QVERIFY(!ProbeWithPath(withOffice.path())); // not executable: no office
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
        QVERIFY(ProbeWithPath(withOffice.path()));
        QVERIFY(!ProbeWithPath(empty.path()));
    }
};

QTEST_GUILESS_MAIN(TestFaxNumberList)
#include "TestFaxNumberList.moc"
