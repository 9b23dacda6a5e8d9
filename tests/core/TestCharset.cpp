#include "Charset.h"
#include "GbkCodec.h"

#include <QTextCodec>
#include <QtTest>

#include <thread>

class TestCharset : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void readsTheOlderThreeByteForm_data();
    void readsTheOlderThreeByteForm();
    void brokenInputStaysInside_data();
    void brokenInputStaysInside();
    void lengthZeroMeansUpToTheZero();
    void everyGbkCharacterGoesThereAndBack();
    void bufferFormsCutAtWholeCharacters();
    void firstUseFromTwoThreads();
};

static std::string Hex(const char* hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

void TestCharset::roundTrip_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("ascii") << QByteArray("Fax 0755-1234") << QByteArray("Fax 0755-1234");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("中") << QByteArray::fromHex("d6d0") << QByteArray::fromHex("e4b8ad");
    // Below U+0800 standard UTF-8 has two bytes.
    QTest::newRow("middle dot") << QByteArray::fromHex("a1a4") << QByteArray::fromHex("c2b7");
    QTest::newRow("mixed") << QByteArray::fromHex("4142d6d043")
                           << QByteArray::fromHex("4142e4b8ad43");
    // 0x5C and 0x7C as second bytes are part of the character, not '\' or '|'.
    QTest::newRow("second byte 0x5C") << QByteArray::fromHex("d55c") << QString("誠").toUtf8();
    QTest::newRow("second byte 0x7C") << QByteArray::fromHex("ab7c") << QString("珅").toUtf8();
    // Characters GBK lacks, in their four-byte GB18030 form: whole in UTF-8.
    QTest::newRow("𠮷 beyond GBK, four UTF-8 bytes")
        << QByteArray::fromHex("9534b235d2b0") << QStringLiteral("\U00020BB7野").toUtf8();
    QTest::newRow("U+3400, three UTF-8 bytes")
        << QByteArray::fromHex("8139ee3941") << QStringLiteral("\u3400A").toUtf8();
    QTest::newRow("emoji") << QByteArray::fromHex("9439fc36") << QByteArray::fromHex("f09f9880");
    QTest::newRow("Thai") << QByteArray::fromHex("8132ce39") << QString("ก").toUtf8();
    // Two UTF-8 bytes each, four GB18030 bytes each: the longest growth.
    QTest::newRow("Latin letters GBK lacks")
        << QTextCodec::codecForName("GB18030")->fromUnicode(QStringLiteral("ÿÿÿÿÿÿÿÿÿ"))
        << QStringLiteral("ÿÿÿÿÿÿÿÿÿ").toUtf8();
}

void TestCharset::roundTrip()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QByteArray, utf8);
    QCOMPARE(QByteArray::fromStdString(AnsiToUtf8(gbk.toStdString())), utf8);
    QCOMPARE(QByteArray::fromStdString(Utf8ToAnsi(utf8.toStdString())), gbk);
}

void TestCharset::readsTheOlderThreeByteForm_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("middle dot") << QByteArray::fromHex("e082b7") << QByteArray::fromHex("a1a4");
    QTest::newRow("中 is the same in both")
        << QByteArray::fromHex("e4b8ad") << QByteArray::fromHex("d6d0");
    QTest::newRow("mixed with ascii")
        << QByteArray::fromHex("41e082b742") << QByteArray::fromHex("41a1a442");
}

void TestCharset::readsTheOlderThreeByteForm()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, gbk);
    QCOMPARE(QByteArray::fromStdString(Utf8ToAnsi(stored.toStdString())), gbk);
}

void TestCharset::brokenInputStaysInside_data()
{
    QTest::addColumn<bool>("fromUtf8");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("gbk lead byte last") << false << QByteArray::fromHex("41d6") << QByteArray("A?");
    QTest::newRow("gbk pair that is no character")
        << false << QByteArray::fromHex("8020") << QByteArray("?");
    QTest::newRow("utf8 cut after one byte")
        << true << QByteArray::fromHex("41e4") << QByteArray("A?");
    QTest::newRow("utf8 cut after two bytes")
        << true << QByteArray::fromHex("41e4b8") << QByteArray("A?");
    QTest::newRow("stray continuation byte")
        << true << QByteArray::fromHex("b841") << QByteArray("?A");
    QTest::newRow("sequence broken by ascii")
        << true << QByteArray::fromHex("e44142") << QByteArray("?AB");
    QTest::newRow("four-byte form cut short")
        << false << QByteArray::fromHex("419534b2") << QByteArray("A??");
    QTest::newRow("overlong zero") << true << QByteArray::fromHex("c080") << QByteArray("?");
}

void TestCharset::brokenInputStaysInside()
{
    QFETCH(bool, fromUtf8);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    // The input sits in a buffer of exactly its length: the sanitizer build
    // reports any read past it.
    std::vector<char> exact(input.begin(), input.end());
    const std::string result = fromUtf8 ? Utf8ToAnsi(exact.data(), int(exact.size()))
                                        : AnsiToUtf8(exact.data(), int(exact.size()));
    QCOMPARE(QByteArray::fromStdString(result), output);
}

void TestCharset::lengthZeroMeansUpToTheZero()
{
    const std::string gbk = Hex("d6d041") + '\0' + "tail";
    QCOMPARE(AnsiToUtf8(gbk.c_str(), 0), Hex("e4b8ad41"));
    QCOMPARE(AnsiToUtf8(gbk.c_str(), 2), Hex("e4b8ad"));
    QCOMPARE(Utf8ToAnsi(Hex("e4b8ad41").c_str(), 0), Hex("d6d041"));
    QCOMPARE(Utf8ToAnsi(nullptr, 0), std::string());
    QCOMPARE(AnsiToUtf8("abc", -1), std::string());
}

void TestCharset::everyGbkCharacterGoesThereAndBack()
{
    // Against the codec itself: every 2-byte GBK character becomes the
    // codec's UTF-8, and that UTF-8 comes back as the codec's GBK.
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
    {
        for (int trail = 0x40; trail <= 0xFE; ++trail)
        {
            const char pair[2] = {char(lead), char(trail)};
            const QString text = GbkCodec::ToUnicode(pair, 2);
            if (text.size() != 1 || text[0] == QChar::ReplacementCharacter)
                continue;
            ++characters;
            const std::string utf8 = AnsiToUtf8(pair, 2);
            QCOMPARE(QByteArray::fromStdString(utf8), text.toUtf8());
            QCOMPARE(Utf8ToAnsi(utf8), GbkCodec::FromUnicode(text));
        }
    }
    QVERIFY(characters > 21000);
}

void TestCharset::bufferFormsCutAtWholeCharacters()
{
    char buffer[8];
    // 中中中 is nine bytes of UTF-8: two whole characters fit in 7.
    QCOMPARE(AnsiToUtf8(buffer, sizeof buffer, Hex("d6d0d6d0d6d0").c_str(), 0), 6);
    QCOMPARE(std::string(buffer), Hex("e4b8ade4b8ad"));
    // A1 A4 D6 D0 plus 'A' is five bytes of GBK; four fit in a buffer of 5.
    QCOMPARE(Utf8ToAnsi(buffer, 5, Hex("c2b7e4b8ad41").c_str(), 0), 4);
    QCOMPARE(std::string(buffer), Hex("a1a4d6d0"));
    QCOMPARE(Utf8ToAnsi(buffer, 2, Hex("e4b8ad").c_str(), 0), 0);
    QCOMPARE(buffer[0], '\0');
    QCOMPARE(AnsiToUtf8(buffer, 0, "abc", 3), 0);
}

void TestCharset::firstUseFromTwoThreads()
{
    // The tables are built on first use, which may come from the modem thread
    // and the GUI thread at once.
    std::string fromThread;
    std::thread other([&] { fromThread = AnsiToUtf8(Hex("d6d0")); });
    const std::string here = Utf8ToAnsi(Hex("e4b8ad"));
    other.join();
    QCOMPARE(fromThread, Hex("e4b8ad"));
    QCOMPARE(here, Hex("d6d0"));
}

QTEST_GUILESS_MAIN(TestCharset)
#include "TestCharset.moc"
