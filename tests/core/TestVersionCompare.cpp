/*
 * Checks the sign CompareVersions returns for pairs of version texts. Every ordered pair runs in
 * both directions, negative one way and positive the other, and every equal pair must give 0 both
 * ways, so a comparison that is not symmetric fails.
 */
#include "VersionCompare.h"

#include <QtTest>

class TestVersionCompare : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void equal_data();
    void equal();
};

void TestVersionCompare::compare_data()
{
    QTest::addColumn<QByteArray>("older");
    QTest::addColumn<QByteArray>("newer");
    // Each row also runs reversed, so both directions are checked.
    QTest::newRow("two-digit part beats one digit") << QByteArray("4.9") << QByteArray("4.10");
    QTest::newRow("client version") << QByteArray("4.1.0.0") << QByteArray("4.1.0.1");
    QTest::newRow("longer with non-zero tail") << QByteArray("1.0") << QByteArray("1.0.1");
    QTest::newRow("major decides first") << QByteArray("3.99.99") << QByteArray("4.0");
    // Parts are compared without fitting them into a 64-bit integer: twenty 9s, the shorter
    // number, stays below the 21-digit 1 followed by zeros.
    QTest::newRow("beyond 64 bits")
        << QByteArray("1.99999999999999999999") << QByteArray("1.100000000000000000000");
    QTest::newRow("text part as text") << QByteArray("4.1a") << QByteArray("4.1b");
    // A numeric part sorts before a text part: "9" against "beta".
    QTest::newRow("number against text") << QByteArray("4.9") << QByteArray("4.beta");
    QTest::newRow("empty is oldest") << QByteArray("") << QByteArray("0.1");
}

void TestVersionCompare::compare()
{
    QFETCH(QByteArray, older);
    QFETCH(QByteArray, newer);
    QVERIFY(CompareVersions(older.toStdString(), newer.toStdString()) < 0);
    QVERIFY(CompareVersions(newer.toStdString(), older.toStdString()) > 0);
}

void TestVersionCompare::equal_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::newRow("same text") << QByteArray("1.0") << QByteArray("1.0");
    QTest::newRow("missing parts are zero") << QByteArray("4.1") << QByteArray("4.1.0.0");
    QTest::newRow("leading zeros") << QByteArray("4.01") << QByteArray("4.1");
}

void TestVersionCompare::equal()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QCOMPARE(CompareVersions(a.toStdString(), b.toStdString()), 0);
    QCOMPARE(CompareVersions(b.toStdString(), a.toStdString()), 0);
}

QTEST_GUILESS_MAIN(TestVersionCompare)
#include "TestVersionCompare.moc"
