/*
 * Splits the bytes a modem sends into lines and data. TakeLine and TakeData consume from a pending
 * buffer and leave anything incomplete for the next read. IsFinal recognises result codes that end
 * a command, and ResultEndingData finds such a code at the end of received data. CallerIdLine
 * recognises caller-id lines.
 */
#include "LinetalkModemReply.h"

#include <array>

namespace LinetalkModemReply
{
namespace
{
std::string Trimmed(const std::string& text)
{
    // Only spaces are trimmed, not tabs.
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}
} // namespace

bool TakeLine(std::string* pending, std::string* line)
{
    for (;;)
    {
        // CR and LF each end a line, and empty lines are skipped. "OK\r\nRI" yields "OK" and
        // leaves "\nRI"; the next call drops the LF and keeps "RI", returning false.
        const size_t end = pending->find_first_of("\r\n");
        if (end == std::string::npos)
            return false;
        *line = pending->substr(0, end);
        pending->erase(0, end + 1);
        if (!line->empty())
            return true;
    }
}

bool IsFinal(const std::string& line)
{
    static const std::array<const char*, 8> kFinal = {
        "OK", "CONNECT", "ERROR", "NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER", "+FCERROR"};
    for (const char* code : kFinal)
        if (line == code)
            return true;
    return false;
}

bool TakeData(std::string* pending, bool* dle, std::string* data)
{
    constexpr char kDle = 0x10;
    constexpr char kEtx = 0x03;
    bool ended = false;
    // DLE DLE gives one DLE, DLE ETX ends the data, and DLE before any other byte drops both. *dle
    // carries an escape split across reads. Consumption stops right after DLE ETX, so a, b, DLE,
    // DLE, c, DLE, ETX, O, K gives data a b DLE c and leaves OK.
    size_t used = 0;
    for (; used < pending->size() && !ended; ++used)
    {
        const char byte = (*pending)[used];
        if (*dle)
        {
            *dle = false;
            if (byte == kEtx)
                ended = true;
            else if (byte == kDle)
                *data += kDle;
        }
        else if (byte == kDle)
            *dle = true;
        else
            *data += byte;
    }
    pending->erase(0, used);
    return ended;
}

std::string ResultEndingData(const std::string& raw, bool cutShort)
{
    // OK counts only when cutShort; NO CARRIER is checked before ERROR.
    for (const std::string code : {"NO CARRIER", "ERROR", "OK"})
    {
        if (code == "OK" && !cutShort)
            continue;
        const std::string line = code + "\r\n";
        if (raw.size() < line.size() ||
            raw.compare(raw.size() - line.size(), line.size(), line) != 0)
            continue;
        // A line of its own: at the start of the data or after a line end.
        const size_t before = raw.size() - line.size();
        // The code must be all of raw or follow a line end, so "xNO CARRIER\r\n" gives no code.
        if (before == 0 || raw[before - 1] == '\n' || raw[before - 1] == '\r')
            return code;
    }
    return std::string();
}

std::string CallerIdLine(const std::string& line)
{
    static const std::array<const char*, 5> kKeys = {"NMBR", "NAME", "DATE", "TIME", "MESG"};
    // Splits at the first '=': " NMBR=123 " gives "NMBR = 123", and a known key with an empty
    // value gives an empty string.
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return std::string();
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    for (const char* known : kKeys)
        if (key == known && !value.empty())
            return key + " = " + value;
    return std::string();
}
} // namespace LinetalkModemReply
