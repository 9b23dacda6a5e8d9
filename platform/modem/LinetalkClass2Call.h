#pragma once

#include "LinetalkClass1Call.h"

#include <chrono>
#include <string>

class LinetalkSerialPort;

// One incoming fax call through a Class 2 or Class 2.0 fax modem: the modem
// runs T.30 itself; our host answers (ATA), learns the session's settings
// (+FCON/+FCO, +FDCS/+FCS, +FTSI/+FTI), takes each page with +FDR (G3 data,
// DLE stuffed, ended by DLE ETX) and writes the pages into a G3 TIFF.
//
// Runs on the thread that owns the port until the call ends.
class LinetalkClass2Call
{
public:
    // What the two classes name differently.
    struct Dialect
    {
        const char* fclass;     // "2" or "2.0"
        const char* capability; // +FDCC / +FCC
        const char* bitOrder;   // +FBOR / +FBO
        const char* localId;    // +FLID / +FLI
        const char* connected;  // +FCON / +FCO
        const char* session;    // +FDCS / +FCS
        const char* remoteId;   // +FTSI / +FTI
        const char* pageStatus; // +FPTS / +FPS
        const char* hangUp;     // +FHNG / +FHS
        bool dc2;               // the host sends DC2 after +FDR's CONNECT (Class 2 only)
    };
    static const Dialect& ClassTwo();
    static const Dialect& ClassTwoZero();

    // Puts an answering modem into the class for receiving: +FCR=1, the
    // receive capability, our id, direct bit order, automatic answering off.
    static bool SetUp(LinetalkSerialPort& port, const Dialect& dialect,
                      std::chrono::milliseconds wait);

    using Options = LinetalkClass1Call::Options; // supportedModems unused
    using Outcome = LinetalkClass1Call::Outcome;

    // Runs the call to its end. pages: the whole pages in the file.
    static Outcome Run(const Options& options, const Dialect& dialect, int* pages);
};
