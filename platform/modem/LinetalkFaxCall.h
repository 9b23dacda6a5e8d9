#pragma once

#include <functional>
#include <string>

// One fax call on the simulated line: a calling fax machine sends a TIFF, our
// answering modem receives it, both ends real T.30 (spandsp) joined by audio
// in memory, 8000 samples a second in blocks of 20 ms. The answering end
// accepts only T.4 (G3) coding, so the file it writes is a G3 TIFF.
class LinetalkFaxCall
{
public:
    struct Options
    {
        std::string sendFile; // file-system path; empty: the caller sends nothing
        std::string recvFile; // file-system path the received fax is written to
        int cutAfterMs = -1;  // the line goes dead this far into the call
        bool realTime = true; // pace the audio as a phone line does
        // Asked between two blocks; true ends the call at once.
        std::function<bool()> stopRequested;
        // MODEM_EVENT codes of the answering end while the call runs.
        std::function<void(int code)> report;
        // Lines for the library's debug log.
        std::function<void(const std::string& line)> log;
    };

    enum class Outcome
    {
        Received, // every page in, the file closed
        Failed,   // the session ended without the document
        Stopped,  // stopRequested ended it
    };

    // Runs the call to its end, on the calling thread.
    static Outcome Run(const Options& options);
};
