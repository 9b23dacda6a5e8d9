#include "GbkCodec.h"

#include <QTextCodec>
#include <QtTest>

class TestGbkCodec : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void pathsSurviveTheByteForm_data();
    void pathsSurviveTheByteForm();
    void pathsOfGbkTextKeepTheirBytes();
    void theWireGetsGbkAndTheReplacedCharacters_data();
    void theWireGetsGbkAndTheReplacedCharacters();
};

void TestGbkCodec::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("ascii") << QStringLiteral("Fax 123") << QByteArray("Fax 123");
    QTest::newRow("中国") << QStringLiteral("中国") << QByteArray::fromHex("d6d0b9fa");
    // 0x7C and 0x5C are valid second bytes: they must not be read as '|' or '\'.
    QTest::newRow("second byte 0x7C") << QStringLiteral("珅") << QByteArray::fromHex("ab7c");
    QTest::newRow("second byte 0x5C") << QStringLiteral("誠") << QByteArray::fromHex("d55c");
    QTest::newRow("empty") << QString() << QByteArray();
    // Characters GBK lacks keep their four-byte GB18030 form, never "?".
    QTest::newRow("𠮷 beyond GBK")
        << QStringLiteral("吉\U00020BB7田") << QByteArray::fromHex("bcaa9534b235ccef");
    QTest::newRow("U+3400") << QStringLiteral("\u3400") << QByteArray::fromHex("8139ee39");
    // Two-byte codes GBK reads as private-use characters: GB18030 writes
    // these characters so, and they come back as themselves.
    QTest::newRow("刘䶮, 0xFE9F") << QStringLiteral("刘\u4DAE") << QByteArray::fromHex("c1f5fe9f");
    QTest::newRow("radical 0xFE50 beside 0x80 euro")
        << QStringLiteral("\u2E81\u20AC") << QByteArray::fromHex("fe5080");
}

void TestGbkCodec::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QCOMPARE(GbkCodec::FromUnicodeBytes(text), gbk);
    QCOMPARE(GbkCodec::ToUnicode(gbk), text);
    const std::string bytes = GbkCodec::FromUnicode(text);
    QCOMPARE(QByteArray(bytes.data(), int(bytes.size())), gbk);
}

// File names GBK cannot write (emoji, Thai, accented Latin) still name their
// file after the way through the byte form; GBK names keep their GBK bytes.
void TestGbkCodec::pathsSurviveTheByteForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inGbk");
    QTest::newRow("Chinese") << QStringLiteral("/home/用户/传真/报价单.pdf") << true;
    QTest::newRow("emoji") << QStringLiteral("/tmp/fax \U0001F4E0 offer.pdf") << false;
    QTest::newRow("Thai") << QStringLiteral("/tmp/ใบเสนอราคา.png") << false;
    QTest::newRow("accents and Korean") << QStringLiteral("/tmp/Café 견적서.doc") << false;
}

void TestGbkCodec::pathsSurviveTheByteForm()
{
    QFETCH(QString, path);
    QFETCH(bool, inGbk);
    const std::string bytes = GbkCodec::PathToGbk(path);
    QCOMPARE(GbkCodec::PathFromGbk(bytes), path);
    QCOMPARE(GbkCodec::ToUnicode(bytes), path);
    QCOMPARE(GbkCodec::ForWire(bytes) == bytes, inGbk);
}

// Every two-byte GBK character reads the same as a path and as text, so
// paths stored by earlier versions still name their files.
void TestGbkCodec::pathsOfGbkTextKeepTheirBytes()
{
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
        {
            if (trail == 0x7F)
                continue;
            const std::string pair{char(lead), char(trail)};
            const QString text = GbkCodec::ToUnicode(pair);
            if (text == QString(QChar::ReplacementCharacter))
                continue;
            QCOMPARE(GbkCodec::PathFromGbk(pair), text);
            if (GbkCodec::FromUnicode(text) == pair)
                QCOMPARE(GbkCodec::PathToGbk(text), pair);
        }
}

// Only the server reads GBK alone: there each character GBK lacks becomes
// "?", and the caller learns which were replaced.
void TestGbkCodec::theWireGetsGbkAndTheReplacedCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("onTheWire");
    QTest::addColumn<QString>("replaced");
    QTest::newRow("GBK only") << QStringLiteral("东方贸易 Ltd") << QStringLiteral("东方贸易 Ltd")
                              << QString();
    QTest::newRow("𠮷 in a name") << QStringLiteral("\U00020BB7野家") << QStringLiteral("?野家")
                                  << QStringLiteral("\U00020BB7");
    QTest::newRow("two, with 0x5C second bytes between")
        << QStringLiteral("誠\u3400珅\U0001F4E0") << QStringLiteral("誠?珅?")
        << QStringLiteral("\u3400\U0001F4E0");
    // The server gets the same two bytes as from a GBK client that has the
    // character as its private-use stand-in.
    QTest::newRow("䶮 keeps its two bytes")
        << QStringLiteral("刘\u4DAE") << QStringLiteral("刘\uE863") << QString();
}

void TestGbkCodec::theWireGetsGbkAndTheReplacedCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, onTheWire);
    QFETCH(QString, replaced);
    QString got;
    const std::string wire = GbkCodec::ForWire(GbkCodec::FromUnicode(text), &got);
    QCOMPARE(QTextCodec::codecForName("GBK")->toUnicode(wire.data(), int(wire.size())), onTheWire);
    QCOMPARE(got, replaced);
}

QTEST_GUILESS_MAIN(TestGbkCodec)
#include "TestGbkCodec.moc"
