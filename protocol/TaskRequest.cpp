#include "TaskRequest.h"

std::string CutGbkText(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // Walk whole characters: a byte from 0x81 up leads a two-byte character.
    size_t end = 0;
    while (end < maxBytes)
    {
        const size_t width = static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return text.substr(0, end);
}
