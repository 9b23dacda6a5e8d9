#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Splitting, replacing, time texts and printf-style formatting on byte
// strings. No state; any thread.

// Appends the non-empty pieces of text between delimiter characters to out
// (out is not cleared) and returns out's size. Leading, trailing and repeated
// delimiters add nothing: ";a;;b;" at ";" gives "a" and "b". With no
// delimiters the whole text is one piece.
int SplitString(const std::string& text, const std::string& delimiters,
                std::vector<std::string>& out);

// Replaces every occurrence of from by to. Inserted text is not searched
// again, so a replacement that contains from still ends. An empty from
// changes nothing.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// The time (seconds since 1970, UTC) as local time through strftime; empty
// for time 0 and for a text longer than 99 bytes.
std::string TimeToString(uint32_t time, const std::string& format);

// "month/day/year hour:minute:second" (any of "/- :" between the numbers) of
// local time as seconds since 1970; 0 for an empty text or fewer than six
// numbers.
int64_t StringToTime(const std::string& text);

// printf formatting; a result longer than 2047 bytes is cut there.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
