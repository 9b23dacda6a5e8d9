#pragma once

// The real fax client Tessary as a child process, for end-to-end tests and
// benchmarks: a program folder of its own (a copy of the program's test
// variant from FAX_BIN_DIR, named Tessary there; "ip.txt" naming the
// server), windows drawn off screen, message boxes written to a file, and
// its test driver connected to a local socket of this process, through
// which Command() acts on its windows.
// Waiting keeps this process's events running, so a fake server in it
// answers meanwhile.

#include <QElapsedTimer>
#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class QLocalSocket;

class TessaryProcess
{
public:
    TessaryProcess();
    ~TessaryProcess();

    // Tessary-testing, the client with its test driver and file message
    // recorder compiled in, in FAX_BIN_DIR (or the build's bin folder).
    static QString TestVariant();
    // Whether a program file holds the names of the variables that start
    // the test driver and the file message recorder.
    static bool HasTestHooks(const QString& program);

    QString Folder() const { return m_folder.path() + QLatin1Char('/'); }
    // The first line of "ip.txt".
    void PointAt(quint16 port);

    // Runs this program (a test variant beside an installed one) instead of
    // the copy in Folder(), with these variables added to its environment
    // (HOME, XDG folders).
    void UseProgram(const QString& program, const QProcessEnvironment& extra = {});

    // Starts the program and waits for its driver; false when either fails.
    bool Start(const QStringList& arguments = {});
    // Types the account and password into the login dialog of the started
    // program and presses its button; false when the dialog is not there.
    bool LogIn(const QString& account, const QString& password);
    // Presses the login dialog's button once it shows the saved account
    // (its password saved with it) and waits for the main window; false
    // when the dialog shows another account or no main window comes.
    bool LogInSaved(const QString& account);
    // Time from the start to now, in milliseconds.
    qint64 SinceStart() const { return m_started.elapsed(); }

    // Sends one command (fields joined by tabs) and waits for its answer;
    // "error ..." when the program gives none within timeoutMs.
    QString Command(const QStringList& fields, int timeoutMs = 120000);
    // The answer after "ok ", or a failed QVERIFY-friendly empty string.
    bool Ok(const QStringList& fields, QString* answer = nullptr, int timeoutMs = 120000);

    // Peak resident memory of the running program (VmHWM), in KiB; 0 when
    // unknown.
    qint64 PeakRssKiB() const;
    qint64 Pid() const { return m_process.processId(); }

    // The pid of the program's living child whose command (as the kernel
    // names it, 15 bytes at most) starts name; 0 when there is none.
    qint64 ChildPid(const QString& name) const;
    // Whether the process has ended (or waits, a zombie, to be reaped),
    // waiting for it up to timeoutMs.
    static bool WaitForProcessEnd(qint64 pid, int timeoutMs);

    // SIGKILL, and waits for the end.
    void Kill();
    // Waits for the program to end by itself; false after timeoutMs.
    bool WaitForEnd(int timeoutMs);
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    // The code the program ended with; -1 while it runs or when it crashed.
    int ExitCode() const
    {
        return IsRunning() || m_process.exitStatus() != QProcess::NormalExit ? -1
                                                                             : m_process.exitCode();
    }
    // The message boxes the program showed, one text a line.
    QString Messages() const;
    QString Output() const;

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_sockets;
    QLocalServer m_server;
    QPointer<QLocalSocket> m_driver;
    QByteArray m_buffer;
    QProcess m_process;
    QString m_program;
    QProcessEnvironment m_extraEnvironment;
    QElapsedTimer m_started;
};
