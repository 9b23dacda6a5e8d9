#pragma once

#include <string>

// One stored stamp: the name shown in the lists, the full path of its picture
// and its password (stored hashed, see CStampPassword; empty: none). The texts
// are GBK byte strings, as the stamp list file kit hands them over.
struct stuSTAMP
{
    std::string name;
    std::string path;
    std::string pass;
};
