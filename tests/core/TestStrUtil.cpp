/*
 * Checks the string helpers: SplitString, ReplaceAll, the conversions between seconds and date
 * texts, and FormatString. Split and replace cases are data-driven rows compared against expected
 * results, while the time and format cases sit in plain functions. Local time is pinned once in
 * initTestCase, which every time test relies on, because TimeToString and StringToTime work in
 * local time.
 */
#include "StrUtil.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>

using Pieces = std::vector<std::string>;
// Lets std::vector<std::string> be a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(Pieces)

class TestStrUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void splitString_data();
    void splitString();
    void splitStringAppends();
    void replaceAll_data();
    void replaceAll();
    void timeToString();
    void stringToTime_data();
    void stringToTime();
    void formatString();
};

void TestStrUtil::initTestCase()
{
    // Local time is China's, as for the client's users; fixed so the texts are too.
    qputenv("TZ", "CST-8");
    // tzset makes the C library read the new TZ; without it the earlier zone could stay in use.
    tzset();
}

void TestStrUtil::splitString_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("delimiters");
    QTest::addColumn<Pieces>("pieces");
    QTest::newRow("empty pieces dropped")
        << QByteArray(";a;;b;") << QByteArray(";") << Pieces{"a", "b"};
    QTest::newRow("xml path") << QByteArray("Root..Feedback") << QByteArray(".")
                              << Pieces{"Root", "Feedback"};
    QTest::newRow("several delimiters") << QByteArray("5/7/2013 14:03:22") << QByteArray("/- :")
                                        << Pieces{"5", "7", "2013", "14", "03", "22"};
    // Only delimiters or an empty text give no pieces at all, not empty ones.
    QTest::newRow("only delimiters") << QByteArray(";;;") << QByteArray(";") << Pieces{};
    QTest::newRow("empty text") << QByteArray() << QByteArray(",") << Pieces{};
    // With no delimiter characters the whole text is one piece.
    QTest::newRow("no delimiters") << QByteArray("a,b") << QByteArray() << Pieces{"a,b"};
    // GBK 0x7C is a valid second byte; "|" splits only where it stands alone.
    QTest::newRow("gbk text") << QByteArray::fromHex("d6d07c41") << QByteArray(";")
                              << Pieces{std::string("\xd6\xd0|A")};
}

void TestStrUtil::splitString()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, delimiters);
    QFETCH(Pieces, pieces);
    Pieces out;
    // The return value must equal the number of pieces, checked along with the pieces themselves.
    QCOMPARE(SplitString(text.toStdString(), delimiters.toStdString(), out), int(pieces.size()));
    QCOMPARE(out, pieces);
}

void TestStrUtil::splitStringAppends()
{
    Pieces out{"kept"};
    // The vector is appended to, not cleared, and the count returned is its whole size: 1 kept
    // entry plus 2 new pieces gives 3.
    QCOMPARE(SplitString(";a;;b;", ";", out), 3);
    QCOMPARE(out, (Pieces{"kept", "a", "b"}));
}

void TestStrUtil::replaceAll_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("remove") << QByteArray("(0755)(1234)") << QByteArray("(") << QByteArray()
                            << QByteArray("0755)1234)");
    // The search goes on after each inserted text, so "." replaced by ".." does not loop: "a.b."
    // becomes "a..b..".
    QTest::newRow("longer text holding from")
        << QByteArray("a.b.") << QByteArray(".") << QByteArray("..") << QByteArray("a..b..");
    QTest::newRow("not found") << QByteArray("abc") << QByteArray("x") << QByteArray("y")
                               << QByteArray("abc");
    // An empty text to search for leaves the input unchanged.
    QTest::newRow("empty from") << QByteArray("abc") << QByteArray() << QByteArray("y")
                                << QByteArray("abc");
}

void TestStrUtil::replaceAll()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, result);
    std::string value = text.toStdString();
    ReplaceAll(value, from.toStdString(), to.toStdString());
    QCOMPARE(QByteArray::fromStdString(value), result);
}

void TestStrUtil::timeToString()
{
    // Time 0 gives an empty text, not a 1970 date.
    QCOMPARE(TimeToString(0, "%Y-%m-%d"), std::string());
    // 2013-05-07 06:03:22 UTC is 14:03:22 in China.
    QCOMPARE(TimeToString(1367906602u, "%y%m%d %H:%M:%S #"), std::string("130507 14:03:22 #"));
    // A text that does not fit the buffer of 100 bytes comes back empty, not cut.
    QCOMPARE(TimeToString(1367906602u, std::string(120, 'x')), std::string());
    // Times past 2038 are unsigned seconds, not negative ones.
    QCOMPARE(TimeToString(4000000000u, "%Y"), std::string("2096"));
}

void TestStrUtil::stringToTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("time");
    // Month comes first: 5/7/2013 is 7 May, the same moment 1367906602 that timeToString turns
    // into 14:03:22 local time.
    QTest::newRow("full") << QByteArray("5/7/2013 14:03:22") << qint64(1367906602);
    QTest::newRow("dashes") << QByteArray("05-07-2013 14:03:22") << qint64(1367906602);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    // A date without its time of day is not accepted and gives 0.
    QTest::newRow("date only") << QByteArray("5/7/2013") << qint64(0);
}

void TestStrUtil::stringToTime()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, time);
    QCOMPARE(qint64(StringToTime(text.toStdString())), time);
}

void TestStrUtil::formatString()
{
    QCOMPARE(FormatString("%s:%d", "fax", 7), std::string("fax:7"));
    // Longer results are cut to the 2047 bytes that fit, never overrun.
    const std::string longText(5000, 'a');
    // Of 5000 characters only 2047 come back.
    QCOMPARE(FormatString("%s", longText.c_str()), std::string(2047, 'a'));
    // A null format gives an empty string.
    QCOMPARE(FormatString(nullptr), std::string());
}

QTEST_GUILESS_MAIN(TestStrUtil)
#include "TestStrUtil.moc"
