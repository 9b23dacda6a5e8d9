#pragma once

#include <string>

// A line the library drives: the simulated line or a fax modem on a serial
// port. It reports through the sink it was made with; a phase end is
// reported as code kPhaseEnd.
class LinetalkDevice
{
public:
    static constexpr int kPhaseEnd = -1;

    virtual ~LinetalkDevice() = default;
    // Starts a waiting phase: reports ready and lets the next call come.
    virtual void StartWaiting() = 0;
    // An FM_STATE.
    virtual int State() const = 0;
    // Answers the ringing call; the fax goes to recvFile (a file-system
    // path). False when no call can be answered now.
    virtual bool Answer(const std::string& recvFile) = 0;
};
