#pragma once

#include "LinetalkDialResult.h"

#include <functional>
#include <string>

class LinetalkSerialPort;

// One fax call through a Class 1 fax modem, incoming or outgoing: our host
// answers (ATA) and receives, or dials (ATD) and sends, running the T.30
// session (spandsp's engine) over the modem's Class 1 commands: +FTH=3 and
// +FRH=3 for the V.21 frames, +FRM/+FTM for the training check and the
// pages (V.27ter, V.29, V.17), +FRS/+FTS for the silences T.30 sets between
// signals. No error correction mode: the pages go as plain T.4 data.
//
// Runs on the thread that owns the port until the call ends.
class LinetalkClass1Call
{
public:
    struct Options
    {
        LinetalkSerialPort* port = nullptr; // open, the modem in +FCLASS=1, ringing
        std::string recvFile;               // file-system path the fax is written to
        std::string dialNumber;             // Dial: the number to call
        std::string sendFile;               // Dial: file-system path of the TIFF sent
        int supportedModems = 0;            // T30_SUPPORT_V27TER | ... the modem offers
        // Asked between two reads; true ends the call at once.
        std::function<bool()> stopRequested;
        // MODEM_EVENT codes of the session while it runs.
        std::function<void(int code)> report;
        // Lines for the library's debug log.
        std::function<void(const std::string& line)> log;
    };

    enum class Outcome
    {
        Received,     // every page in, the file closed
        Sent,         // Dial: the far end took every page
        NotConnected, // Dial: no fax answered (the dial result says why)
        Failed,       // the session ended without the whole document
        Stopped,  // stopRequested ended it
        Lost,     // the port went away
    };

    // Runs the call to its end. pages: the whole pages in the file.
    static Outcome Run(const Options& options, int* pages);
    // Dials options.dialNumber and sends options.sendFile; hangs up on every
    // path. pages: the pages the far end confirmed; dial: how the dial ended.
    static Outcome Dial(const Options& options, int* pages, LinetalkDialResult* dial);
};
