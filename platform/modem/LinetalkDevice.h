#pragma once

#include "Linetalk.h"

#include <atomic>
#include <functional>
#include <string>

class LinetalkSerialPort;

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
    // Runs work on the line's own modem port between calls, on the line's
    // thread, and waits for it; the line takes no call meanwhile. work is
    // told whether the line is being stopped. False, work not run, when
    // the line has no modem port free for it (the simulated line, a call
    // under way, a port gone).
    using PortWork = std::function<void(LinetalkSerialPort& port, const std::function<bool()>& stop)>;
    virtual bool Lend(const PortWork&) { return false; }

protected:
    // Under the line's lock: takes the ringing call for answering into
    // recvFile (the state goes from FM_STATE_ANSWERABLE to FM_STATE_IN_CALL).
    // False when no call rings or it was answered already.
    static bool TakeRingingCall(std::atomic<int>& state, bool& answered, std::string& target,
                                const std::string& recvFile)
    {
        int ringing = FM_STATE_ANSWERABLE;
        if (answered || !state.compare_exchange_strong(ringing, FM_STATE_IN_CALL))
            return false;
        answered = true;
        target = recvFile;
        return true;
    }
};
