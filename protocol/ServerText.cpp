/*
 * Replaces every byte below 0x20, and 0x7F, with a space.
 */
#include "ServerText.h"

std::string CleanServerText(std::string text)
{
    for (char& c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    return text;
}
