#pragma once

#include <string>

// Walking GBK byte strings character by character. The second byte of a
// two-byte character can be any of 0x40..0xFE, '\\' (0x5C) and '|' (0x7C)
// among them, so a separator search must step over whole characters.

inline bool IsGbkLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// The bytes of the character at text[i]: 2 for a lead byte with its second
// byte present, else 1.
inline size_t GbkCharLength(const std::string& text, size_t i)
{
    return IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// A path written on Windows with '\\' between its folders, with '/' instead;
// a '\\' that is the second byte of a character stays.
inline std::string GbkPathWithSlashes(std::string path)
{
    for (size_t i = 0; i < path.size(); i += GbkCharLength(path, i))
    {
        if (path[i] == '\\')
            path[i] = '/';
    }
    return path;
}
