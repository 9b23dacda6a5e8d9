#pragma once

#include <string>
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

    bool Succeeded() const { return kind == Exited && exitCode == 0; }
};

// Runs outside programs (Ghostscript, LibreOffice) with an argument list and
// a time limit. Each program gets a process group of its own, so that a time
// out also ends the helpers it started (LibreOffice forks its real worker).
// Standard input and output go to /dev/null: the tools talk a lot and nobody
// reads it.
class ProgramRunner
{
public:
    static ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args,
                              int timeoutMs);

    // The full path of a program: as given when it contains '/', else looked
    // up along PATH. Empty when there is no such executable file.
    static std::string FindProgram(const std::string& program);
};
