#include "GbkCodec.h"

#include <QtTest>

class TestGbkCodec : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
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

QTEST_GUILESS_MAIN(TestGbkCodec)
#include "TestGbkCodec.moc"
