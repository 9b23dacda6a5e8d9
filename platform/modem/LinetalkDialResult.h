#pragma once

#include <string>

// How a dialled call ended before any fax was exchanged, from the result
// code the modem gave to ATD, or from what our host saw instead.
enum class LinetalkDialResult
{
    Connected,  // CONNECT: the far end answered with fax tones
    Busy,       // BUSY
    NoAnswer,   // NO ANSWER: it rang out
    NoCarrier,  // NO CARRIER: answered, but no fax machine spoke
    NoDialTone, // NO DIALTONE / NO DIAL TONE: our line is dead or in use
    Refused,    // ERROR: the modem refused the dial string
    Timeout,    // no result within the dial wait
    PortLost,   // the modem went away
};

namespace LinetalkDial
{
// The result a final line of the modem stands for; Timeout for a line that
// is no dial result at all (the caller keeps waiting on those).
LinetalkDialResult ResultOf(const std::string& line);
// Whether the line ends a dial command.
bool IsDialResult(const std::string& line);
// The dial command for number: ATD followed by the characters a modem
// dials (digits, * # , W P T and A-D); anything else in number is left out,
// so no text of the number reaches the modem as a command.
std::string Command(const std::string& number);
// Words for the library's log.
const char* Name(LinetalkDialResult result);
} // namespace LinetalkDial
