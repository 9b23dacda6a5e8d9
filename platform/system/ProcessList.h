#pragma once

#include <QString>
#include <sys/types.h>
#include <vector>

// Finding and stopping programs by their executable name. Only programs
// whose executable lies in the given folder and that run as the same user
// are ever found, so an upgrade can never stop a stranger's process or one
// of another installation; the calling process itself is never found.
class ProcessList
{
public:
    // Processes whose executable is folder + name (the name compared byte for
    // byte, so letter case counts). The folder may end with '/' or not.
    static std::vector<pid_t> FindByName(const QString& folder, const QString& name);

    // How long a process asked to end has before it is ended hard.
    static constexpr int kEndGraceMs = 1000;

    // Ends the process as ProgramRunner ends any program: asked, then ended
    // hard when it has not within kEndGraceMs. True when it is gone.
    static bool Terminate(pid_t pid);

    // Terminates every process FindByName finds; the result is that of the
    // last attempt, false when none was found.
    static bool TerminateByName(const QString& folder, const QString& name);

    static bool IsRunning(pid_t pid);
};
