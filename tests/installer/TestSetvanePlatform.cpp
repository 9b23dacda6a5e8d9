#include "CSetvanePlatform.h"
#include <QtTest>

class TestSetvanePlatform : public QObject
{
    Q_OBJECT
private slots:
    void productName_data();
    void productName();
};

void TestSetvanePlatform::productName_data()
{
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("name");
    QTest::newRow("Debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                          "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
                            << "Debian GNU/Linux 12 (bookworm)";
    QTest::newRow("only NAME, unquoted") << QByteArray("ID=arch\nNAME=Arch\n") << "Arch";
    QTest::newRow("single quotes") << QByteArray("PRETTY_NAME='Some OS 1'\n") << "Some OS 1";
    QTest::newRow("escaped quote")
        << QByteArray("PRETTY_NAME=\"The \\\"XP\\\" Edition\"\n") << "The \"XP\" Edition";
    QTest::newRow("empty value falls back")
        << QByteArray("PRETTY_NAME=\nNAME=Fallback\n") << "Fallback";
    QTest::newRow("similar key only") << QByteArray("PRETTY_NAME_X=\"No\"\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
}

void TestSetvanePlatform::productName()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, name);
    QCOMPARE(CSetvanePlatform::ProductNameFromOsRelease(osRelease), name);
}

QTEST_GUILESS_MAIN(TestSetvanePlatform)
#include "TestSetvanePlatform.moc"
