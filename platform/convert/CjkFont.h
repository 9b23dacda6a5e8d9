#pragma once

#include <string>

// The font that stands in for the Chinese, Japanese and Korean fonts a
// document names without carrying them (STSong-Light and its kind, which
// PDF writers rely on every reader to have). It must be TrueType, the only
// kind Ghostscript takes for this, and it must have digits and Latin letters
// besides the ideographs: the substituted strings mix them, and fax numbers
// are written in them.
class CjkFont
{
public:
    // Full path of the font file, found through fontconfig once per run;
    // empty when no such font is installed.
    static std::string SubstituteFile();
};
