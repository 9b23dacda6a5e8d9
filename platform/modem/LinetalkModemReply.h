#pragma once

#include <string>

// Reading what a fax modem says on its serial port: lines ended by CR and/or
// LF, result codes, caller-id lines.
namespace LinetalkModemReply
{
// Takes the first whole, non-empty line off the front of pending (without
// its line ends). False, pending unchanged, when no whole line is there yet.
bool TakeLine(std::string* pending, std::string* line);

// A result code that ends a command: OK, CONNECT, ERROR, NO CARRIER, BUSY,
// NO DIALTONE, NO ANSWER, +FCERROR.
bool IsFinal(const std::string& line);

// Takes the data a modem sends after CONNECT off the front of pending onto
// data: DLE DLE stands for DLE, DLE ETX ends it (true; what follows stays
// in pending). dle carries a DLE that ended pending over to the next call.
bool TakeData(std::string* pending, bool* dle, std::string* data);

// The result code a modem sent in place of the rest of its data: the data
// received since CONNECT ends with a whole "NO CARRIER" or "ERROR" line (the
// far end's carrier went, the modem left data mode without DLE ETX), or,
// once the host has cut the receive short (cutShort), an "OK" line: many
// modems answer that character with OK alone. Empty when the data ends
// otherwise.
std::string ResultEndingData(const std::string& raw, bool cutShort);

// A caller-id line ("NMBR = 0755", "NMBR=0755", "DATE = 1214", ...) in the
// form "KEY = VALUE"; empty for other lines.
std::string CallerIdLine(const std::string& line);
} // namespace LinetalkModemReply
