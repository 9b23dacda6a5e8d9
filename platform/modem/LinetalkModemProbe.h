#pragma once

#include "LinetalkSerialPort.h"

#include <chrono>
#include <string>

// What a port says when asked whether a fax modem sits on it: "AT" with a
// short wait, then AT+FCLASS=? for the service classes it speaks and ATI for
// its identity. Also sets a modem up for receiving (Class 1).
class LinetalkModemProbe
{
public:
    struct Result
    {
        LinetalkSerialPort::Status status = LinetalkSerialPort::Status::Failed;
        bool answered = false; // a modem said OK to "AT"
        bool classOne = false;
        bool classTwo = false;     // Class 2
        bool classTwoZero = false; // Class 2.0
        std::string classes;       // as the modem lists them, e.g. "0,1,2,2.0"
        std::string identity;      // the first line of ATI, e.g. "USRobotics 56K FAX"
        std::string reason;        // why the port could not be opened
    };

    // Opens the device file (a full path), asks it and closes it again.
    static Result Probe(const std::string& path, std::chrono::milliseconds wait);
    // Asks the modem on an open port, trying "AT" up to tries times (a modem
    // in the middle of something may drop the first one).
    static Result Ask(LinetalkSerialPort& port, std::chrono::milliseconds wait, int tries = 2);

    // Puts an answering modem into Class 1 with caller id on and automatic
    // answering off; the T30_SUPPORT_... modems it offers, 0 when it does
    // not take Class 1.
    static int SetUpClassOne(LinetalkSerialPort& port, std::chrono::milliseconds wait);

    // "Class 1/2/2.0" style text for people; empty when no fax class.
    static std::string ClassText(const Result& result);
};
