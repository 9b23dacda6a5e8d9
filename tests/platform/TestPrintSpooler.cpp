/*
 * Tests PrintSpooler against the scripted CUPS tools of FakeCupsTools. Each test builds a fresh
 * set of scripts in a temporary folder and creates marker files for the state it needs, such as a
 * queue being present, the scheduler running or systemd existing. It then runs one spooler call
 * and checks both the result and the exact argument lists that each script logged. An empty log
 * means the tool was never run, which is how rows prove that bad names never reach lpstat or
 * lpadmin.
 */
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
    void installPdfQueue_data();
    void installPdfQueue();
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
    // 127 characters is the longest name the spooler accepts; 128 characters is refused before
    // lpstat is asked.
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
    // Every lpstat call logs one line of bracketed arguments; asking for eFax, for example, gives
    // "[-p][eFax]\n".
    QCOMPARE(fake.Calls("lpstat"), lpstatAsked ? "[-p][" + asked + "]\n" : QString());
}

void TestPrintSpooler::brokenToolsCountAsNotInstalled()
{
    FakeCupsTools fake;
    fake.Touch("queue-eFax");

    // No file exists at this path, so the tool cannot start, and that must read as not installed.
    fake.Tools().lpstat = fake.Path("no-such-lpstat");
    QVERIFY(!PrintSpooler(fake.Tools()).IsQueueInstalled("eFax"));

    // A spooler that hangs must not hang the caller.
    fake.Tools().lpstat = fake.Path("slowlpstat");
    QElapsedTimer clock;
    clock.start();
    // A 300 ms limit is set against a script that sleeps for 600 s. The 5 s bound allows for a
    // slow machine but still fails a spooler that waits for the script to end.
    QVERIFY(!PrintSpooler(fake.Tools(), 300).IsQueueInstalled("eFax"));
    QVERIFY2(clock.elapsed() < 5000, "the time-out did not stop the tool");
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
    // The locale is unset again before any comparison can end the test, so later tests run without
    // it.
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
    // With systemd, the spooler asks systemctl even when the scheduler already runs. Without
    // systemd, cupsd is started with no arguments, and only when lpstat -r says the scheduler is
    // not running.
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
    // SetSystemd(true) creates the folder that Tools().systemdRunDir names; the absence of that
    // folder means there is no systemd.
    fake.SetSystemd(systemd);
    if (running)
        fake.Touch("running");
    QVERIFY(PrintSpooler(fake.Tools()).Start());
    // Started, not waited for: give the detached program its moment.
    const QString expected = systemctlCalls + cupsdCalls;
    // Start does not wait for the program it launches, so QTRY_COMPARE polls until the combined
    // logs match or its time-out runs out.
    QTRY_COMPARE(fake.Calls("systemctl") + fake.Calls("cupsd"), expected);
    // The extra wait lets a late second call show up in the logs before the separate checks below.
    QTest::qWait(200);
    QCOMPARE(fake.Calls("systemctl"), systemctlCalls);
    QCOMPARE(fake.Calls("cupsd"), cupsdCalls);
}

void TestPrintSpooler::installPdfQueue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("spoolerRunning");
    QTest::addColumn<bool>("queueThere");
    QTest::addColumn<bool>("lpadminThere");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("lpadminCalls");
    // These are the exact lpadmin arguments for a new queue: the name, enabled, the cups-pdf
    // device, the PPD, and not shared.
    const QString addQueue = "[-p][eFax][-E][-v][cups-pdf:/]"
                             "[-P][/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd]"
                             "[-o][printer-is-shared=false]\n";
    QTest::newRow("queue missing") << "eFax" << true << false << true << true << addQueue;
    QTest::newRow("queue there") << "eFax" << true << true << true << true << "";
    // Without the running marker, lpstat -r keeps answering not running. The spooler must give up
    // once the 1500 ms passed to InstallPdfQueue are over, without ever calling lpadmin.
    QTest::newRow("spooler never answers") << "eFax" << false << false << true << false << "";
    QTest::newRow("no lpadmin") << "eFax" << true << false << false << false << "";
    // A name that starts with a dash is refused before any tool runs.
    QTest::newRow("option-like name") << "-x" << true << false << true << false << "";
}

void TestPrintSpooler::installPdfQueue()
{
    QFETCH(QString, name);
    QFETCH(bool, spoolerRunning);
    QFETCH(bool, queueThere);
    QFETCH(bool, lpadminThere);
    QFETCH(bool, installed);
    QFETCH(QString, lpadminCalls);
    FakeCupsTools fake;
    if (spoolerRunning)
        fake.Touch("running");
    if (queueThere)
        fake.Touch("queue-" + name);
    // With lpadmin missing nothing is logged, and no queue file appears.
    if (!lpadminThere)
        fake.Tools().lpadmin = fake.Path("no-such-lpadmin");

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(PrintSpooler(fake.Tools()).InstallPdfQueue(name, 1500), installed);

    QCOMPARE(fake.Calls("lpadmin"), lpadminCalls);
    // The scripted lpadmin creates queue-NAME, so the file exists exactly when the queue ends up
    // installed; in the "queue there" row, the test made it.
    QCOMPARE(QFile::exists(fake.Path("queue-" + name)), installed);
    // A spooler that is still starting is waited for, but not for ever.
    if (!spoolerRunning)
        QVERIFY2(clock.elapsed() >= 1500 && clock.elapsed() < 5000,
                 qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestPrintSpooler)
#include "TestPrintSpooler.moc"
