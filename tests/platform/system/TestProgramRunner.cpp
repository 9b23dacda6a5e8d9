// How a program of ours is ended: asked first, killed once the grace is over
// when it does not listen, and waited for in both cases.
#include "MarkedProcesses.h"
#include "ProgramRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Whether the process ignores SIGTERM: the SigIgn mask of /proc/PID/status.
bool IgnoresTerm(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigIgn:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// The signal that ended a child, reaping it; 0 when it did not end by one.
int EndingSignal(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status))
        return 0;
    return WTERMSIG(status);
}
} // namespace

class TestProgramRunner : public QObject
{
    Q_OBJECT

private slots:
    void endAsksThenKills_data();
    void endAsksThenKills();
    void detachedProgramGoesItsOwnWay();
    void childrenEndWithTheirStarter_data();
    void childrenEndWithTheirStarter();
    void confinedProgramHasATmpOfItsOwn();
};

void TestProgramRunner::endAsksThenKills_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ignoresTerm");
    QTest::addColumn<int>("signal");
    QTest::newRow("leaves when asked") << "exec sleep 30" << false << int(SIGTERM);
    // The loop's sleeps inherit the ignored signal and end by themselves.
    QTest::newRow("ignores the request")
        << "trap '' TERM; while :; do sleep 0.05; done" << true << int(SIGKILL);
}

void TestProgramRunner::endAsksThenKills()
{
    QFETCH(QString, script);
    QFETCH(bool, ignoresTerm);
    QFETCH(int, signal);
    constexpr int kGraceMs = 300;
    const pid_t pid =
        ProgramRunner::Start("/bin/bash", {"-c", "exec 2>/dev/null; " + script.toStdString()});
    QVERIFY(pid > 0);
    if (ignoresTerm)
        QTRY_VERIFY(IgnoresTerm(pid));
    QElapsedTimer took;
    took.start();
    QVERIFY(ProgramRunner::End(pid, kGraceMs));
    // Ended hard only once the grace is over.
    if (ignoresTerm)
        QVERIFY(took.elapsed() >= kGraceMs);
    QCOMPARE(EndingSignal(pid), signal);
}

// Started in the folder asked, outside our session and no child of ours;
// a program that cannot be started says so.
void TestProgramRunner::detachedProgramGoesItsOwnWay()
{
    QTemporaryDir folder;
    QVERIFY(ProgramRunner::StartDetached(
        std::string("/bin/sh"),
        // Field 6 of /proc/PID/stat: the session.
        {"-c", "set -- $(cat /proc/$$/stat); echo $PPID $6 $$ > said.tmp && mv said.tmp said"},
        folder.path().toStdString()));
    const QString said = folder.filePath(QStringLiteral("said"));
    QTRY_VERIFY(QFile::exists(said));
    QFile file(said);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    QCOMPARE(fields.size(), 3);
    QVERIFY(fields.at(0).toLongLong() != QCoreApplication::applicationPid());
    QVERIFY(fields.at(1).toLongLong() != getsid(0)); // not in our session
    QVERIFY(!ProgramRunner::StartDetached(std::string("/nonexistent/program"), {}));
    QVERIFY(!ProgramRunner::StartDetached(std::string("/bin/true"), {}, "/nonexistent/folder"));
}

// A program's children end with it, however it ends and whichever of its
// threads started them: killed (SIGKILL, nothing of it runs any more), or
// ending (EndEveryChild), after which it starts nothing more.
void TestProgramRunner::childrenEndWithTheirStarter_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<int>("children");
    QTest::newRow("started, the starter killed") << "start" << true << 1;
    QTest::newRow("started by a thread that has ended, the starter killed")
        << "worker-start" << true << 1;
    QTest::newRow("waited for on a thread, the starter killed") << "run" << true << 1;
    QTest::newRow("kept, busy, the starter killed") << "kept" << true << 1;
    QTest::newRow("confined with a child of its own, the starter killed")
        << "confined" << true << 2;
    QTest::newRow("started, the starter ending") << "start" << false << 1;
}

void TestProgramRunner::childrenEndWithTheirStarter()
{
    QFETCH(QString, mode);
    QFETCH(bool, killed);
    QFETCH(int, children);
    if (mode == "confined" && !ProgramRunner::CanConfine())
        QSKIP("no namespaces here");
    const MarkedProcesses tree;
    QProcess starter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(tree.Name()), QString::fromLatin1(tree.Value()));
    starter.setProcessEnvironment(environment);
    starter.start(QCoreApplication::applicationDirPath() + "/ChildStarter", {mode});
    QVERIFY(starter.waitForStarted(30000));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += starter.readAllStandardOutput()).contains("ready") ||
                                 starter.state() == QProcess::NotRunning,
                             30000);
    // Its children run, also one whose starting thread has ended.
    QTRY_COMPARE_WITH_TIMEOUT(tree.Find(starter.processId()).size(), children, 10000);
    QElapsedTimer took;
    took.start();
    if (killed)
        ::kill(pid_t(starter.processId()), SIGKILL);
    else
        starter.write("end\n");
    QVERIFY(starter.waitForFinished(30000));
    const QMap<qint64, MarkedProcesses::Process> left = tree.WaitForNone(10000);
    qInfo("children gone %lld ms after the end", took.elapsed());
    QVERIFY2(left.isEmpty(), qPrintable(MarkedProcesses::Describe(left)));
    if (!killed)
        QVERIFY((said + starter.readAllStandardOutput()).contains("refused"));
}

// A confined program's /tmp is a folder of ours: what it makes there is
// nobody else's to see, the shared /tmp is not its to see, and the paths
// in /tmp it is given still lead where they lead for us.
void TestProgramRunner::confinedProgramHasATmpOfItsOwn()
{
    if (!ProgramRunner::CanConfine())
        QSKIP("no namespaces here");
    QTemporaryDir shared(QStringLiteral("/tmp/shared-XXXXXX"));
    QTemporaryDir own;
    QVERIFY(shared.isValid() && own.isValid());
    QFile given(shared.filePath("given"));
    QVERIFY(given.open(QIODevice::WriteOnly) && given.write("given\n") > 0);
    given.close();
    QTemporaryDir unseen(QStringLiteral("/tmp/unseen-XXXXXX"));
    QVERIFY(unseen.isValid());
    ProgramOptions options;
    options.captureOutput = true;
    options.confinement.privateTmp = own.path().toStdString();
    const ProgramOutcome outcome =
        ProgramRunner::Run("/bin/sh",
                           {"-c", "cat \"$0\"; ls /tmp; echo $$; echo made > /tmp/made",
                            given.fileName().toStdString()},
                           60000, options);
    QCOMPARE(int(outcome.kind), int(ProgramOutcome::Exited));
    const QStringList lines =
        QString::fromStdString(outcome.output).split('\n', Qt::SkipEmptyParts);
    // The file given, its /tmp (the folder's entries: the way to the file
    // given, and those of our environment's paths into /tmp, as when this
    // test runs from a folder there), and its number: the first of its
    // namespace.
    QStringList seen{QFileInfo(shared.path()).fileName()};
    const QRegularExpression intoTmp(QStringLiteral("(?:^|=)/tmp/([^/]+)"));
    for (const QString& entry : QProcess::systemEnvironment())
    {
        const QRegularExpressionMatch match = intoTmp.match(entry);
        if (match.hasMatch() && QFileInfo::exists("/tmp/" + match.captured(1)) &&
            !seen.contains(match.captured(1)))
            seen << match.captured(1);
    }
    std::sort(seen.begin(), seen.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QCOMPARE(lines, QStringList{"given"} + seen + QStringList{"1"});
    QFile made(own.filePath("made"));
    QVERIFY(made.open(QIODevice::ReadOnly));
    QCOMPARE(made.readAll(), QByteArray("made\n"));
}

QTEST_GUILESS_MAIN(TestProgramRunner)
#include "TestProgramRunner.moc"
