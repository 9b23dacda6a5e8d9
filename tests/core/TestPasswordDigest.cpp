#include "PasswordDigest.h"

#include <QtTest>

class TestPasswordDigest : public QObject
{
    Q_OBJECT
private slots:
    void knownDigests_data();
    void knownDigests();
    void digestOfADigestDiffers();
};

void TestPasswordDigest::knownDigests_data()
{
    // Worked out apart from the client with md5sum:
    //   printf 'KWQ<password>|RAFS' | md5sum, upper-cased, then
    //   printf '<first digest>DuskHaven' | md5sum, upper-cased.
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty: the salts alone")
        << QByteArray() << QByteArray("E9685D2847D0E7BD068CCCDACFBDA23B");
    QTest::newRow("ascii") << QByteArray("secret")
                           << QByteArray("E208A2A1C2D12024A1CADF702B982C45");
    // 密码 in GBK: the password's bytes as the caller passes them.
    QTest::newRow("gbk") << QByteArray::fromHex("c3dcc2eb")
                         << QByteArray("7B08BDB22486E57901F9713671B34FBA");
    QTest::newRow("ends at a zero byte")
        << QByteArray("secret\0more", 11) << QByteArray("E208A2A1C2D12024A1CADF702B982C45");
}

void TestPasswordDigest::knownDigests()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, digest);
    const std::string result = HashPassword(password.constData());
    QCOMPARE(QByteArray::fromStdString(result), digest);
    QCOMPARE(result.size(), kPasswordDigestLength);
}

void TestPasswordDigest::digestOfADigestDiffers()
{
    // Why a saved digest must never be digested again: it would no longer
    // match what the server holds.
    const std::string once = HashPassword("secret");
    QVERIFY(HashPassword(once.c_str()) != once);
}

QTEST_GUILESS_MAIN(TestPasswordDigest)
#include "TestPasswordDigest.moc"
