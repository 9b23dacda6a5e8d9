#pragma once

#include "stuSTAMP.h"

#include <string>
#include <vector>

// The stamp list "VistrelConfig.xml" in the program folder: root / STAMP /
// one "stamp" element per stamp with the attributes name, path and pass.
class CStampListFile
{
public:
    // The list file's path in the program folder.
    static std::string FilePath();
    // The stamps in file order; empty when the file is missing, unreadable or
    // lacks "root" or "STAMP". A missing attribute reads as empty.
    static std::vector<stuSTAMP> Read(const std::string& file);
    // Writes the whole list (passwords as digests), replacing the file only once the new one is
    // whole.
    static bool Write(const std::string& file, const std::vector<stuSTAMP>& stamps);
};
