/*
 * Splits both version texts at dots and compares them part by part, padding the shorter list with
 * "0" parts so a trailing zero changes nothing. The first unequal pair decides. Two all-digit
 * parts compare as numbers of any length, without converting them to an integer type. Any other
 * pair compares as byte text, so "4.1a" and "4.10" compare as text.
 */
#include "VersionCompare.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<std::string> SplitAtDots(const std::string& version)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        const size_t dot = version.find('.', start);
        // When no dot is left, dot is npos, and substr with that length takes the rest of the
        // text; an empty text or two adjacent dots yield empty parts, e.g. "4..1" gives "4", "",
        // "1".
        parts.push_back(version.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

bool IsNumber(const std::string& part)
{
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Numbers of any length: without leading zeros the longer one is larger, and
// equal lengths compare digit by digit.
int CompareNumbers(const std::string& a, const std::string& b)
{
    // An all-zero part has no non-zero digit, so find_first_not_of returns npos; clamping it to
    // size gives a zero-length run, which makes "000" tie with "0".
    const size_t aStart = std::min(a.find_first_not_of('0'), a.size());
    const size_t bStart = std::min(b.find_first_not_of('0'), b.size());
    const size_t aLength = a.size() - aStart;
    const size_t bLength = b.size() - bStart;
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    return Sign(a.compare(aStart, aLength, b, bStart, bLength));
}

int CompareParts(const std::string& a, const std::string& b)
{
    if (IsNumber(a) && IsNumber(b))
        return CompareNumbers(a, b);
    return Sign(a.compare(b));
}
} // namespace

int CompareVersions(const std::string& a, const std::string& b)
{
    const std::vector<std::string> aParts = SplitAtDots(a);
    const std::vector<std::string> bParts = SplitAtDots(b);
    const size_t count = std::max(aParts.size(), bParts.size());
    static const std::string missing = "0";
    for (size_t i = 0; i < count; ++i)
    {
        const std::string& aPart = i < aParts.size() ? aParts[i] : missing;
        const std::string& bPart = i < bParts.size() ? bParts[i] : missing;
        const int result = CompareParts(aPart, bPart);
        if (result != 0)
            return result;
    }
    return 0;
}
