/*
 * Maps a modem's reply to a dial onto a LinetalkDialResult, tells whether a line is such a reply,
 * builds the ATD command from a number and gives each result a readable name. ResultOf and
 * IsDialResult search the same kResults table, so a reply added there is both recognized and
 * mapped.
 */
#include "LinetalkDialResult.h"

#include <array>
#include <cctype>
#include <utility>

namespace LinetalkDial
{
namespace
{
// Matching is exact and case-sensitive; both spellings of no dial tone map to NoDialTone, and
// ERROR counts as the modem refusing the dial.
const std::array<std::pair<const char*, LinetalkDialResult>, 7> kResults = {{
    {"CONNECT", LinetalkDialResult::Connected},
    {"BUSY", LinetalkDialResult::Busy},
    {"NO ANSWER", LinetalkDialResult::NoAnswer},
    {"NO CARRIER", LinetalkDialResult::NoCarrier},
    {"NO DIALTONE", LinetalkDialResult::NoDialTone},
    {"NO DIAL TONE", LinetalkDialResult::NoDialTone},
    {"ERROR", LinetalkDialResult::Refused},
}};

// Keeps digits, '*', '#', ',', W, P, T and A to D in either case; spaces, dashes, parentheses and
// '+' are dropped.
bool IsDialCharacter(char c)
{
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    return std::isdigit(static_cast<unsigned char>(c)) || upper == '*' || upper == '#' ||
           upper == ',' || upper == 'W' || upper == 'P' || upper == 'T' ||
           (upper >= 'A' && upper <= 'D');
}
} // namespace

LinetalkDialResult ResultOf(const std::string& line)
{
    for (const auto& [text, result] : kResults)
        if (line == text)
            return result;
    // Any line not in the table, the empty one included, reads as Timeout.
    return LinetalkDialResult::Timeout;
}

bool IsDialResult(const std::string& line)
{
    for (const auto& entry : kResults)
        if (line == entry.first)
            return true;
    return false;
}

// Example: "(012) 34-5w6" gives "ATD012345W6".
std::string Command(const std::string& number)
{
    std::string command = "ATD";
    for (const char c : number)
        if (IsDialCharacter(c))
            command += char(std::toupper(static_cast<unsigned char>(c)));
    return command;
}

const char* Name(LinetalkDialResult result)
{
    switch (result)
    {
    case LinetalkDialResult::Connected:
        return "connected";
    case LinetalkDialResult::Busy:
        return "busy";
    case LinetalkDialResult::NoAnswer:
        return "no answer";
    case LinetalkDialResult::NoCarrier:
        return "no carrier";
    case LinetalkDialResult::NoDialTone:
        return "no dial tone";
    case LinetalkDialResult::Refused:
        return "refused by the modem";
    case LinetalkDialResult::Timeout:
        return "no result in time";
    case LinetalkDialResult::PortLost:
        return "the modem went away";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}
} // namespace LinetalkDial
