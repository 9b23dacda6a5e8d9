#include "TextEncodingPolicy.h"

#include <QtTest>

namespace
{
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}
} // namespace

Q_DECLARE_METATYPE(TextEncodingPolicy::Hint)

// The one decision of a text's encoding, over what documents, contact files,
// XML and the sniffer each read before.
class TestTextEncodingPolicy : public QObject
{
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void readsInANamedEncoding_data();
    void readsInANamedEncoding();
};

void TestTextEncodingPolicy::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncodingPolicy::Hint>("hint");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("confident");
    const TextEncodingPolicy::Hint none;
    TextEncodingPolicy::Hint unmarked;
    unmarked.unmarkedUtf16 = true;
    TextEncodingPolicy::Hint cut;
    cut.cutAtEnd = true;
    const auto declared = [](const char* charset)
    {
        TextEncodingPolicy::Hint hint;
        hint.declaredCharset = charset;
        return hint;
    };
    const QString hello = QStringLiteral("你好");

    QTest::newRow("plain ASCII") << QByteArray("Fax 0755-1234") << none
                                 << QStringLiteral("Fax 0755-1234") << QByteArray("UTF-8") << true
                                 << true;
    // Most UTF-8 Chinese is valid GB18030 too: UTF-8, but not for certain.
    QTest::newRow("UTF-8") << Hex("e4bda0e5a5bd") << none << hello << QByteArray("UTF-8") << true
                           << false;
    QTest::newRow("UTF-8 with its mark")
        << Hex("efbbbfe4bda0e5a5bd") << none << hello << QByteArray("UTF-8") << true << true;
    QTest::newRow("GBK behind a UTF-8 mark")
        << Hex("efbbbfb1a8bcdbb5a5") << none << QStringLiteral("报价单") << QByteArray("GB18030")
        << true << false;
    QTest::newRow("UTF-16LE with its mark")
        << Hex("fffe604f7d59") << none << hello << QByteArray("UTF-16LE") << true << true;
    QTest::newRow("UTF-16BE with its mark")
        << Hex("feff4f60597d") << none << hello << QByteArray("UTF-16BE") << true << true;
    QTest::newRow("UTF-32LE with its mark") << Hex("fffe0000604f00007d590000") << none << hello
                                            << QByteArray("UTF-32LE") << true << true;
    QTest::newRow("UTF-16LE without a mark, for documents")
        << Hex("460061007800200031003200") << unmarked << QStringLiteral("Fax 12")
        << QByteArray("UTF-16LE") << true << true;
    // Valid in GB18030 and in Big5: too few characters to tell, GB18030.
    QTest::newRow("GBK") << Hex("b1a8bcdbb5a5") << none << QStringLiteral("报价单")
                         << QByteArray("GB18030") << true << false;
    QTest::newRow("GB18030 four-byte character")
        << Hex("9534b235") << none << QStringLiteral("\U00020BB7") << QByteArray("GB18030") << true
        << true;
    QTest::newRow("Big5 letter") << Hex("b771b1d2aacca147a5bba4bda571b6c7af75b8b9bd58a477c5dca7f3a1"
                                        "41bdd0b466a4a9a7f3b773a141"
                                        "c1c2c1c2a143")
                                 << none
                                 << QStringLiteral(
                                        "敬啟者：本公司傳真號碼已變更，請惠予更新，謝謝。")
                                 << QByteArray("Big5") << true << false;
    // GBK that is valid UTF-8 too reads as "¼ȡ": the reading that does not
    // look garbled wins.
    QTest::newRow("GBK valid as UTF-8") << Hex("c2bcc8a1") << none << QStringLiteral("录取")
                                        << QByteArray("GB18030") << true << false;
    QTest::newRow("declared Latin-1")
        << Hex("4a6f73e9") << declared("ISO-8859-1") << QStringLiteral("José")
        << QByteArray("ISO-8859-1") << true << true;
    QTest::newRow("declared GB2312")
        << Hex("d5c5c8fd") << declared("GB2312") << QStringLiteral("张三") << QByteArray("GB18030")
        << true << true;
    // A phone that says UTF-8 and writes GBK: the bytes tell (GBK or Big5,
    // which two characters are too few to tell for certain).
    QTest::newRow("declared UTF-8, written in GBK")
        << Hex("d5c5c8fd") << declared("UTF-8") << QStringLiteral("张三") << QByteArray("GB18030")
        << true << false;
    QTest::newRow("declared charset nobody knows") << Hex("e4bda0e5a5bd") << declared("X-NONE")
                                                   << hello << QByteArray("UTF-8") << true << false;
    QTest::newRow("head cut inside a GBK character")
        << Hex("b1a8bcdbb5") << cut << QStringLiteral("报价") << QByteArray("GB18030") << true
        << false;
    QTest::newRow("head cut inside a UTF-8 character")
        << Hex("e4bda0e5a5") << cut << QStringLiteral("你") << QByteArray("UTF-8") << true << true;
    QTest::newRow("whole text cut inside a character")
        << Hex("b1a8bcdbb5") << none << QString() << QByteArray("GB18030") << false << false;
    QTest::newRow("Latin-1 said by nobody")
        << Hex("4a6f73e9") << none << QString() << QByteArray("GB18030") << false << false;
}

void TestTextEncodingPolicy::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncodingPolicy::Hint, hint);
    QFETCH(QString, text);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, whole);
    QFETCH(bool, confident);
    const TextEncodingPolicy::Decoded decoded = TextEncodingPolicy::Decode(bytes, hint);
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(decoded.whole, whole);
    QCOMPARE(decoded.confident, confident);
    if (whole)
    {
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.firstBadByte, -1);
    }
    else
        QVERIFY(decoded.firstBadByte >= 0 && decoded.firstBadByte < bytes.size());
}

void TestTextEncodingPolicy::readsInANamedEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << Hex("e4bda0e5a5bd") << QByteArray("UTF-8") << QStringLiteral("你好");
    QTest::newRow("GBK as GB18030, with its four-byte forms")
        << Hex("d5c59534b235") << QByteArray("GBK") << QStringLiteral("张\U00020BB7");
    QTest::newRow("the euro sign of Windows' GBK")
        << Hex("80") << QByteArray("CP936") << QStringLiteral("€");
    QTest::newRow("Big5") << Hex("b771b1d2") << QByteArray("Big5") << QStringLiteral("敬啟");
    QTest::newRow("Western Windows")
        << Hex("4a6f73e9") << QByteArray("Windows-1252") << QStringLiteral("José");
}

void TestTextEncodingPolicy::readsInANamedEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    QCOMPARE(TextEncodingPolicy::DecodeAs(bytes, encoding), text);
}

QTEST_GUILESS_MAIN(TestTextEncodingPolicy)
#include "TestTextEncodingPolicy.moc"
