#pragma once

#include <string>
#include <vector>

// What the simulated line does, read from a small text file, one command a
// line ('#' starts a comment):
//
//   modem ok | absent | busy    the detection finds the modem, none, or a
//                               port another program holds (default ok)
//   audio realtime | fast       a fax session at the pace of a phone line, or
//                               as fast as the machine computes it (default realtime)
//   ringgap MS                  time between two rings (default 3000)
//   wait MS                     silence before the next call or failure
//   call                        a new incoming call; the lines below describe it:
//     callerid TEXT             a caller-id line, reported after the first ring
//     ring N                    it rings N times, then the caller gives up
//     giveup MS                 how long the caller waits after its last ring
//                               (default: the ring gap)
//     fax FILE                  the TIFF the caller sends once answered (a path
//                               relative to the script's folder, or absolute);
//                               without it the caller sends nothing
//     cut MS                    the line goes dead MS into the fax session
//   fail                        the modem stops working
//
// Each call and failure is played in its own waiting phase, in file order;
// after the last one the line stays quiet.
class LinetalkScript
{
public:
    enum class Detection
    {
        Ok,
        Absent,
        Busy,
    };

    struct Step
    {
        enum class Kind
        {
            Call,
            Fail,
        };
        Kind kind = Kind::Call;
        int waitMs = 0; // silence before it
        std::vector<std::string> callerId;
        int rings = 0;
        int giveUpMs = -1;   // -1: the ring gap
        std::string faxFile; // a file-system path; empty: the caller sends nothing
        int cutAfterMs = -1; // -1: the line stays up
    };

    Detection detection = Detection::Ok;
    bool realTimeAudio = true;
    int ringGapMs = 3000;
    std::vector<Step> steps;

    // Reads the script text; relative fax files are taken from baseDir (a
    // folder path ending with '/'). False with the line and the reason in
    // error when a line does not read; the script is then left empty.
    bool Parse(const std::string& text, const std::string& baseDir, std::string* error);

    // Parse on the file's content; a missing file is an empty script (a line
    // that never rings).
    bool Load(const std::string& path, std::string* error);
};
