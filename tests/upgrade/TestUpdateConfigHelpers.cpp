/*
 * Runs the static helpers of CUpdateConfig against real processes and files: UnlockFile,
 * KillProcessByName, UnpackArchive and RunAndWait. init gives each test a fresh TempProgramFolder,
 * and StartSleeper puts a copy of /bin/sleep into it under a chosen name and starts it. Every
 * process started that way is kept in m_processes, so cleanup can kill and reap it before the
 * folder is removed. The tests that measure time check a lower bound that follows from the waits.
 * Their upper bounds are kept wide so a loaded machine does not fail them.
 */
#include "CUpdateConfig.h"
#include "ProcessList.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

// The class-level helpers: stopping a program of the program folder, waiting
// for its file, and running the archiver.
class TestUpdateConfigHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unlockOfAMissingFileWaitsOnce();
    void unlockStopsTheProgramOfThatName();
    void unlockStopsTheProgramInItsTargetFolder();
    void unlockGivesUpOnAProgramItMayNotStop();
    void killMatchesTheExactName();
    void unpackPassesTheArchiverItsArguments_data();
    void unpackPassesTheArchiverItsArguments();
    void runOfAMissingProgramFails();
    void runEndsAProgramAndItsHelpersOnTimeOut();

private:
    QProcess* StartSleeper(const QString& name);

    // Made anew in init for each test and dropped in cleanup only after every recorded process has
    // ended.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Owns each process StartSleeper starts, so cleanup can still end one that a test left
    // running.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestUpdateConfigHelpers::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
}

void TestUpdateConfigHelpers::cleanup()
{
    // Each process is killed and waited for before the folder goes, so no program still runs a
    // file inside it when it is deleted.
    for (auto& process : m_processes)
    {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    m_folder.reset();
}

QProcess* TestUpdateConfigHelpers::StartSleeper(const QString& name)
{
    // The copy runs from inside the program folder under the given name, which is what UnlockFile
    // and KillProcessByName search for.
    QFile::copy(QStringLiteral("/bin/sleep"), m_folder->FilePath(name));
    m_processes.push_back(std::make_unique<QProcess>());
    // Sleeping 30 s keeps the program alive far longer than any wait in these tests, so a program
    // that has ended was stopped by the helper under test.
    m_processes.back()->start(m_folder->FilePath(name), {QStringLiteral("30")});
    m_processes.back()->waitForStarted();
    return m_processes.back().get();
}

void TestUpdateConfigHelpers::unlockOfAMissingFileWaitsOnce()
{
    QElapsedTimer timer;
    timer.start();
    // A file that does not exist counts as unlocked, so the call returns true.
    QVERIFY(CUpdateConfig::UnlockFile(m_folder->AppDir() + "missing", "missing"));
    // One wait of 500 ms, not the six a busy file is given: those take 3 s
    // at the least, however busy the machine (a wait only grows longer).
    QVERIFY(timer.elapsed() >= 500 && timer.elapsed() < 3000);
}

void TestUpdateConfigHelpers::unlockStopsTheProgramOfThatName()
{
    QProcess* client = StartSleeper(QStringLiteral("Tessary"));
    // The name given is the running program's own, so UnlockFile may stop it. The program must
    // then end within a second.
    QVERIFY(CUpdateConfig::UnlockFile(m_folder->AppDir() + "Tessary", "Tessary"));
    QVERIFY(client->waitForFinished(1000));
}

void TestUpdateConfigHelpers::unlockStopsTheProgramInItsTargetFolder()
{
    QVERIFY(QDir().mkpath(m_folder->FilePath("tools")));
    QProcess* tool = StartSleeper(QStringLiteral("tools/Quillkit"));
    // The path leads into tools/ while the name is the bare file name, so the running program is
    // found by its name wherever it lies in the folder.
    QVERIFY(CUpdateConfig::UnlockFile(m_folder->AppDir() + "tools/Quillkit", "Quillkit"));
    QVERIFY(tool->waitForFinished(1000));
}

void TestUpdateConfigHelpers::unlockGivesUpOnAProgramItMayNotStop()
{
    // Asked for another name, nothing is stopped: the running file stays busy.
    QProcess* client = StartSleeper(QStringLiteral("Tessary"));
    QElapsedTimer timer;
    timer.start();
    // The call returns false only after its whole series of waits has run out. The program it was
    // not allowed to stop must still be running afterwards.
    QVERIFY(!CUpdateConfig::UnlockFile(m_folder->AppDir() + "Tessary", "Pictavo"));
    QVERIFY(timer.elapsed() >= 3000);
    QCOMPARE(client->state(), QProcess::Running);
}

void TestUpdateConfigHelpers::killMatchesTheExactName()
{
    QProcess* client = StartSleeper(QStringLiteral("Tessary"));
    // Neither a name that differs only in case nor one with ".exe" added matches, and the program
    // keeps running until the exact name is given.
    QVERIFY(!CUpdateConfig::KillProcessByName("tessary"));
    QVERIFY(!CUpdateConfig::KillProcessByName("Tessary.exe"));
    QCOMPARE(client->state(), QProcess::Running);
    QVERIFY(CUpdateConfig::KillProcessByName("Tessary"));
    QVERIFY(client->waitForFinished(1000));
}

void TestUpdateConfigHelpers::unpackPassesTheArchiverItsArguments_data()
{
    // Each row pairs the exit code the archiver script ends with and the result UnpackArchive must
    // give. Only 0 counts as unpacked, so warnings (1) and fatal errors (2) both fail.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("unpacked");
    QTest::newRow("success") << 0 << true;
    QTest::newRow("warning") << 1 << false;
    QTest::newRow("fatal") << 2 << false;
}

void TestUpdateConfigHelpers::unpackPassesTheArchiverItsArguments()
{
    QFETCH(int, exitCode);
    QFETCH(bool, unpacked);
    // A stand-in archiver that records its arguments, one a line.
    const QByteArray script =
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit " +
        QByteArray::number(exitCode) + "\n";
    QVERIFY(m_folder->WriteFile(QStringLiteral("Rar"), script));
    // Owner-only read, write and execute bits are enough for the test process to run the script.
    QFile::setPermissions(m_folder->FilePath(QStringLiteral("Rar")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string dir = m_folder->AppDir();
    QCOMPARE(
        CUpdateConfig::UnpackArchive(dir + "Rar", dir + "Update/my module.rar", dir + "Update/"),
        unpacked);
    // The archiver must get exactly four arguments: "x", "-o+", the archive and the destination.
    // "my module.rar" arrives as one line, so a path with a space is passed as a single argument.
    QCOMPARE(m_folder->ReadFile(QStringLiteral("args")),
             "x\n-o+\n" + m_folder->FilePath("Update/my module.rar").toUtf8() + "\n" +
                 m_folder->FilePath("Update/").toUtf8() + "\n");
}

void TestUpdateConfigHelpers::runOfAMissingProgramFails()
{
    // 42 is preset so the test can tell that a program which never starts leaves exitCode as it
    // was.
    int exitCode = 42;
    QVERIFY(!CUpdateConfig::RunAndWait(m_folder->AppDir() + "missing", {}, exitCode));
    QCOMPARE(exitCode, 42);
    // No Rar lies in this folder, so the archiver cannot start and unpacking fails.
    QVERIFY(!CUpdateConfig::UnpackArchive(m_folder->AppDir() + "Rar", "a.rar", "Update/"));
}

void TestUpdateConfigHelpers::runEndsAProgramAndItsHelpersOnTimeOut()
{
    // An archiver that hangs, with a helper of its own: neither outlives the limit.
    QVERIFY(m_folder->WriteFile(QStringLiteral("Rar"),
                                "#!/bin/sh\nsleep 30 &\necho $! > \"$(dirname \"$0\")/helper\"\n"
                                "wait\n"));
    QFile::setPermissions(m_folder->FilePath(QStringLiteral("Rar")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QElapsedTimer timer;
    timer.start();
    int exitCode = 42;
    // Time enough for the archiver to start its helper on a loaded machine;
    // far less than the helper sleeps.
    QVERIFY(CUpdateConfig::RunAndWait(m_folder->AppDir() + "Rar", {}, exitCode, 3000));
    // RunAndWait still returns true on a timeout, and it sets exitCode to -1 to mark that the
    // program was ended rather than finishing.
    QCOMPARE(exitCode, -1);
    QVERIFY2(timer.elapsed() >= 3000 && timer.elapsed() < 20000,
             qPrintable(QString::number(timer.elapsed())));
    // The pid the script wrote is read back, and QTRY_VERIFY then polls until that child process
    // is gone too.
    const pid_t helper = m_folder->ReadFile(QStringLiteral("helper")).trimmed().toInt();
    QVERIFY(helper > 0);
    QTRY_VERIFY(!ProcessList::IsRunning(helper));
}

QTEST_GUILESS_MAIN(TestUpdateConfigHelpers)
#include "TestUpdateConfigHelpers.moc"
