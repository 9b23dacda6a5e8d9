// Starts children through ProgramRunner the way one of the programs does,
// then waits to be killed (or reads "end" to end them as a program's end
// does). For TestProgramRunner, which kills it and looks for its children.
//
//   ChildStarter MODE   where MODE is one of
//     start         a program from the main thread (ProgramRunner::Start)
//     worker-start  a program from a thread that has ended since
//     run           a program waited for (ProgramRunner::Run) on a thread
//     kept          a program spoken to over a socket (KeptProcess)
//     confined      a confined program that starts a program of its own
//
// Each child runs "sleep 300". Prints "ready" once they run; on "end" from
// its standard input ends them with EndEveryChild, tries one more start and
// prints "refused" when that start fails.
#include "KeptProcess.h"
#include "ProgramRunner.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace
{
const std::vector<std::string> kSleep = {"300"};
} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    KeptProcess kept;
    std::thread waiting;
    if (mode == "start")
        ProgramRunner::Start("/bin/sleep", kSleep);
    else if (mode == "worker-start")
        std::thread([] { ProgramRunner::Start("/bin/sleep", kSleep); }).join();
    else if (mode == "run")
        waiting = std::thread([] { ProgramRunner::Run("/bin/sleep", kSleep, 600000); });
    else if (mode == "kept")
        kept.Start("/bin/sleep", kSleep);
    else if (mode == "confined")
    {
        Confinement confinement;
        confinement.offline = true;
        ProgramRunner::Start("/bin/sh", {"-c", "sleep 300 & wait"}, -1, -1, {}, -1, confinement);
    }
    else
        return 2;
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && line != "end")
    {
    }
    ProgramRunner::EndEveryChild();
    if (ProgramRunner::Start("/bin/sleep", kSleep) <= 0)
        std::puts("refused");
    std::fflush(stdout);
    if (waiting.joinable())
        waiting.join();
    return 0;
}
