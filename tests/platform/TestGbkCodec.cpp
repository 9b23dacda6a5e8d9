#include "GbkCodec.h"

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
    QCOMPARE(GbkCodec::ToUnicode(bytes) == path, inGbk);
    if (inGbk)
        QCOMPARE(bytes, GbkCodec::FromUnicode(path));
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

QTEST_GUILESS_MAIN(TestGbkCodec)
#include "TestGbkCodec.moc"
