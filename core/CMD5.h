#pragma once

#include <string>

// MD5 (RFC 1321) of zero-terminated texts, as lower-case hexadecimal.
class CMD5
{
public:
    // The digest of the text's bytes up to its terminating zero: 32 lower-case
    // hexadecimal digits, two per digest byte in digest order. A null text
    // counts as the empty text.
    static std::string GetHexDigest(const char* text);
};

// The same digest in upper case, of the bytes before the first zero byte:
// the form the whole client uses (password digests, attachment set names).
std::string GetMD5Upper(const std::string& text);
