/*
 * Starts a program with posix_spawn in a process group of its own, waits for it until a deadline,
 * and turns its wait status into a ProgramOutcome. On a time out the whole group is killed and the
 * child is reaped. FindProgram resolves a bare name along PATH, so Run can be given a full path.
 */
#include "ProgramRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using SteadyClock = std::chrono::steady_clock;

pid_t Spawn(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers borrow the strings' buffers, which stay alive until posix_spawn returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its own pid. That is what lets
    // kill(-pid) reach the child and everything it forks.
    posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

ProgramOutcome FromStatus(int status)
{
    ProgramOutcome outcome;
    if (WIFEXITED(status))
    {
        outcome.kind = ProgramOutcome::Exited;
        outcome.exitCode = WEXITSTATUS(status);
        // posix_spawn reports an exec failure as exit status 127 of the child.
        if (outcome.exitCode == 127)
            outcome.kind = ProgramOutcome::NotStarted;
    }
    else
    {
        // Anything other than a normal exit, such as ending by a signal, counts as a crash.
        outcome.kind = ProgramOutcome::Crashed;
    }
    return outcome;
}

// Waits for the child until the deadline. A pidfd wakes us the moment the
// child ends; where the kernel has none, short sleeps do.
bool WaitUntil(pid_t pid, SteadyClock::time_point deadline, int* status)
{
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    int sleepMs = 1;
    for (;;)
    {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                .count();
        if (left <= 0)
        {
            if (pidfd >= 0)
                close(pidfd);
            return false;
        }
        if (pidfd >= 0)
        {
            pollfd fd{pidfd, POLLIN, 0};
            poll(&fd, 1, int(left));
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(sleepMs, left)));
            // Without a pidfd the sleeps double from 1 ms up to 50 ms: 1, 2, 4, 8, 16, 32, then 50
            // each time.
            sleepMs = std::min(sleepMs * 2, 50);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return true;
}
} // namespace

ProgramOutcome ProgramRunner::Run(const std::string& program, const std::vector<std::string>& args,
                                  int timeoutMs)
{
    // The deadline is taken before spawning, so start-up time counts against timeoutMs.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    const pid_t pid = Spawn(program, args);
    if (pid < 0)
        return ProgramOutcome();

    int status = 0;
    if (WaitUntil(pid, deadline, &status))
    {
        ProgramOutcome outcome = FromStatus(status);
        // Helpers the program left behind in its group do not outlive it.
        kill(-pid, SIGKILL);
        return outcome;
    }
    kill(-pid, SIGKILL);
    // Reaping after the kill leaves no zombie; an interrupted wait is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    ProgramOutcome outcome;
    outcome.kind = ProgramOutcome::TimedOut;
    return outcome;
}

std::string ProgramRunner::FindProgram(const std::string& program)
{
    if (program.empty())
        return std::string();
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    // When PATH is unset, the search falls back to the usual system directories.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry means the current directory. Both "/bin::/usr/bin" and a trailing
        // ':' yield ".", and the loop's <= lets that last empty entry be tried.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}
