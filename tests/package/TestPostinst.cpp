// The package's set-up script with the print system's tools stood in for:
// what it tells the administrator and what it changes, for each state the
// queue "eFax" can be in.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestPostinst : public QObject
{
    Q_OBJECT

private slots:
    void queueStates_data();
    void queueStates();
};

namespace
{
// QVERIFY in this void helper only returns from the helper. Qt Test still records the failure
// against the calling test.
void WriteTool(const QString& path, const QByteArray& script)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}
} // namespace

void TestPostinst::queueStates_data()
{
    // said lists the expected lines of standard output; added says whether lpadmin must have been
    // run.
    QTest::addColumn<QString>("device"); // empty: no queue of that name
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("added");
    QTest::newRow("no queue") << QString()
                              << QStringList{"tessary: added the fax printer \"eFax\": what you "
                                             "print to it opens in your fax client."}
                              << true;
    QTest::newRow("the fax printer") << "tessaryfax:/"
                                     << QStringList{"tessary: the fax printer \"eFax\" is there "
                                                    "already."}
                                     << false;
    QTest::newRow("another device")
        << "cups-pdf:/"
        << QStringList{"tessary: a printer \"eFax\" is there already and prints to cups-pdf:/:",
                       "tessary: what is printed to it does not reach the fax client, and it is "
                       "left as it is.",
                       "tessary: to make it the fax printer: sudo lpadmin -x eFax && sudo setvane"}
        << false;
}

void TestPostinst::queueStates()
{
    QFETCH(QString, device);
    QFETCH(QStringList, said);
    QFETCH(bool, added);
    QTemporaryDir tools;
    const QString log = tools.filePath(QStringLiteral("lpadmin.log"));
    // With no device, the fake lpstat exits 1 for every query except -r, meaning no eFax queue.
    // Otherwise it answers -v with a line naming the device.
    const QByteArray queueAnswer =
        device.isEmpty() ? QByteArray("exit 1\n")
                         : "[ \"$1\" = -v ] && echo \"device for eFax: " + device.toUtf8() + "\"\n";
    WriteTool(tools.filePath(QStringLiteral("lpstat")),
              "[ \"$1\" = -r ] && { echo 'scheduler is running'; exit 0; }\n" + queueAnswer);
    // The fake lpadmin appends its arguments to the log, so the log exists only if the script
    // called lpadmin at least once.
    WriteTool(tools.filePath(QStringLiteral("lpadmin")), "echo \"$@\" >> '" + log.toUtf8() + "'\n");
    QProcess postinst;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fake tools come first on PATH, so the script reaches them instead of the system's lpstat
    // and lpadmin.
    env.insert(QStringLiteral("PATH"), tools.path() + QStringLiteral(":/usr/bin:/bin"));
    // A package root: no systemd-tmpfiles on the machine that runs the test.
    env.insert(QStringLiteral("DPKG_ROOT"), tools.path());
    postinst.setProcessEnvironment(env);
    // The script is run from the source tree as dpkg runs it after unpacking, with the argument
    // "configure".
    postinst.start(
        QStringLiteral("sh"),
        {QStringLiteral(FAX_SOURCE_DIR "/packaging/debian/postinst"), QStringLiteral("configure")});
    QVERIFY(postinst.waitForFinished(10000));
    QCOMPARE(postinst.exitCode(), 0);
    // Blank lines are dropped; every other line must match in order. Stderr is not read, so only
    // messages written to stdout count.
    QCOMPARE(QString::fromUtf8(postinst.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             said);
    QCOMPARE(QFile::exists(log), added);
}

QTEST_GUILESS_MAIN(TestPostinst)
#include "TestPostinst.moc"
