/*
 * Byte-string helpers over the C library: SplitString feeds StringToTime's parsing, and the
 * formatters write into fixed buffers whose sizes set the length limits.
 */
#include "StrUtil.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr size_t kFormatBufferSize = 2048;
constexpr size_t kTimeBufferSize = 100;
} // namespace

int SplitString(const std::string& text, const std::string& delimiters,
                std::vector<std::string>& out)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        i = text.find_first_not_of(delimiters, i);
        if (i == std::string::npos)
            break;
        size_t end = text.find_first_of(delimiters, i);
        if (end == std::string::npos)
            end = n;
        out.push_back(text.substr(i, end - i));
        i = end;
    }
    // The count includes entries out held before the call.
    return int(out.size());
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    // Searching resumes after the inserted text: "aa" with "a" replaced by "aa" gives "aaaa" and
    // ends.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}

std::string TimeToString(uint32_t time, const std::string& format)
{
    if (time == 0)
        return std::string();
    const time_t seconds = time_t(time);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr)
        return std::string();
    char buffer[kTimeBufferSize];
    const size_t length = strftime(buffer, sizeof buffer, format.c_str(), &local);
    // strftime gives 0 when the result does not fit, and for an empty format, so both give empty.
    return std::string(buffer, length);
}

int64_t StringToTime(const std::string& text)
{
    std::vector<std::string> pieces;
    if (SplitString(text, "/- :", pieces) < 6)
        return 0;
    // Pieces past the sixth are ignored and a non-number reads as 0; mktime normalizes
    // out-of-range fields, so a month of 13 rolls into the next year, and gives -1 when it cannot
    // convert.
    struct tm local = {};
    local.tm_mon = std::atoi(pieces[0].c_str()) - 1;
    local.tm_mday = std::atoi(pieces[1].c_str());
    local.tm_year = std::atoi(pieces[2].c_str()) - 1900;
    local.tm_hour = std::atoi(pieces[3].c_str());
    local.tm_min = std::atoi(pieces[4].c_str());
    local.tm_sec = std::atoi(pieces[5].c_str());
    // -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    return int64_t(mktime(&local));
}

std::string FormatString(const char* format, ...)
{
    if (format == nullptr)
        return std::string();
    char buffer[kFormatBufferSize] = {};
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0)
        return std::string();
    // vsnprintf returns the full length, so a 3000-byte result is cut to 2047.
    return std::string(buffer, std::min(size_t(length), sizeof buffer - 1));
}
