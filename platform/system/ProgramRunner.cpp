#include "ProgramRunner.h"

#include "ChildSpawner.h"
#include "Deadline.h"
#include "ProcessList.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using SteadyClock = std::chrono::steady_clock;

// Our environment with the options' entries put over it.
std::vector<std::string> Environment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    for (const std::string& entry : overrides)
    {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = entry.substr(0, equals + 1);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
                      entries.end());
        entries.push_back(entry);
    }
    return entries;
}

// For the detached programs' exec.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// The read end of the pipe that carries a program's standard output to us.
class OutputPipe
{
public:
    OutputPipe() = default;
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;
    ~OutputPipe()
    {
        CloseWriteEnd();
        if (m_read >= 0)
            close(m_read);
    }

    bool Open()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_read = fds[0];
        m_write = fds[1];
        fcntl(m_read, F_SETFL, fcntl(m_read, F_GETFL) | O_NONBLOCK);
        return true;
    }
    int ReadEnd() const { return m_read; }
    int WriteEnd() const { return m_write; }
    void CloseWriteEnd()
    {
        if (m_write >= 0)
            close(m_write);
        m_write = -1;
    }
    // Takes what is there without waiting. False once the program's side is
    // closed for good.
    bool Drain(std::string& output)
    {
        char buffer[4096];
        for (;;)
        {
            const ssize_t got = read(m_read, buffer, sizeof(buffer));
            if (got > 0)
                output.append(buffer, size_t(got));
            else if (got == 0)
                return false;
            else if (errno != EINTR)
                return errno == EAGAIN;
        }
    }

private:
    int m_read = -1;
    int m_write = -1;
};

// Where one of the program's standard streams goes: fd when it is given,
// else ours when shown, else /dev/null.
int Stream(int fd, bool shown)
{
    if (fd >= 0)
        return fd;
    return shown ? ChildSpawner::kOurs : ChildSpawner::kNull;
}

// Starts the program in a process group of its own. The system's error code
// when it cannot be started.
int Spawn(const std::string& program, const std::vector<std::string>& args,
          const ProgramOptions& options, int stdinFd, const OutputPipe& output, pid_t* pid,
          int stdoutFd = -1, int stderrFd = -1)
{
    ChildSpawner::Plan plan;
    plan.program = program;
    plan.arguments = {program};
    plan.arguments.insert(plan.arguments.end(), args.begin(), args.end());
    plan.environment = Environment(options.environment);
    const int captured = options.captureOutput ? output.WriteEnd() : -1;
    plan.streams[0] = Stream(stdinFd, false);
    plan.streams[1] = Stream(captured >= 0 ? captured : stdoutFd, options.showOutput);
    plan.streams[2] =
        Stream(options.captureErrors && captured >= 0 ? captured : stderrFd, options.showOutput);
    plan.confined = options.confinement.Wanted();
    plan.offline = options.confinement.offline;
    plan.privateTmp = options.confinement.privateTmp;
    return ChildSpawner::Spawn(plan, pid);
}

ProgramOutcome FromStatus(int status)
{
    ProgramOutcome outcome;
    if (WIFEXITED(status))
    {
        outcome.kind = ProgramOutcome::Exited;
        outcome.exitCode = WEXITSTATUS(status);
        // 127 is how a program tells it could not start what it was to run
        // (a shell's missing command).
        if (outcome.exitCode == 127)
            outcome.kind = ProgramOutcome::NotStarted;
    }
    else
    {
        outcome.kind = ProgramOutcome::Crashed;
    }
    return outcome;
}

// Waits for the child until the deadline, taking its output as it comes. A
// pidfd wakes us the moment the child ends; where the kernel has none, short
// sleeps do.
bool WaitUntil(pid_t pid, SteadyClock::time_point deadline, int* status, OutputPipe* output,
               std::string& text, const std::function<bool()>& stop)
{
    // How often a request to stop is looked at.
    constexpr long kStopCheckMs = 20;
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    bool outputOpen = output != nullptr;
    int sleepMs = 1;
    bool ended = false;
    for (;;)
    {
        const pid_t done = ChildSpawner::Reap(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
        {
            ended = true;
            break;
        }
        const long left = Deadline::MillisecondsUntil(deadline);
        if (left <= 0 || (stop && stop()))
            break;
        pollfd fds[2];
        nfds_t count = 0;
        if (pidfd >= 0)
            fds[count++] = pollfd{pidfd, POLLIN, 0};
        if (outputOpen)
            fds[count++] = pollfd{output->ReadEnd(), POLLIN, 0};
        long waitMs = pidfd >= 0 ? left : std::min<long>(sleepMs, left);
        if (stop)
            waitMs = std::min(waitMs, kStopCheckMs);
        if (count > 0)
            poll(fds, count, int(waitMs));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        if (pidfd < 0)
            sleepMs = std::min(sleepMs * 2, 50);
        if (outputOpen)
            outputOpen = output->Drain(text);
    }
    if (pidfd >= 0)
        close(pidfd);
    return ended;
}

// Whether the program has ended within waitMs.
bool WaitForEnd(pid_t pid, int waitMs)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(waitMs);
    while (ProcessList::IsRunning(pid))
    {
        if (SteadyClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for a started program until the deadline, then ends what is left of
// its group.
ProgramOutcome Await(pid_t pid, SteadyClock::time_point deadline, OutputPipe* output,
                     const std::function<bool()>& stop = nullptr)
{
    std::string text;
    int status = 0;
    const bool ended = WaitUntil(pid, deadline, &status, output, text, stop);
    // Helpers the program left behind in its group do not outlive it.
    kill(-pid, SIGKILL);
    ProgramOutcome outcome;
    if (ended)
    {
        outcome = FromStatus(status);
    }
    else
    {
        ChildSpawner::Reap(pid, &status, 0);
        outcome.kind = ProgramOutcome::TimedOut;
    }
    if (output)
        output->Drain(text);
    outcome.output = std::move(text);
    return outcome;
}
} // namespace

ProgramOutcome ProgramRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                  int timeoutMs)
{
    return Run(program, args, timeoutMs, ProgramOptions());
}

ProgramOutcome ProgramRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                  int timeoutMs, const ProgramOptions& options)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    OutputPipe output;
    if (options.captureOutput && !output.Open())
    {
        ProgramOutcome outcome;
        outcome.startError = errno;
        return outcome;
    }
    pid_t pid = -1;
    const int error = Spawn(program, args, options, -1, output, &pid);
    output.CloseWriteEnd();
    if (error != 0)
    {
        ProgramOutcome outcome;
        outcome.startError = error;
        return outcome;
    }
    return Await(pid, deadline, options.captureOutput ? &output : nullptr, options.stop);
}

pid_t ProgramRunner::Start(const std::string& program, const std::vector<std::string>& args,
                           int stdinFd, int stdoutFd, const std::vector<std::string>& environment,
                           int stderrFd, const Confinement& confinement)
{
    ProgramOptions options;
    options.environment = environment;
    options.confinement = confinement;
    pid_t pid = -1;
    return Spawn(program, args, options, stdinFd, OutputPipe(), &pid, stdoutFd, stderrFd) == 0 ? pid
                                                                                               : -1;
}

bool ProgramRunner::IsRunning(pid_t pid, ProgramOutcome* ended)
{
    int status = 0;
    const pid_t done = ChildSpawner::Reap(pid, &status, WNOHANG);
    if (done == 0)
        return true;
    if (ended)
        *ended = done == pid ? FromStatus(status) : ProgramOutcome();
    return false;
}

ProgramOutcome ProgramRunner::Finish(pid_t pid, int waitMs)
{
    return Await(pid, SteadyClock::now() + std::chrono::milliseconds(waitMs), nullptr);
}

// Two forks: the program's parent ends at once, so the program is no child
// of ours. Between fork and exec only what is safe in a copy of a threaded
// process is done; everything else is made before.
bool ProgramRunner::StartDetached(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& workingDir, Streams streams)
{
    const std::string path = FindProgram(program);
    if (path.empty())
        return false;
    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argvTexts);
    std::vector<std::string> envTexts = Environment({});
    std::vector<char*> envp = Pointers(envTexts);
    // Carries the system's error code when the program cannot be started;
    // closed unread by a successful exec.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const int nothing = streams == Streams::Discarded ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    const pid_t middle = fork();
    if (middle == 0)
    {
        setsid();
        const pid_t program = fork();
        if (program == 0)
        {
            if (nothing >= 0)
                for (int stream = 0; stream <= 2; ++stream)
                    dup2(nothing, stream);
            if (workingDir.empty() || chdir(workingDir.c_str()) == 0)
                execve(path.c_str(), argv.data(), envp.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        if (program < 0)
        {
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
        }
        _exit(0);
    }
    close(report[1]);
    if (nothing >= 0)
        close(nothing);
    if (middle > 0)
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    int error = 0;
    ssize_t got = 0;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    return middle > 0 && got == 0;
}

bool ProgramRunner::StartDetached(const QString& program, const QStringList& args,
                                  const QString& workingDir, Streams streams)
{
    std::vector<std::string> texts;
    for (const QString& arg : args)
        texts.push_back(QFile::encodeName(arg).toStdString());
    return StartDetached(QFile::encodeName(program).toStdString(), texts,
                         QFile::encodeName(workingDir).toStdString(), streams);
}

bool ProgramRunner::End(pid_t pid, int graceMs)
{
    // A killed program is gone at once unless the system is stuck.
    constexpr int kKilledWaitMs = 1000;
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
        return false;
    if (WaitForEnd(pid, graceMs))
        return true;
    ::kill(pid, SIGKILL);
    return WaitForEnd(pid, kKilledWaitMs);
}

std::string ProgramRunner::FindProgram(const std::string& program)
{
    if (program.empty())
        return std::string();
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

void ProgramRunner::EndEveryChild()
{
    ChildSpawner::EndAll();
}

bool ProgramRunner::CanConfine()
{
    return ChildSpawner::CanConfine();
}
