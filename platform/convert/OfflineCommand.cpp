#include "OfflineCommand.h"

#include "ProgramRunner.h"

namespace
{
const char kUnshare[] = "/usr/bin/unshare";

// A user namespace that maps our own user (so that files keep their owners)
// and an empty network namespace: only a loopback device that is down.
std::vector<std::string> UnshareOptions()
{
    return {"--user", "--map-current-user", "--net", "--"};
}
} // namespace

bool OfflineCommand::Available()
{
    static const bool available = []
    {
        std::vector<std::string> args = UnshareOptions();
        args.push_back("/bin/true");
        return ProgramRunner::Run(kUnshare, args, 5000).Succeeded();
    }();
    return available;
}

void OfflineCommand::Wrap(std::string* program, std::vector<std::string>* args)
{
    if (!Available())
        return;
    std::vector<std::string> wrapped = UnshareOptions();
    wrapped.push_back(*program);
    wrapped.insert(wrapped.end(), args->begin(), args->end());
    *program = kUnshare;
    *args = std::move(wrapped);
}
