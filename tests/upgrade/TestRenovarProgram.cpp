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

private:
    int RunRenovar(const QStringList& arguments);
    void CopyProgram(const QString& built);

    TestReleaseKey m_releaseKey;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

namespace
{
// The module the description offers, as the release key signs it.
StuUpgradeModule Client()
{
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
    m_releaseKey.Install();
    QVERIFY(m_server->Listen());
    CopyProgram(QStringLiteral("Renovar-testing"));
    QVERIFY(QDir().mkpath(m_folder->filePath("Update")));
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
    QCOMPARE(RunRenovar(arguments), 1);
    QFile list(m_folder->filePath("ModuleVer.cfg"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(ModuleVerSummary(list.readAll()), QStringList{"Tessary 1 0"});
}

void TestRenovarProgram::secondCopyEndsAtOnce()
{
    QLockFile running(m_folder->filePath("Renovar.lock"));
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
    stale.write("999999\nRenovar\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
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
    QVERIFY(!program.readAll().contains(ReleaseSignature::kTestKeyVariable));
    QProcess renovar;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAX_DEBUG"), QStringLiteral("1"));
    renovar.setProcessEnvironment(environment);
    renovar.start(m_folder->filePath("Renovar"), {"1"});
    QByteArray said;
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

QTEST_GUILESS_MAIN(TestRenovarProgram)
#include "TestRenovarProgram.moc"
