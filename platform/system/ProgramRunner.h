#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// How a program started by ProgramRunner ended.
struct ProgramOutcome
{
    enum Kind
    {
        Exited,     // ran to its end; exitCode holds its exit status
        Crashed,    // ended by a signal
        TimedOut,   // still running at the time limit: it and its children were killed
        NotStarted, // the program could not be started
    };
    Kind kind = NotStarted;
    int exitCode = -1;
    int startError = 0; // the system's error code when the program could not be started
    std::string output; // its standard output, when asked for

    bool Succeeded() const { return kind == Exited && exitCode == 0; }
};

// Namespaces a program runs in (ProgramRunner::CanConfine tells whether the
// system lets a user make them; a start that asks for them where it does not
// fails). A confined program is also the first process of a PID namespace of
// its own: whatever it starts ends with it.
struct Confinement
{
    // No network: only a loopback device that is down.
    bool offline = false;
    // A folder of the user's own that is the program's /tmp: the pipes and
    // sockets it makes there are nobody else's to see or take.
    std::string privateTmp;

    bool Wanted() const { return offline || !privateTmp.empty(); }
};

// What a run may ask beyond the program and its arguments.
struct ProgramOptions
{
    // "NAME=value" entries set on top of our own environment.
    std::vector<std::string> environment;
    // Keep the program's standard output in ProgramOutcome::output.
    bool captureOutput = false;
    // With captureOutput: its standard error goes with its output.
    bool captureErrors = false;
    // Let the program write to our standard output and error instead of
    // /dev/null (captured output still goes to the outcome).
    bool showOutput = false;
    // Asked every few milliseconds while the program runs (from the waiting
    // thread); true ends the program early, as at its time limit (the
    // outcome is TimedOut): the other conversions of a fax stop when one of
    // them has failed.
    std::function<bool()> stop;
    Confinement confinement;
};

// Runs outside programs (Ghostscript, LibreOffice, the archiver, the print
// system's tools) with an argument list and a time limit: the one way this
// suite starts a program. Each program gets a process group of its own, so
// that a time out also ends the helpers it started (LibreOffice forks its
// real worker), and dies with us, also when we are killed (ChildSpawner).
// Standard input is /dev/null; output goes to /dev/null unless the options
// ask otherwise: the tools talk a lot and nobody reads it.
class ProgramRunner
{
public:
    static ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args,
                              int timeoutMs);
    static ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args,
                              int timeoutMs, const ProgramOptions& options);

    // Starts a program that keeps running beside us, in a process group of
    // its own as Run does; its standard input is stdinFd, its standard
    // output stdoutFd and its standard error stderrFd where they are not -1
    // (else nothing, and discarded); environment entries ("NAME=value") are
    // set on top of ours. Its pid, or -1 when it could not be started. Every
    // started program must be ended with Finish or be seen ended by
    // IsRunning.
    static pid_t Start(const std::string& program, const std::vector<std::string>& args,
                       int stdinFd = -1, int stdoutFd = -1,
                       const std::vector<std::string>& environment = {}, int stderrFd = -1,
                       const Confinement& confinement = {});

    // True while a program from Start runs. Once it has ended it is reaped,
    // and *ended (when given) says how.
    static bool IsRunning(pid_t pid, ProgramOutcome* ended = nullptr);

    // Waits up to waitMs for a program from Start to end; then it and what is
    // left of its group are killed. How it ended: TimedOut when it was killed.
    static ProgramOutcome Finish(pid_t pid, int waitMs);

    // Where a detached program's standard input, output and error go.
    enum class Streams
    {
        Ours,      // shared with us
        Discarded, // /dev/null: a script reading our output does not wait for it
    };
    // Starts a program that goes its own way (the update helper, the client
    // after an upgrade, a tool the user works in): in a session of its own,
    // not our child, never waited for. workingDir empty: ours. A program
    // without '/' is looked up along PATH. False when it could not be
    // started.
    static bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingDir = std::string(),
                              Streams streams = Streams::Ours);
    // The same for the windows' texts (file names in the system's encoding).
    static bool StartDetached(const QString& program, const QStringList& args,
                              const QString& workingDir = QString(),
                              Streams streams = Streams::Ours);

    // How any program of ours is ended (one of ours or one ProcessList
    // found): asked to end (SIGTERM), then killed when it is still there
    // after graceMs, and waited for up to a second more. True once it is
    // gone; a child of ours is left for its starter to reap.
    static bool End(pid_t pid, int graceMs);

    // The full path of a program: as given when it contains '/', else looked
    // up along PATH. Empty when there is no such executable file.
    static std::string FindProgram(const std::string& program);

    // The program is ending: every program started here that runs still is
    // killed at once with its group, and none is started from now on.
    // Detached programs go on. Safe from any thread.
    static void EndEveryChild();

    // Whether programs can be confined here (Confinement): whether the system
    // lets a user make namespaces of their own. Asked once.
    static bool CanConfine();
};
