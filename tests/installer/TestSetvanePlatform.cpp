#include "CSetvanePlatform.h"
#include "FakeCupsTools.h"

#include <QProcess>
#include <QtTest>

class TestSetvanePlatform : public QObject
{
    Q_OBJECT
private slots:
    void productName_data();
    void productName();
    void installToolCreatesTheQueue_data();
    void installToolCreatesTheQueue();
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

void TestSetvanePlatform::installToolCreatesTheQueue_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("spoolerRunning");
    QTest::addColumn<bool>("queueThere");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lpadminCalls");
    const QString addQueue = "[-p][eFax][-E][-v][cups-pdf:/]"
                             "[-P][/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd]"
                             "[-o][printer-is-shared=false]\n";
    QTest::newRow("queue missing") << QStringList{"install"} << true << false << 0 << addQueue;
    QTest::newRow("queue there") << QStringList{"install"} << true << true << 0 << "";
    QTest::newRow("spooler never answers") << QStringList{"install"} << false << false << 1 << "";
    QTest::newRow("no command") << QStringList{} << true << false << 2 << "";
    QTest::newRow("unknown command") << QStringList{"remove"} << true << true << 2 << "";
}

void TestSetvanePlatform::installToolCreatesTheQueue()
{
    QFETCH(QStringList, args);
    QFETCH(bool, spoolerRunning);
    QFETCH(bool, queueThere);
    QFETCH(int, exitCode);
    QFETCH(QString, lpadminCalls);
    FakeCupsTools cups;
    if (spoolerRunning)
        cups.Touch("running");
    if (queueThere)
        cups.Touch("queue-eFax");
    QProcess tool;
    QProcessEnvironment env = cups.Environment();
    env.insert("QUILLKIT_WAIT_SECONDS", "1");
    tool.setProcessEnvironment(env);

    tool.start(QStringLiteral(QUILLKIT_PATH), args);

    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), exitCode);
    QCOMPARE(cups.Calls("lpadmin"), lpadminCalls);
    if (exitCode == 0)
        QVERIFY(QFile::exists(cups.Path("queue-eFax")));
}

QTEST_GUILESS_MAIN(TestSetvanePlatform)
#include "TestSetvanePlatform.moc"
