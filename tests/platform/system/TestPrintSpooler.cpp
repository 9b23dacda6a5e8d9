#include "FakeCupsTools.h"
#include "PrintSpooler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPrintSpooler : public QObject
{
    Q_OBJECT
private slots:
    void queueInstalled_data();
    void queueInstalled();
    void brokenToolsCountAsNotInstalled();
    void isRunning_data();
    void isRunning();
    void start_data();
    void start();
    void installFaxQueue_data();
    void installFaxQueue();
    void installFaxBackend();
};

void TestPrintSpooler::queueInstalled_data()
{
    QTest::addColumn<QString>("existingQueue");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("lpstatAsked");
    QTest::newRow("present") << "eFax"
                             << "eFax" << true << true;
    QTest::newRow("absent") << "Other"
                            << "eFax" << false << true;
    // Names the spooler cannot hold never reach the tool as arguments.
    QTest::newRow("blank in name") << "e Fax"
                                   << "e Fax" << false << false;
    QTest::newRow("option-like name") << "-r"
                                      << "-r" << false << false;
    QTest::newRow("slash") << "a"
                           << "a/../a" << false << false;
    QTest::newRow("empty") << "eFax"
                           << "" << false << false;
    QTest::newRow("too long") << QString(128, 'x') << QString(128, 'x') << false << false;
    QTest::newRow("longest allowed") << QString(127, 'x') << QString(127, 'x') << true << true;
}

void TestPrintSpooler::queueInstalled()
{
    QFETCH(QString, existingQueue);
    QFETCH(QString, asked);
    QFETCH(bool, installed);
    QFETCH(bool, lpstatAsked);
    FakeCupsTools fake;
    if (!existingQueue.contains('/'))
        fake.Touch("queue-" + existingQueue);
    PrintSpooler spooler(fake.Tools());
    QCOMPARE(spooler.IsQueueInstalled(asked), installed);
    QCOMPARE(fake.Calls("lpstat"), lpstatAsked ? "[-p][" + asked + "]\n" : QString());
}

void TestPrintSpooler::brokenToolsCountAsNotInstalled()
{
    FakeCupsTools fake;
    fake.Touch("queue-eFax");

    fake.Tools().lpstat = fake.Path("no-such-lpstat");
    QVERIFY(!PrintSpooler(fake.Tools()).IsQueueInstalled("eFax"));

    // A spooler that hangs must not hang the caller.
    fake.Tools().lpstat = fake.Path("slowlpstat");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!PrintSpooler(fake.Tools(), 300).IsQueueInstalled("eFax"));
    // Well below the ten seconds the tool sleeps, with room for a loaded machine.
    QVERIFY2(clock.elapsed() < 8000, "the time-out did not stop the tool");
}

void TestPrintSpooler::isRunning_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("running") << true;
    QTest::newRow("stopped") << false;
}

void TestPrintSpooler::isRunning()
{
    QFETCH(bool, running);
    FakeCupsTools fake;
    if (running)
        fake.Touch("running");
    // The answer is read, so it is asked for untranslated whatever our locale.
    qputenv("LC_ALL", "de_DE.UTF-8");
    const bool answer = PrintSpooler(fake.Tools()).IsRunning();
    qunsetenv("LC_ALL");
    QCOMPARE(answer, running);
    QCOMPARE(fake.Calls("lpstat"), QStringLiteral("[-r]\n"));
}

void TestPrintSpooler::start_data()
{
    QTest::addColumn<bool>("systemd");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("systemctlCalls");
    QTest::addColumn<QString>("cupsdCalls");
    QTest::newRow("systemd") << true << false << "[enable][--now][cups]\n"
                             << "";
    QTest::newRow("systemd, already running") << true << true << "[enable][--now][cups]\n"
                                              << "";
    QTest::newRow("no systemd") << false << false << ""
                                << "[]\n";
    QTest::newRow("no systemd, already running") << false << true << ""
                                                 << "";
}

void TestPrintSpooler::start()
{
    QFETCH(bool, systemd);
    QFETCH(bool, running);
    QFETCH(QString, systemctlCalls);
    QFETCH(QString, cupsdCalls);
    FakeCupsTools fake;
    fake.SetSystemd(systemd);
    if (running)
        fake.Touch("running");
    QVERIFY(PrintSpooler(fake.Tools()).Start());
    // Started, not waited for: give the detached program its moment.
    const QString expected = systemctlCalls + cupsdCalls;
    QTRY_COMPARE(fake.Calls("systemctl") + fake.Calls("cupsd"), expected);
    QTest::qWait(200);
    QCOMPARE(fake.Calls("systemctl"), systemctlCalls);
    QCOMPARE(fake.Calls("cupsd"), cupsdCalls);
}

void TestPrintSpooler::installFaxQueue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("spoolerRunning");
    QTest::addColumn<QString>("deviceBefore"); // "" for no queue
    QTest::addColumn<bool>("lpadminThere");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("lpadminCalls");
    const QString addQueue = "[-p][eFax][-E][-v][tessaryfax:/][-P][/opt/fax/eFax.ppd]"
                             "[-o][printer-is-shared=false][-o][printer-error-policy=abort-job]\n";
    QTest::newRow("queue missing") << "eFax" << true << "" << true << true << addQueue;
    QTest::newRow("queue there") << "eFax" << true << "tessaryfax:/" << true << true << "";
    // The PDF printer of earlier versions becomes the fax printer.
    QTest::newRow("queue on the PDF printer")
        << "eFax" << true << "cups-pdf:/" << true << true << addQueue;
    QTest::newRow("spooler never answers") << "eFax" << false << "" << true << false << "";
    QTest::newRow("no lpadmin") << "eFax" << true << "" << false << false << "";
    QTest::newRow("option-like name") << "-x" << true << "" << true << false << "";
}

void TestPrintSpooler::installFaxQueue()
{
    QFETCH(QString, name);
    QFETCH(bool, spoolerRunning);
    QFETCH(QString, deviceBefore);
    QFETCH(bool, lpadminThere);
    QFETCH(bool, installed);
    QFETCH(QString, lpadminCalls);
    FakeCupsTools fake;
    if (spoolerRunning)
        fake.Touch("running");
    if (!deviceBefore.isEmpty())
        fake.Touch("queue-" + name, deviceBefore.toUtf8());
    if (!lpadminThere)
        fake.Tools().lpadmin = fake.Path("no-such-lpadmin");
    const PrintSpooler spooler(fake.Tools());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(spooler.InstallFaxQueue(name, "/opt/fax/eFax.ppd", 1500), installed);

    QCOMPARE(fake.Calls("lpadmin"), lpadminCalls);
    QCOMPARE(spooler.QueueDevice(name) == PrintSpooler::kFaxDeviceUri, installed);
    // A spooler that is still starting is waited for, but not for ever.
    if (!spoolerRunning)
        QVERIFY2(clock.elapsed() >= 1500 && clock.elapsed() < 5000,
                 qPrintable(QString::number(clock.elapsed())));
}

// The print system runs a backend as root only when it is root's alone
// (0700); a link is never followed into the backend folder.
void TestPrintSpooler::installFaxBackend()
{
    FakeCupsTools fake;
    const PrintSpooler spooler(fake.Tools());
    const QString program = fake.Path("tessaryfax-built");
    fake.Touch("tessaryfax-built", "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther));
    const QString installed = fake.Path("backend/tessaryfax");

    QVERIFY(spooler.InstallFaxBackend(program));
    QCOMPARE(QFile::permissions(installed), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadUser | QFile::WriteUser |
                                                QFile::ExeUser);
    QFile copy(installed);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("#!/bin/sh\n"));

    QVERIFY(QFile::link(program, fake.Path("link")));
    QVERIFY(!spooler.InstallFaxBackend(fake.Path("link")));
    QVERIFY(!spooler.InstallFaxBackend(fake.Path("missing")));
}

QTEST_GUILESS_MAIN(TestPrintSpooler)
#include "TestPrintSpooler.moc"
