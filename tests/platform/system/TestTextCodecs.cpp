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
};

void TestTextCodecs::wideTextBecomesUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // null: not wide text, left alone
    const QString letter = QStringLiteral("报价单 No. 12\r\n温度 25℃, 𠮷野家\r\n");
    const auto encoded = [&](const char* codec, bool mark)
    {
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
    for (const uint unit : letter.toUcs4())
        for (int shift = 0; shift < 32; shift += 8)
            utf32 += char((unit >> shift) & 0xFF);
    QTest::newRow("UTF-32LE with its mark") << utf32 << letter;
    QTest::newRow("UTF-16LE without a mark") << encoded("UTF-16LE", false) << letter;
    QTest::newRow("UTF-16BE without a mark") << encoded("UTF-16BE", false) << letter;
    QTest::newRow("UTF-8") << letter.toUtf8() << QString();
    QTest::newRow("GBK") << QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("报价单"))
                         << QString();
    QTest::newRow("a stray zero byte in 8-bit text") << QByteArray("abc\0defgh", 9) << QString();
}

void TestTextCodecs::wideTextBecomesUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QByteArray utf8 = "untouched";
    QCOMPARE(TextCodecs::WideTextToUtf8(bytes, &utf8), !text.isNull());
    QCOMPARE(utf8, text.isNull() ? QByteArray("untouched") : text.toUtf8());
}

QTEST_GUILESS_MAIN(TestTextCodecs)
#include "TestTextCodecs.moc"
