#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Makes the child processes of ProgramRunner, and only them. Each child:
// - leads a process group of its own, so that it is ended with the helpers
//   it starts;
// - dies with us, also when we are killed (SIGKILL at our end, by the
//   kernel: PR_SET_PDEATHSIG). That signal comes when the thread that made
//   the child ends, not the process, so every child is made by one thread
//   kept for the whole run: children started by a worker thread outlive
//   that thread;
// - where asked and the system lets a user make namespaces of their own, is
//   confined: a user namespace mapping only our own user, a PID namespace
//   of which it is the first process (everything it starts ends with it), a
//   mount namespace in which a folder of ours is its /tmp (pipes and
//   sockets it makes there are nobody else's to see or take), and, where
//   asked, a network namespace with no device up.
// Everything a child needs is made before it exists: between its start and
// the program's, a copy of a threaded process may only make system calls.
class ChildSpawner
{
public:
    // What a child's standard stream is, where it is not a descriptor of ours.
    static constexpr int kNull = -1; // /dev/null
    static constexpr int kOurs = -2; // shared with us

    struct Plan
    {
        std::string program;                  // the file to run
        std::vector<std::string> arguments;   // the whole argv, its first entry included
        std::vector<std::string> environment; // the whole environment, "NAME=value"
        int streams[3] = {kNull, kNull, kNull};
        bool confined = false;
        bool offline = false;   // with confined: no network
        std::string privateTmp; // with confined: this folder is its /tmp
    };

    // Starts the plan's program. 0 and its pid in *pid, or the system's error
    // code (ECANCELED once EndAll has run).
    static int Spawn(const Plan& plan, pid_t* pid);

    // waitpid for a child from Spawn: once it is reaped EndAll no longer
    // ends its group, at the same moment, so that a pid the system hands to
    // another process is never ended for it.
    static pid_t Reap(pid_t pid, int* status, int options);

    // Kills every child not yet reaped with its group, at once, and starts
    // no more: the program is ending. Safe from any thread.
    static void EndAll();

    // Whether children can be confined here (asked once: a confined
    // /bin/true is run).
    static bool CanConfine();
};
