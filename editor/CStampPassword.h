#pragma once

#include <string>

// Stamp passwords as "VistrelConfig.xml" keeps them: a salted SHA-256 digest
// behind a fixed prefix, so the file never holds the password itself. Lists
// written before digests were introduced hold the password in clear; those
// values are still accepted and are replaced by a digest when the list is
// next written.
class CStampPassword
{
public:
    static const char* const kPrefix;

    // The stored form of a typed password (GBK bytes); empty stays empty.
    static std::string Hash(const std::string& typed);
    // Whether the typed text opens a stamp whose stored pass is `stored`.
    static bool Matches(const std::string& stored, const std::string& typed);
    static bool IsHashed(const std::string& stored);
    // A stored pass as it should be written: clear values become digests.
    static std::string ForStorage(const std::string& stored);
};
