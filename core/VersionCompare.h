#pragma once

#include <string>

// Compares two dotted version texts part by part: two parts made only of
// digits compare as numbers, any other pair as text, so "4.10" is newer than
// "4.9". A missing part counts as "0" ("4.1" equals "4.1.0.0").
// Returns a negative number when a is older, 0 when equal, positive when newer.
int CompareVersions(const std::string& a, const std::string& b);
