#include "TextEncodingPolicy.h"

#include <QTextCodec>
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
    void findsTheCodePage_data();
    void findsTheCodePage();
    void aPieceTakesItsSourcesEncoding();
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
    // Without a mark, told by the zero byte beside each ASCII character: the
    // same for documents, contact files and XML.
    QTest::newRow("UTF-16LE without a mark")
        << Hex("460061007800200031003200") << none << QStringLiteral("Fax 12")
        << QByteArray("UTF-16LE") << true << true;
    QTest::newRow("UTF-16BE without a mark, Chinese among ASCII")
        << Hex("00460061007800204f60597d") << none << QStringLiteral("Fax 你好")
        << QByteArray("UTF-16BE") << true << true;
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

// Texts other programs write in the code pages of other languages: each
// read in its own, never as Chinese.
void TestTextEncodingPolicy::findsTheCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("writtenIn");
    QTest::addColumn<QByteArray>("encoding");
    const QString japanese = QStringLiteral("日本語のテキストです。こんにちは世界、お元気ですか。");
    const QString russian = QStringLiteral("Привет, мир! Это текст на русском языке.");
    QTest::newRow("Japanese in Shift-JIS")
        << japanese << QByteArray("Shift_JIS") << QByteArray("Shift_JIS");
    QTest::newRow("Japanese in EUC-JP") << japanese << QByteArray("EUC-JP") << QByteArray("EUC-JP");
    QTest::newRow("Korean in EUC-KR")
        << QStringLiteral("안녕하세요 세계, 한국어 텍스트입니다. 감사합니다.")
        << QByteArray("EUC-KR") << QByteArray("windows-949");
    QTest::newRow("Russian in Windows-1251")
        << russian << QByteArray("windows-1251") << QByteArray("windows-1251");
    QTest::newRow("Russian in KOI8-R") << russian << QByteArray("KOI8-R") << QByteArray("KOI8-R");
    QTest::newRow("Greek in ISO 8859-7")
        << QStringLiteral("Γειά σου Κόσμε, αυτό είναι ελληνικά κείμενο.")
        << QByteArray("ISO-8859-7") << QByteArray("ISO-8859-7");
    QTest::newRow("German in Latin-1") << QStringLiteral("Grüße aus München, schöne Straße.")
                                       << QByteArray("ISO-8859-1") << QByteArray("ISO-8859-1");
    // Cyrillic read as GBK makes common-looking characters: UTF-8 still.
    QTest::newRow("Russian in UTF-8") << russian << QByteArray("UTF-8") << QByteArray("UTF-8");
    // Russian of even-length words only is valid GBK, but unlike Chinese.
    QTest::newRow("Russian valid as GBK")
        << QStringLiteral("Привет мой друг") << QByteArray("windows-1251")
        << QByteArray("windows-1251");
    // And Chinese stays Chinese, whatever single-byte set uchardet names.
    QTest::newRow("Chinese in GBK")
        << QStringLiteral("张三") << QByteArray("GB18030") << QByteArray("GB18030");
    QTest::newRow("Chinese office text in GBK") << QStringLiteral("深圳市华为技术有限公司会议纪要")
                                                << QByteArray("GB18030") << QByteArray("GB18030");
}

void TestTextEncodingPolicy::findsTheCodePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, writtenIn);
    QFETCH(QByteArray, encoding);
    QTextCodec* codec = QTextCodec::codecForName(writtenIn);
    QVERIFY(codec != nullptr);
    const TextEncodingPolicy::Decoded decoded =
        TextEncodingPolicy::Decode(codec->fromUnicode(text));
    QCOMPARE(decoded.encoding, encoding);
    QVERIFY(decoded.whole);
    QCOMPARE(decoded.text, text);
}

// A name of a Big5 contact list, valid GB18030 too, as a row of a file
// found to be Big5 as a whole.
void TestTextEncodingPolicy::aPieceTakesItsSourcesEncoding()
{
    const QByteArray name = QTextCodec::codecForName("Big5")->fromUnicode(QStringLiteral("陳志明"));
    TextEncodingPolicy::Hint hint;
    QVERIFY(TextEncodingPolicy::Decode(name, hint).encoding != "Big5");
    hint.sourceEncoding = "Big5";
    const TextEncodingPolicy::Decoded decoded = TextEncodingPolicy::Decode(name, hint);
    QCOMPARE(decoded.text, QStringLiteral("陳志明"));
    QCOMPARE(decoded.encoding, QByteArray("Big5"));
    // UTF-8 rows of the same file stay UTF-8.
    QCOMPARE(TextEncodingPolicy::Decode(QStringLiteral("张三").toUtf8(), hint).encoding,
             QByteArray("UTF-8"));
    // A GBK name that reads as three Cyrillic letters in UTF-8, in a GBK file.
    const QByteArray gbk =
        QTextCodec::codecForName("GB18030")->fromUnicode(QStringLiteral("谢谢谢"));
    hint.sourceEncoding = "GB18030";
    QCOMPARE(TextEncodingPolicy::Decode(gbk, hint).text, QStringLiteral("谢谢谢"));
}

QTEST_GUILESS_MAIN(TestTextEncodingPolicy)
#include "TestTextEncodingPolicy.moc"
