#pragma once

#include <string>
#include <vector>

// Runs a converting tool cut off from the network where the system lets a
// user make a network namespace of their own (unshare, from util-linux): a
// document that names a remote picture, style sheet or link then makes no
// connection at all. Where it cannot, the tool runs as it is, and only its
// own settings keep it offline (OfficeProfile).
class OfflineCommand
{
public:
    // Rewrites program and args into the command that runs them offline.
    static void Wrap(std::string* program, std::vector<std::string>* args);

    // Whether tools run offline here (asked once per run).
    static bool Available();
};
