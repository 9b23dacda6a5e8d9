#pragma once

#include "LinetalkClass1Call.h"
#include "LinetalkDialResult.h"

#include <functional>
#include <string>

// One fax sent through the local Class 1 fax modem to one number: the port
// is borrowed from the receiving line when the library has one on it, else
// opened here for the call alone; the modem is put into Class 1, dials, the
// T.30 session sends the TIFF, and the modem hangs up whatever happened.
// Blocks the calling thread until the call has ended.
class LinetalkModemSend
{
public:
    struct Request
    {
        std::string port;     // the device's name in the device folder, e.g. "ttyUSB0"
        std::string number;   // the number to dial
        std::string sendFile; // file-system path of the fax TIFF
        // Asked between two reads; true ends the call at once.
        std::function<bool()> stopRequested;
        // Lines for the log.
        std::function<void(const std::string& line)> log;
    };

    enum class Failure
    {
        None,
        NoModem,   // no Class 1 modem answers on the port (or no such port)
        PortBusy,  // another program holds the port
        BadNumber, // nothing of the number can be dialled
        Dial,      // the dial failed: dial says why
        Session,   // the far end answered, the fax did not go through
        Stopped,
        ModemLost, // the modem went away during the call (unplugged)
    };

    struct Result
    {
        Failure failure = Failure::NoModem;
        LinetalkDialResult dial = LinetalkDialResult::Timeout;
        int pages = 0; // pages the far end confirmed
        bool Sent() const { return failure == Failure::None; }
    };

    static Result Send(const Request& request);

private:
    static Result OnPort(class LinetalkSerialPort& port, const Request& request,
                         const std::function<bool()>& stop);
};
