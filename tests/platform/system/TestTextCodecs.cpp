/*
 * Tests TextCodecs in two parts. WideTextToUtf8 must turn UTF-16 or UTF-32 text, with or without a
 * byte-order mark, into UTF-8; for 8-bit input it returns false and leaves its output untouched.
 * DetectChinese must choose GB18030 or Big5 for legacy Chinese bytes, and FromChinese must decode
 * them in the encoding chosen. Each _data function builds the byte rows, and the matching test
 * function feeds every row through the code and compares the results.
 */
#include "TextCodecs.h"

#include <QTextCodec>
#include <QtTest>

// Text documents as Windows Notepad and other editors save "Unicode": the
// converter hands them to the office suite as UTF-8, not as 8-bit mojibake.
class TestTextCodecs : public QObject
{
    Q_OBJECT
private slots:
    void wideTextBecomesUtf8_data();
    void wideTextBecomesUtf8();
    void chineseLegacyEncodingsToldApart_data();
    void chineseLegacyEncodingsToldApart();
};

void TestTextCodecs::wideTextBecomesUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // null: not wide text, left alone
    // The letter mixes ASCII, CRLF, CJK, ℃ and 𠮷, which lies outside the BMP: it is a surrogate
    // pair in UTF-16 and a single unit in UTF-32.
    const QString letter = QStringLiteral("报价单 No. 12\r\n温度 25℃, 𠮷野家\r\n");
    const auto encoded = [&](const char* codec, bool mark)
    {
        // IgnoreHeader keeps the encoder from writing a mark of its own, so each row decides
        // whether to prepend "fffe" or "feff".
        QTextCodec::ConverterState state(mark ? QTextCodec::DefaultConversion
                                              : QTextCodec::IgnoreHeader);
        return QTextCodec::codecForName(codec)->fromUnicode(letter.constData(), letter.size(),
                                                            &state);
    };
    QTest::newRow("UTF-16LE with its mark (Notepad's Unicode)")
        << QByteArray::fromHex("fffe") + encoded("UTF-16LE", false) << letter;
    QTest::newRow("UTF-16BE with its mark")
        << QByteArray::fromHex("feff") + encoded("UTF-16BE", false) << letter;
    // Written by hand: Qt 5's UTF-32 encoder adds a unit of its own at the end.
    QByteArray utf32 = QByteArray::fromHex("fffe0000");
    // Each UCS-4 unit becomes four bytes, lowest first. For example, 报 (U+62A5) gives a5 62 00 00.
    for (const uint unit : letter.toUcs4())
        for (int shift = 0; shift < 32; shift += 8)
            utf32 += char((unit >> shift) & 0xFF);
    QTest::newRow("UTF-32LE with its mark") << utf32 << letter;
    QTest::newRow("UTF-16LE without a mark") << encoded("UTF-16LE", false) << letter;
    QTest::newRow("UTF-16BE without a mark") << encoded("UTF-16BE", false) << letter;
    // UTF-8 and GBK are 8-bit encodings and must not be taken for wide text.
    QTest::newRow("UTF-8") << letter.toUtf8() << QString();
    QTest::newRow("GBK") << QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("报价单"))
                         << QString();
    QTest::newRow("a stray zero byte in 8-bit text") << QByteArray("abc\0defgh", 9) << QString();
}

void TestTextCodecs::wideTextBecomesUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Presetting the output shows, on the next comparison, that a false result left it unwritten.
    QByteArray utf8 = "untouched";
    QCOMPARE(TextCodecs::WideTextToUtf8(bytes, &utf8), !text.isNull());
    QCOMPARE(utf8, text.isNull() ? QByteArray("untouched") : text.toUtf8());
}

// Letters written by tests/platform/convert/data/make_text_documents.py, and
// words too few to tell: those stay GB18030, the system's own.
void TestTextCodecs::chineseLegacyEncodingsToldApart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("starts");
    const auto read = [](const char* name)
    {
        // A file that cannot be opened yields empty bytes, which the QVERIFY in the test function
        // catches.
        QFile file(QStringLiteral(FAX_TEST_DATA_DIR "/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The enum goes into the data as int, so the column needs no registered metatype and QCOMPARE
    // can print it.
    const int gb = int(TextCodecs::ChineseEncoding::Gb18030);
    const int big5 = int(TextCodecs::ChineseEncoding::Big5);
    QTest::newRow("Big5 letter") << read("big5.txt") << big5 << QStringLiteral("敬啟者：");
    QTest::newRow("GB18030 letter") << read("gb18030.txt") << gb << QStringLiteral("尊敬的客户：");
    QTest::newRow("GBK letter with a form feed")
        << read("letter-gbk.txt") << gb << QStringLiteral("尊敬的客户：");
    QTest::newRow("three GBK characters")
        << QByteArray::fromHex("b1a8bcdbb5a5") << gb << QStringLiteral("报价单");
    QTest::newRow("䶮, GB18030 only")
        << QByteArray::fromHex("c1f5fe9f") << gb << QStringLiteral("刘\u4DAE");
}

void TestTextCodecs::chineseLegacyEncodingsToldApart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, starts);
    QVERIFY(!bytes.isEmpty());
    const TextCodecs::ChineseEncoding found = TextCodecs::DetectChinese(bytes);
    QCOMPARE(int(found), encoding);
    // Decoding with the detected encoding rather than the expected one means a wrong detection
    // fails here as well.
    QVERIFY(TextCodecs::FromChinese(bytes, found).startsWith(starts));
}

QTEST_GUILESS_MAIN(TestTextCodecs)
#include "TestTextCodecs.moc"
