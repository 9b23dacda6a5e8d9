/*
 * Tests ProcessList's finding and ending of processes by name within a folder, using real
 * processes: copies of /bin/sleep (and in one test /bin/bash) installed as "Tessary" in two
 * temporary folders. Qt Test calls init before and cleanup after each test function, so every test
 * gets fresh folders and a fresh copy. Start launches a copy and records its QProcess in
 * m_processes, and cleanup kills and waits for each recorded process, so none outlives its test.
 */
#include "ProcessList.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Real processes: copies of the sleep program installed under a client's
// name in two separate program folders.
class TestProcessList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findsOnlyExactNameInTheFolder_data();
    void findsOnlyExactNameInTheFolder();
    void stopsOnlyTheProgramOfItsFolder();
    void stopsAProgramThatIgnoresTheRequest();
    void findsAProgramReplacedWhileRunning();

private:
    // The default argument keeps sleep alive for 30 seconds, longer than any test needs; the
    // returned pointer stays owned by m_processes until cleanup.
    QProcess* Start(const QTemporaryDir& folder, const QStringList& arguments = {"30"});

    std::unique_ptr<QTemporaryDir> m_first;
    std::unique_ptr<QTemporaryDir> m_second;
    // Ownership sits here rather than in each test so that cleanup still ends the processes when a
    // failed QVERIFY returns early.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestProcessList::init()
{
    m_first = std::make_unique<QTemporaryDir>();
    m_second = std::make_unique<QTemporaryDir>();
    for (const QTemporaryDir* dir : {m_first.get(), m_second.get()})
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), dir->filePath("Tessary")));
}

void TestProcessList::cleanup()
{
    for (auto& process : m_processes)
    {
        process->kill();
        // Waiting after the kill lets the process be reaped before clear() destroys its QProcess.
        process->waitForFinished();
    }
    m_processes.clear();
}

QProcess* TestProcessList::Start(const QTemporaryDir& folder, const QStringList& arguments)
{
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess* process = m_processes.back().get();
    process->start(folder.filePath("Tessary"), arguments);
    // Waiting for the start means the process already exists when the test looks it up right
    // after.
    process->waitForStarted();
    return process;
}

void TestProcessList::findsOnlyExactNameInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact name") << "Tessary" << true;
    QTest::newRow("other letter case") << "tessary" << false;
    QTest::newRow("with .exe") << "Tessary.exe" << false;
    // Only the exact, case-sensitive name matches; a relative path naming the same file does not.
    QTest::newRow("a path") << "../Tessary" << false;
    QTest::newRow("empty") << "" << false;
}

void TestProcessList::findsOnlyExactNameInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QProcess* process = Start(*m_first);
    const std::vector<pid_t> pids = ProcessList::FindByName(m_first->path(), name);
    QCOMPARE(pids.size(), size_t(found ? 1 : 0));
    if (found)
        QCOMPARE(qint64(pids.front()), process->processId());
}

void TestProcessList::stopsOnlyTheProgramOfItsFolder()
{
    QProcess* mine = Start(*m_first);
    QProcess* other = Start(*m_second);
    // The trailing slash is accepted as the same folder: the copy in m_first ends, while the copy
    // in m_second keeps running.
    QVERIFY(ProcessList::TerminateByName(m_first->path() + "/", "Tessary"));
    QVERIFY(mine->waitForFinished(3000));
    QCOMPARE(other->state(), QProcess::Running);
    // With the folder's copy already gone, nothing matches, so the call reports false.
    QVERIFY(!ProcessList::TerminateByName(m_first->path(), "Tessary"));
}

void TestProcessList::stopsAProgramThatIgnoresTheRequest()
{
    // bash under the client's name, ignoring the polite request to end.
    QFile::remove(m_first->filePath("Tessary"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/bash"), m_first->filePath("Tessary")));
    QProcess* stubborn = Start(*m_first, {"-c", "trap '' TERM; sleep 30 & wait"});
    // The trap is set by the time bash has started its child.
    const auto hasChild = [pid = stubborn->processId()]
    {
        // This file lists the child PIDs of bash's main thread and is non-empty once bash has
        // started sleep.
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        return children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty();
    };
    QTRY_VERIFY(hasChild());
    QVERIFY(ProcessList::Terminate(pid_t(stubborn->processId())));
    QVERIFY(stubborn->waitForFinished(3000));
}

void TestProcessList::findsAProgramReplacedWhileRunning()
{
    Start(*m_first);
    const QString path = m_first->filePath("Tessary");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path + ".new"));
    QVERIFY(QFile::remove(path));
    // The running copy's file is removed and a new file takes its name, yet the lookup must still
    // report exactly the one running process.
    QVERIFY(QFile::rename(path + ".new", path));
    QCOMPARE(ProcessList::FindByName(m_first->path(), "Tessary").size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestProcessList)
#include "TestProcessList.moc"
