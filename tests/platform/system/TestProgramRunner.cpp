// How a program of ours is ended: asked first, killed once the grace is over
// when it does not listen, and waited for in both cases.
#include "ProgramRunner.h"

#include <QElapsedTimer>
#include <QFile>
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

QTEST_GUILESS_MAIN(TestProgramRunner)
#include "TestProgramRunner.moc"
