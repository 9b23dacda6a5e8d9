#pragma once

#include <string>

struct StuUpgradeFile;

// The fax client's program name in the program folder.
inline const std::string FILE_CLIENT_PROGRAM = "Tessary";

// The suite's own programs, which ship together at one version and lie in
// the program folder itself (packaging/CMakeLists.txt installs the same
// list). Their version is known without "ModuleVer.cfg": it is this build's.
class SuitePrograms
{
public:
    // The version the file carries as built, when "ModuleVer.cfg" records
    // none for it: VER_CLIENT for one of the suite's programs in the program
    // folder itself; empty for any other file (a skin, data), whose version
    // only the list can tell.
    static std::string BuiltVersion(const StuUpgradeFile& file);
};
