/*
 * Gives a file this build's version when it is one of a fixed list of suite programs that lie
 * directly in the program folder, matched by exact name.
 */
#include "SuitePrograms.h"

#include "CUpdateConfig.h"
#include "Constants.h"

#include <algorithm>
#include <vector>

std::string SuitePrograms::BuiltVersion(const StuUpgradeFile& file)
{
    // Every program and module the package installs into the program folder.
    static const std::vector<std::string> programs = {FILE_CLIENT_PROGRAM,
                                                      FILE_IMAGE_EDITOR,
                                                      FILE_UPGRADE_PROGRAM,
                                                      FILE_UPDATE_HELPER,
                                                      "Sigilo",
                                                      "Setvane",
                                                      "Rar",
                                                      "tessary-page-text-reader",
                                                      "tessary-demo-server",
                                                      "libtessaryring.so"};
    // A non-empty dir puts the file in a subfolder, so even "Rar" under "tools/" gets no version
    // there; names compare byte for byte, case included.
    if (!file.dir.empty() ||
        std::find(programs.begin(), programs.end(), file.name) == programs.end())
        return std::string();
    return VER_CLIENT;
}
