/*
 * Runs the downloader as a separate process from its own temporary program folder, against a
 * LoopbackHttpServer living in this process. init copies the test variant in, installs the test
 * release key into the environment the child inherits, and writes an UpdateConfig.cfg offering
 * Tessary 4.2, served from /Tessary and signed with that key. Each test then runs the program and
 * checks its exit code, ModuleVer.cfg, Update/ and the paths the server saw. The server answers
 * only while this process's event loop turns, so every wait uses qWait or QTRY rather than a
 * blocking call.
 */
#include "LoopbackHttpServer.h"
#include "ModuleVerSummary.h"
#include "ReleaseSignature.h"
#include "ReleaseStatement.h"
#include "TestReleaseKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The downloader as the fax client starts it: the program itself, copied into
// a program folder of its own, with its exit code.
class TestRenovarProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exitCodeTellsWhatIsLeft_data();
    void exitCodeTellsWhatIsLeft();
    void secondCopyEndsAtOnce();
    void crashedCopyDoesNotBlock();
    void shippedProgramTakesNoKeyFromItsEnvironment();
    void endedMidDownloadLeavesTheWaitingRelease_data();
    void endedMidDownloadLeavesTheWaitingRelease();

private:
    int RunRenovar(const QStringList& arguments);
    void CopyProgram(const QString& built);

    // One key for the whole test object: init signs the description with it and installs it before
    // every test.
    TestReleaseKey m_releaseKey;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

namespace
{
// The module the description offers, as the release key signs it.
StuUpgradeModule Client()
{
    // Name and version must match the sonInfo in init's description, since the signature is
    // checked over the statement built from them.
    StuUpgradeModule module;
    module.name = "Tessary";
    StuUpgradeFile file;
    file.name = "Tessary";
    file.ver = "4.2";
    module.files.push_back(file);
    return module;
}
} // namespace

void TestRenovarProgram::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LoopbackHttpServer>();
    // Must come before any program start, so the child process inherits the key variable.
    m_releaseKey.Install();
    QVERIFY(m_server->Listen());
    CopyProgram(QStringLiteral("Renovar-testing"));
    QVERIFY(QDir().mkpath(m_folder->filePath("Update")));
    // Serves the six bytes "client", matching size="6" and the sha256 written into the description
    // below.
    m_server->SetAnswer("/Tessary", {200, "client", {}, -1, 1, 0});
    QFile description(m_folder->filePath("UpdateConfig.cfg"));
    QVERIFY(description.open(QIODevice::WriteOnly));
    description.write("<Root><Upgrade globalVer=\"4.2.0.0\" updateMode=\"1\">"
                      "<Module name=\"Tessary\" size=\"6\" isPack=\"0\" url=\"" +
                      m_server->Url("/Tessary").toUtf8() + "\" sha256=\"" +
                      QCryptographicHash::hash("client", QCryptographicHash::Sha256).toHex() +
                      "\" signature=\"" + m_releaseKey.SignRelease(Client(), "client") +
                      "\"><sonInfo name=\"Tessary\" ver=\"4.2\" quietUpgrade=\"0\"/>"
                      "</Module></Upgrade></Root>");
}

void TestRenovarProgram::CopyProgram(const QString& built)
{
    // QFile::copy does not overwrite, so an earlier copy is removed first; this is how a test
    // swaps in the shipped variant.
    QFile::remove(m_folder->filePath("Renovar"));
    QVERIFY(QFile::copy(qEnvironmentVariable("FAX_BIN_DIR") + "/" + built,
                        m_folder->filePath("Renovar")));
}

int TestRenovarProgram::RunRenovar(const QStringList& arguments)
{
    QProcess renovar;
    renovar.start(m_folder->filePath("Renovar"), arguments);
    // The server lives in this process: keep its event loop turning.
    for (int waited = 0; renovar.state() != QProcess::NotRunning && waited < 20000; waited += 20)
        QTest::qWait(20);
    // Still running after the wait, or ended by a crash, counts as -1.
    if (renovar.state() != QProcess::NotRunning || renovar.exitStatus() != QProcess::NormalExit)
        return -1;
    return renovar.exitCode();
}

void TestRenovarProgram::exitCodeTellsWhatIsLeft_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("hidden in the tray") << QStringList{"0"};
    QTest::newRow("window shown") << QStringList{"1"};
    QTest::newRow("no argument") << QStringList();
}

void TestRenovarProgram::exitCodeTellsWhatIsLeft()
{
    QFETCH(QStringList, arguments);
    // Each way of starting leaves Tessary downloaded (Down 1) but not yet installed (UpFinish 0),
    // and exit code 1.
    QCOMPARE(RunRenovar(arguments), 1);
    QFile list(m_folder->filePath("ModuleVer.cfg"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(ModuleVerSummary(list.readAll()), QStringList{"Tessary 1 0"});
}

void TestRenovarProgram::secondCopyEndsAtOnce()
{
    QLockFile running(m_folder->filePath("Renovar.lock"));
    // Holds the lock as a running copy would; the program must then exit 0 without a single
    // request or a module list.
    QVERIFY(running.tryLock(0));
    QCOMPARE(RunRenovar({"1"}), 0);
    QVERIFY(m_server->RequestedPaths().isEmpty());
    QVERIFY(!QFile::exists(m_folder->filePath("ModuleVer.cfg")));
}

void TestRenovarProgram::crashedCopyDoesNotBlock()
{
    // A lock left by a copy that no longer runs.
    QFile stale(m_folder->filePath("Renovar.lock"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // Written in QLockFile's layout of process id, application name and host name for this host,
    // with an id no live process has, so the lock counts as stale.
    stale.write("999999\nRenovar\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    // Exit code 1, as in a full run, shows the program went ahead instead of ending as a second
    // copy.
    QCOMPARE(RunRenovar({"1"}), 1);
}

// The shipped downloader trusts the built-in release key alone: a key in its
// environment (which the test variant takes) changes nothing. It refuses
// the download the test key signed, says why, and waits for its user.
void TestRenovarProgram::shippedProgramTakesNoKeyFromItsEnvironment()
{
    CopyProgram(QStringLiteral("Renovar"));
    QFile program(m_folder->filePath("Renovar"));
    QVERIFY(program.open(QIODevice::ReadOnly));
    // The shipped binary must not even contain the test key variable's name.
    QVERIFY(!program.readAll().contains(ReleaseSignature::kTestKeyVariable));
    QProcess renovar;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment only; the loop below collects what the program writes to
    // standard error.
    environment.insert(QStringLiteral("FAX_DEBUG"), QStringLiteral("1"));
    renovar.setProcessEnvironment(environment);
    renovar.start(m_folder->filePath("Renovar"), {"1"});
    QByteArray said;
    // Polls for up to 20 seconds, keeping the server answering, until the refusal appears; the
    // program does not end by itself, so it is killed after.
    for (int waited = 0; !said.contains("Download refused") && waited < 20000; waited += 20)
    {
        QTest::qWait(20);
        said += renovar.readAllStandardError();
    }
    renovar.kill();
    renovar.waitForFinished();
    QVERIFY2(said.contains("Download refused: Tessary is not signed with the release key"),
             said.constData());
    QVERIFY(!QFile::exists(m_folder->filePath("Update/Tessary")));
    QVERIFY(!QFile::exists(m_folder->filePath("ModuleVer.cfg")));
}

// A release waits for the update helper (4.2, proven); the next download
// (4.3) stalls halfway and the downloader is ended as the client ends it
// when it quits, or killed. The helper, which the client's next start runs,
// then installs the proven 4.2, never what arrived of 4.3.
void TestRenovarProgram::endedMidDownloadLeavesTheWaitingRelease_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("ended") << int(SIGTERM);
    QTest::newRow("killed") << int(SIGKILL);
}

void TestRenovarProgram::endedMidDownloadLeavesTheWaitingRelease()
{
    QFETCH(int, signal);
    QFile old(m_folder->filePath("Tessary"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old client") > 0);
    old.close();
    // The first run downloads 4.2 into Update/ and records it as waiting to be installed.
    QCOMPARE(RunRenovar({"1"}), 1);

    const QByteArray script = "#!/bin/sh\necho unsigned\n";
    // The next download stalls; its body is a script that must never end up installed.
    m_server->SetAnswer("/stall", {200, script, {}, 1000, 4, 200, true});
    QFile description(m_folder->filePath("UpdateConfig.cfg"));
    QVERIFY(description.open(QIODevice::WriteOnly));
    // Replaces the description so the next run asks for /stall for Tessary 4.3, with no sha256.
    description.write("<Root><Upgrade globalVer=\"4.3.0.0\" updateMode=\"1\">"
                      "<Module name=\"Tessary\" size=\"0\" isPack=\"0\" url=\"" +
                      m_server->Url("/stall").toUtf8() + "\" signature=\"" +
                      QByteArray(64, '\0').toBase64() +
                      "\"><sonInfo name=\"Tessary\" ver=\"4.3\" quietUpgrade=\"0\"/>"
                      "</Module></Upgrade></Root>");
    description.close();
    QProcess renovar;
    renovar.start(m_folder->filePath("Renovar"), {"1"});
    // The download has begun: its file is open.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->RequestedPaths().contains("/stall"), 20000);
    ::kill(pid_t(renovar.processId()), signal);
    QVERIFY(renovar.waitForFinished());

    QFile waiting(m_folder->filePath("Update/Tessary"));
    QVERIFY(waiting.open(QIODevice::ReadOnly));
    // Update/ still holds the bytes of 4.2; the partial 4.3 did not replace them.
    QCOMPARE(waiting.readAll(), QByteArray("client"));
    // The helper is copied in beside the program and run with no arguments, as the client's next
    // start would run it.
    QVERIFY(QFile::copy(qEnvironmentVariable("FAX_BIN_DIR") + "/Swapwell",
                        m_folder->filePath("Swapwell")));
    QProcess helper;
    helper.start(m_folder->filePath("Swapwell"), QStringList());
    QVERIFY(helper.waitForFinished(20000));
    QFile installed(m_folder->filePath("Tessary"));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), QByteArray("client"));
    QFile list(m_folder->filePath("ModuleVer.cfg"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // After the helper, Tessary is both downloaded and installed.
    QCOMPARE(ModuleVerSummary(list.readAll()), QStringList{"Tessary 1 1"});
}

QTEST_GUILESS_MAIN(TestRenovarProgram)
#include "TestRenovarProgram.moc"
