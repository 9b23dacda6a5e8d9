#include "CSetvanePlatform.h"
#include "FakeCupsTools.h"

#include <QtTest>

class TestSetvanePlatform : public QObject
{
    Q_OBJECT
private slots:
    void productName_data();
    void productName();
    void installPrinter_data();
    void installPrinter();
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

void TestSetvanePlatform::installPrinter_data()
{
    QTest::addColumn<QString>("layout"); // "build", "package" or "nothing"
    QTest::addColumn<bool>("lpadminRefuses");
    QTest::addColumn<QString>("description"); // the one lpadmin is given
    QTest::addColumn<bool>("backendCopied");
    QTest::addColumn<QString>("error"); // part of it; "" for success
    QTest::newRow("from the build folder") << "build" << false << "bin/eFax.ppd" << true << "";
    QTest::newRow("from the package")
        << "package" << false << "usr/share/ppd/tessary/eFax.ppd" << false << "";
    QTest::newRow("lpadmin refuses")
        << "package" << true << "usr/share/ppd/tessary/eFax.ppd" << false
        << "lpadmin -p eFax -E -v tessaryfax:/ -P %1/usr/share/ppd/tessary/eFax.ppd";
    QTest::newRow("no printer description") << "nothing" << false << "" << false << "eFax.ppd";
}

// Setvane finds the backend and the printer's description where the build
// or the package put them, copies the backend only from a build, and names
// the command that failed with what it said.
void TestSetvanePlatform::installPrinter()
{
    QFETCH(QString, layout);
    QFETCH(bool, lpadminRefuses);
    QFETCH(QString, description);
    QFETCH(bool, backendCopied);
    QFETCH(QString, error);
    FakeCupsTools fake;
    const QString root = QFileInfo(fake.Path("x")).absolutePath();
    fake.Touch("running");
    if (lpadminRefuses)
        fake.Touch("lpadmin-fails", "lpadmin: Unknown printer-op-policy \"authenticated\".\n");
    QString programFolder = root + "/bin/";
    QVERIFY(QDir().mkpath(root + "/bin"));
    if (layout == "build")
    {
        fake.Touch("bin/tessaryfax", "#!/bin/sh\n");
        fake.Touch("bin/eFax.ppd", "*PPD-Adobe: \"4.3\"\n");
    }
    if (layout == "package")
    {
        programFolder = root + "/usr/lib/tessary/";
        for (const char* folder :
             {"usr/lib/tessary", "usr/lib/cups/backend", "usr/share/ppd/tessary"})
            QVERIFY(QDir(root).mkpath(folder));
        fake.Touch("usr/lib/cups/backend/tessaryfax", "#!/bin/sh\n");
        fake.Touch("usr/share/ppd/tessary/eFax.ppd", "*PPD-Adobe: \"4.3\"\n");
        fake.Tools().backendDir = root + "/usr/lib/cups/backend";
    }
    CSetvanePlatform platform(programFolder, fake.Tools());

    const QString said = platform.InstallPrinter("eFax");

    QVERIFY2(said.contains(error.arg(root)), qPrintable(said));
    QCOMPARE(said.isEmpty(), error.isEmpty());
    if (lpadminRefuses)
        QVERIFY2(said.contains("Unknown printer-op-policy"), qPrintable(said));
    const QString calls = fake.Calls("lpadmin");
    QCOMPARE(calls.isEmpty(), description.isEmpty());
    if (!description.isEmpty())
        QVERIFY2(calls.contains("[-P][" + root + '/' + description + "]"), qPrintable(calls));
    QCOMPARE(QFile::exists(fake.Path("backend/tessaryfax")), backendCopied);
}

QTEST_GUILESS_MAIN(TestSetvanePlatform)
#include "TestSetvanePlatform.moc"
