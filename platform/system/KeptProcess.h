#pragma once

#include "ProgramRunner.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// One helper program kept running beside us and asked for work over a
// socket that is its standard input and output (a kept Ghostscript, the
// LibreOffice bridge, the page reader, the demo server): started in a process group of its own,
// sent requests without risk of SIGPIPE, its answers awaited with a time limit, and ended. Only its
// starter holds the other end of the socket, so the program sees end-of-file when we close it or
// die.
class KeptProcess
{
public:
    using Clock = std::chrono::steady_clock;

    // How a wait for an answer ended.
    enum class Wait
    {
        Answered, // the answer is complete
        TimedOut, // the deadline passed, or the caller asked to stop
        Ended,    // the program closed its end: it has ended or is ending
    };

    KeptProcess() = default;
    ~KeptProcess(); // ends the program, waiting up to the end wait
    KeptProcess(const KeptProcess&) = delete;
    KeptProcess& operator=(const KeptProcess&) = delete;

    // What becomes of the program's standard error.
    enum class Errors
    {
        Discarded,
        WithOutput, // on the socket, mixed with its output
    };

    // Starts program; environment entries ("NAME=value") are set on top of
    // ours. False when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}, Errors errors = Errors::Discarded,
               const Confinement& confinement = {});

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Our end of the socket, for a caller that waits for the program's output
    // in an event loop; -1 once closed.
    int Channel() const { return m_channel; }

    // Sends all of bytes; false when the program no longer reads.
    bool Send(const std::string& bytes);

    // Reads what the program writes into *received until complete says the
    // answer is there, the deadline passes or stop (when given, asked every
    // few milliseconds) says to stop. Beyond keepBytes (0: no limit) only
    // the last keepBytes received are kept.
    Wait Await(std::string* received, const std::function<bool(const std::string&)>& complete,
               Clock::time_point deadline, const std::function<bool()>& stop = nullptr,
               size_t keepBytes = 0);

    // True while the program runs; once it has ended *ended says how.
    bool IsRunning(ProgramOutcome* ended = nullptr);

    // Closes our end, which asks the program to end, and waits up to waitMs
    // for it; then it and its group are killed. How it ended.
    ProgramOutcome Finish(int waitMs);

    // Kills the program and everything in its group at once; Finish still
    // reaps it.
    void Kill();

    // For a program seen ended (IsRunning false): closes our end and kills
    // the helpers it may have left in its group.
    void Forget();

private:
    void CloseChannel();

    pid_t m_pid = -1;
    int m_channel = -1;
    // How long the destructor waits for the program to end by itself.
    static constexpr int kEndWaitMs = 2000;
};
