/*
 * Checks PrintSpooler against the tool programs a FakeCupsTools gives it, each test in its own
 * folder. A test sets up the state the tools report by touching marker files (a queue file named
 * "queue-" plus the queue name holding its device, "running" for a live scheduler, "lpadmin-fails"
 * holding lpadmin's error output), builds a spooler on fake.Tools(), and compares both the
 * spooler's answer and the argument log that Calls returns. The expected logs show each argument
 * in brackets and one line per call, so an empty log means the tool was never run.
 */
#include "FakeCupsTools.h"
#include "PrintSpooler.h"
#include "ProcessList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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
    void installFaxBackendRefusesWhatOthersCanChange_data();
    void installFaxBackendRefusesWhatOthersCanChange();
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
    // A path-like name must not resolve to the existing queue "a", even though it would lead back
    // to it as a path.
    QTest::newRow("slash") << "a"
                           << "a/../a" << false << false;
    QTest::newRow("empty") << "eFax"
                           << "" << false << false;
    // 128 and 127 characters pin the length bound: a 127-character name is passed to lpstat and
    // found, while a 128-character one is refused without running it.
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
    // A name with a slash would be a path below the fake's folder rather than a file in it, so no
    // queue marker is touched for such a name.
    if (!existingQueue.contains('/'))
        fake.Touch("queue-" + existingQueue);
    PrintSpooler spooler(fake.Tools());
    QCOMPARE(spooler.IsQueueInstalled(asked), installed);
    // A name that passes is sent as two separate arguments, -p and the name, in a single lpstat
    // call; a refused name leaves the log empty.
    QCOMPARE(fake.Calls("lpstat"), lpstatAsked ? "[-p][" + asked + "]\n" : QString());
}

void TestPrintSpooler::brokenToolsCountAsNotInstalled()
{
    FakeCupsTools fake;
    fake.Touch("queue-eFax");

    // A tool that cannot be launched at all counts as no queue, even though the queue marker
    // exists.
    fake.Tools().lpstat = fake.Path("no-such-lpstat");
    QVERIFY(!PrintSpooler(fake.Tools()).IsQueueInstalled("eFax"));

    // A spooler that hangs must not hang the caller: its time-out ends the
    // tool, which is gone when the answer comes.
    fake.Tools().lpstat = fake.Path("slowlpstat");
    // The second constructor argument bounds the tool's run; slowlpstat outlasts it, so the answer
    // must come from the time-out.
    QVERIFY(!PrintSpooler(fake.Tools(), 300).IsQueueInstalled("eFax"));
    // The slow tool records its process id here, so the test can check afterwards that the
    // time-out ended it.
    QFile pidFile(fake.Path("slowlpstat.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t tool = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(tool > 0);
    const bool ended = !ProcessList::IsRunning(tool);
    // A tool the time-out missed is killed before the test fails, so it does not outlive the test.
    if (!ended)
        ::kill(tool, SIGKILL);
    QVERIFY2(ended, "the time-out did not stop the tool");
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
    // Exactly one lpstat call, with -r as its only argument, whatever the locale.
    QCOMPARE(fake.Calls("lpstat"), QStringLiteral("[-r]\n"));
}

void TestPrintSpooler::start_data()
{
    QTest::addColumn<bool>("systemd");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("systemctlCalls");
    QTest::addColumn<QString>("cupsdCalls");
    // With systemd, enable --now is called even when the scheduler already runs; without systemd,
    // cupsd is run with no arguments, and only when it is not already running.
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
    // Start reports success in all four rows, including those where nothing is launched.
    QVERIFY(PrintSpooler(fake.Tools()).Start());
    // Started, not waited for: the detached program runs from the moment
    // Start returns until it has logged its call.
    QTRY_VERIFY(fake.Quiet());
    QCOMPARE(fake.Calls("systemctl"), systemctlCalls);
    QCOMPARE(fake.Calls("cupsd"), cupsdCalls);
}

void TestPrintSpooler::installFaxQueue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("spoolerRunning");
    QTest::addColumn<QString>("deviceBefore"); // "" for no queue
    QTest::addColumn<QString>("lpadmin");      // "missing", "fails" or "works"
    QTest::addColumn<bool>("descriptionThere");
    QTest::addColumn<QString>("lpadminCalls");
    QTest::addColumn<QString>("error"); // part of the reason; "" when installed
    // The one lpadmin call expected when the queue is added; %1 is the fake's folder, filled in by
    // arg(folder) when compared.
    const QString addQueue = "[-p][eFax][-E][-v][tessaryfax:/][-P][%1/eFax.ppd]"
                             "[-o][printer-is-shared=false][-o][printer-error-policy=abort-job]"
                             "[-o][printer-op-policy=authenticated]\n";
    QTest::newRow("queue missing") << "eFax" << true << ""
                                   << "works" << true << addQueue << "";
    // A queue that already has the fax device needs no lpadmin call.
    QTest::newRow("queue there") << "eFax" << true << "tessaryfax:/"
                                 << "works" << true << ""
                                 << "";
    // The PDF printer of earlier versions becomes the fax printer.
    QTest::newRow("queue on the PDF printer") << "eFax" << true << "cups-pdf:/"
                                              << "works" << true << addQueue << "";
    // Without the running marker the install waits up to its bound of 1500 and then fails without
    // ever calling lpadmin.
    QTest::newRow("spooler never answers") << "eFax" << false << ""
                                           << "works" << true << ""
                                           << "scheduler is not running";
    QTest::newRow("no lpadmin") << "eFax" << true << ""
                                << "missing" << true << ""
                                << "no-such-lpadmin -p eFax -E -v tessaryfax:/";
    // The expected reason carries the full command line, the exit status and the output the tool
    // wrote, which the lpadmin-fails marker supplies.
    QTest::newRow("lpadmin refuses")
        << "eFax" << true << ""
        << "fails" << true << addQueue
        << "lpadmin -p eFax -E -v tessaryfax:/ -P %1/eFax.ppd -o printer-is-shared=false -o "
           "printer-error-policy=abort-job -o printer-op-policy=authenticated: 退出码 1 (exit "
           "code): lpadmin: Unknown printer-op-policy \"authenticated\".";
    // A missing printer description fails before lpadmin runs, and the reason names its path.
    QTest::newRow("no printer description") << "eFax" << true << ""
                                            << "works" << false << ""
                                            << "%1/eFax.ppd";
    // An option-like name is refused before any tool sees it.
    QTest::newRow("option-like name") << "-x" << true << ""
                                      << "works" << true << ""
                                      << "invalid queue name";
}

void TestPrintSpooler::installFaxQueue()
{
    QFETCH(QString, name);
    QFETCH(bool, spoolerRunning);
    QFETCH(QString, deviceBefore);
    QFETCH(QString, lpadmin);
    QFETCH(bool, descriptionThere);
    QFETCH(QString, lpadminCalls);
    QFETCH(QString, error);
    FakeCupsTools fake;
    // The fake's folder, used to fill %1 in the expected calls and reasons.
    const QString folder = QFileInfo(fake.Path("x")).absolutePath();
    if (spoolerRunning)
        fake.Touch("running");
    if (!deviceBefore.isEmpty())
        fake.Touch("queue-" + name, deviceBefore.toUtf8());
    if (lpadmin == "missing")
        fake.Tools().lpadmin = fake.Path("no-such-lpadmin");
    if (lpadmin == "fails")
        fake.Touch("lpadmin-fails", "lpadmin: Unknown printer-op-policy \"authenticated\".\n");
    if (descriptionThere)
        fake.Touch("eFax.ppd", "*PPD-Adobe: \"4.3\"\n");
    const PrintSpooler spooler(fake.Tools());

    QElapsedTimer clock;
    clock.start();
    // 1500 bounds how long the install waits for a scheduler that is still starting.
    const PrintSpooler::Outcome outcome =
        spooler.InstallFaxQueue(name, fake.Path("eFax.ppd"), 1500);

    // Every string contains the empty one, so success rows pass here and are told apart only by
    // Ok().
    QVERIFY2(outcome.error.contains(error.arg(folder)), qPrintable(outcome.error));
    QCOMPARE(outcome.Ok(), error.isEmpty());
    QCOMPARE(fake.Calls("lpadmin"), lpadminCalls.arg(folder));
    // Afterwards the queue reports the fax device exactly when the install succeeded, so a failed
    // add leaves no fax queue behind.
    QCOMPARE(spooler.QueueDevice(name) == PrintSpooler::kFaxDeviceUri, outcome.Ok());
    // A spooler that is still starting is waited for, but not for ever
    // (the bound only catches a wait that never ends).
    if (!spoolerRunning)
        QVERIFY2(clock.elapsed() >= 1500 && clock.elapsed() < 60000,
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
    // The source is mode 0755, readable and runnable by others, so the checks below show the
    // installed copy's mode does not follow the source's.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther));
    const QString installed = fake.Path("backend/tessaryfax");

    const PrintSpooler::Outcome outcome = spooler.InstallFaxBackend(program);
    QVERIFY2(outcome.Ok(), qPrintable(outcome.error));
    QCOMPARE(spooler.FaxBackendPath(), installed);
    // Owner and current-user bits name the same bits here, giving 0700: the copy is its owner's
    // alone.
    QCOMPARE(QFile::permissions(installed), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadUser | QFile::WriteUser |
                                                QFile::ExeUser);
    QFile copy(installed);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("#!/bin/sh\n"));

    // A link to a program that installs fine on its own is still refused.
    QVERIFY(QFile::link(program, fake.Path("link")));
    QVERIFY(!spooler.InstallFaxBackend(fake.Path("link")).Ok());
    // The reason for a missing source names its path.
    QVERIFY(spooler.InstallFaxBackend(fake.Path("missing")).error.contains("missing"));
}

// A backend someone else could have changed is never made root's: neither a
// file others may write nor one in a folder others may write.
void TestPrintSpooler::installFaxBackendRefusesWhatOthersCanChange_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    const int ownerAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const int everyone = ownerAll | QFile::ReadOther | QFile::ExeOther;
    // Each row leaves the backend changeable by someone other than its owner in a different way;
    // the second row gives mode 0720.
    QTest::newRow("file writable by others")
        << "open/tessaryfax" << (everyone | QFile::WriteOther) << everyone;
    QTest::newRow("file writable by its group")
        << "open/tessaryfax" << (ownerAll | QFile::WriteGroup) << everyone;
    QTest::newRow("folder writable by others")
        << "open/tessaryfax" << everyone << (everyone | QFile::WriteOther);
}

void TestPrintSpooler::installFaxBackendRefusesWhatOthersCanChange()
{
    QFETCH(QString, file);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    FakeCupsTools fake;
    const PrintSpooler spooler(fake.Tools());
    // The "open" folder is made first so its mode can be set on its own below.
    QVERIFY(QDir().mkpath(QFileInfo(fake.Path(file)).absolutePath()));
    fake.Touch(file, "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(fake.Path(file), QFile::Permissions(fileMode)));
    QVERIFY(QFile::setPermissions(QFileInfo(fake.Path(file)).absolutePath(),
                                  QFile::Permissions(folderMode)));

    const PrintSpooler::Outcome outcome = spooler.InstallFaxBackend(fake.Path(file));

    QVERIFY(!outcome.Ok());
    // The file's own path begins with its folder's, so this holds whether the reason names the
    // file or the folder.
    QVERIFY2(outcome.error.contains(QFileInfo(fake.Path(file)).absolutePath()),
             qPrintable(outcome.error));
    // A refused backend leaves nothing in the backend folder.
    QVERIFY(!QFile::exists(fake.Path("backend/tessaryfax")));
}

// Runs the test slots without a GUI application.
QTEST_GUILESS_MAIN(TestPrintSpooler)
#include "TestPrintSpooler.moc"
