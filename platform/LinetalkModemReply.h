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

// A caller-id line ("NMBR = 0755", "NMBR=0755", "DATE = 1214", ...) in the
// form "KEY = VALUE"; empty for other lines.
std::string CallerIdLine(const std::string& line);
} // namespace LinetalkModemReply
