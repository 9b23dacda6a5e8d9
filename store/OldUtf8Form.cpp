/*
 * Rewrites overlong three-byte UTF-8 sequences (lead E0, second byte 80..9F) into their shortest
 * form, leaving every other byte as it is.
 */
#include "OldUtf8Form.h"

namespace
{
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of an overlong three-byte sequence at p, or 0 when there
// is none there.
unsigned OverlongAt(const std::string& text, size_t p)
{
    if (p + 2 >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[p]);
    const auto second = static_cast<unsigned char>(text[p + 1]);
    const auto third = static_cast<unsigned char>(text[p + 2]);
    // A second byte above 0x9F makes a genuine three-byte character, so only sequences encoding
    // below U+0800 pass; E0 82 B7 gives (0x02<<6)|0x37 = 0xB7.
    if (lead != 0xE0 || second > 0x9F || !IsContinuation(second) || !IsContinuation(third))
        return 0;
    return (unsigned(second & 0x3F) << 6) | (third & 0x3F);
}
} // namespace

bool StandardUtf8(const std::string& text, std::string* out)
{
    std::string result;
    bool changed = false;
    for (size_t p = 0; p < text.size();)
    {
        // Zero means either no overlong sequence or an encoded zero (E0 80 80); both are copied
        // one byte at a time.
        const unsigned unit = OverlongAt(text, p);
        if (unit == 0)
        {
            result += text[p++];
            continue;
        }
        if (unit < 0x80)
        {
            result += char(unit);
        }
        else
        {
            // 0xB7 becomes C2 B7.
            result += char(0xC0 | (unit >> 6));
            result += char(0x80 | (unit & 0x3F));
        }
        p += 3;
        changed = true;
    }
    // Out is left untouched when nothing changed.
    if (changed)
        *out = std::move(result);
    return changed;
}
