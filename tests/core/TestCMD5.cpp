/*
 * Checks the MD5 helpers: CMD5::GetHexDigest is compared with known text and digest pairs in
 * lower-case hex, and GetMD5Upper with the same digests in upper case. Both are also shown to
 * treat their input as a C string that ends at the first zero byte, with nullptr hashing like the
 * empty string.
 */
#include "CMD5.h"

#include <QtTest>

class TestCMD5 : public QObject
{
    Q_OBJECT
private slots:
    void rfc1321Vectors_data();
    void rfc1321Vectors();
    void upperCaseForm();
    void textEndsAtTheFirstZero();
};

void TestCMD5::rfc1321Vectors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("digest");
    // No row contains a zero byte, so passing constData below hashes each text whole.
    QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest")
        << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
    QTest::newRow("letters and digits")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
    QTest::newRow("eighty digits")
        << QByteArray("1234567890").repeated(8) << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
}

void TestCMD5::rfc1321Vectors()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, digest);
    // constData gives a zero-terminated pointer, and the digest comes back as a std::string that
    // is turned into bytes for the comparison.
    QCOMPARE(QByteArray::fromStdString(CMD5::GetHexDigest(text.constData())), digest);
}

void TestCMD5::upperCaseForm()
{
    // These are the same digests as the "abc" and "empty" rows, only with upper-case letters.
    QCOMPARE(GetMD5Upper("abc"), std::string("900150983CD24FB0D6963F7D28E17F72"));
    QCOMPARE(GetMD5Upper(""), std::string("D41D8CD98F00B204E9800998ECF8427E"));
}

void TestCMD5::textEndsAtTheFirstZero()
{
    // The std::string holds seven bytes with a zero in the middle, yet it hashes like "abc", so
    // only the bytes before the zero count.
    QCOMPARE(GetMD5Upper(std::string("abc\0def", 7)), GetMD5Upper("abc"));
    QCOMPARE(CMD5::GetHexDigest(nullptr), CMD5::GetHexDigest(""));
}

QTEST_GUILESS_MAIN(TestCMD5)
#include "TestCMD5.moc"
