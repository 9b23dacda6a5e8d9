#pragma once

// Linetalk, the fax-modem library the receiver drives: plain C calls with
// byte-string arguments, events delivered to one callback.
//
// Two kinds of line:
// - a Class 1 fax modem on a serial port: the port name is the device's name
//   under /dev ("ttyUSB0", "ttyS0", "ttyACM0"); our host runs the T.30
//   session (spandsp's engine) over the modem's Class 1 commands;
// - the simulated line (port names that begin with "SIM", see
//   LinetalkScript.h): rings, caller id, silence and failures come from a
//   small script, the fax itself is a real T.30 session between two
//   software fax modems exchanging audio in memory.
//
// Threads: the line runs on a thread of the library's own; events wait in a
// queue and the callback runs only inside fmAPIWaitCallBackEvent, on the
// thread that calls it. Every call is safe on any thread.

#include <cstdint>
#include <functional>
#include <string>

class LinetalkSerialPort;

// The folder serial port names are looked up in: /dev/, or the folder named
// by LINETALK_DEVICE_DIR (a test or a trial points it at links to emulated
// modems on pseudo-terminals).
std::string LinetalkDeviceFolder();
// The modem port the library's line holds, lent to work between calls (see
// LinetalkDevice::Lend); false when no line of the library is on port or
// it cannot lend it now.
bool LinetalkLendPort(const std::string& port,
                      const std::function<void(LinetalkSerialPort&, const std::function<bool()>&)>& work);
// The device file of a serial port name in that folder; empty for names
// that would reach outside it.
std::string LinetalkDevicePath(const std::string& port);

// Paths are held in full: a fax path cut short would name another file.
#define FM_PATH_MAX 4096
#define FM_PORT_MAX 50
#define FM_TEXT_MAX 32

// What the library reports through the callback.
enum MODEM_EVENT
{
    MODEM_EVENT_START_FAILED = 0, // the device stopped working; reception ends
    MODEM_EVENT_READY = 1,        // waiting for calls
    MODEM_EVENT_RINGING = 2,      // one ring of an incoming call
    MODEM_EVENT_RECV_START = 3,   // the call is answered, a fax comes in
    MODEM_EVENT_SEND_START = 4,
    MODEM_EVENT_RECV_DIS = 5,
    MODEM_EVENT_SENT_DIS = 6,
    MODEM_EVENT_RECV_DCS = 7,
    MODEM_EVENT_SENT_DCS = 8,
    MODEM_EVENT_TRAINING = 9,
    MODEM_EVENT_RECV_PAGE = 10,  // one page received
    MODEM_EVENT_PROGRESS = 11,   // not reported by this build
    MODEM_EVENT_RECV_ERROR = 12, // the session failed; the fax file is not whole
    MODEM_EVENT_RECV_OK = 13,    // the fax file is written and closed
    MODEM_EVENT_OPENED = 14,     // the modem answered the detection
    MODEM_EVENT_CALLER_ID = 15,  // text: one caller-id line, e.g. "NMBR = 075512345678"
    MODEM_EVENT_INFO = 16,
    MODEM_EVENT_DETECTED = 17,  // the detection is over (whatever it found)
    MODEM_EVENT_PORT_LOST = 18, // text: the device path; the port went away, the
                                // line waits for it and reports OPENED when back
};

// States returned by fmAPIGetState.
enum FM_STATE
{
    FM_STATE_CLOSED = -1,    // no line: not detected, or stopped
    FM_STATE_IDLE = 0,       // no call, or not waiting for calls
    FM_STATE_ANSWERABLE = 1, // an incoming call rings and can be answered
    FM_STATE_IN_CALL = 2,    // a call is answered and under way
};

extern "C"
{
    typedef int (*FM_EVENT_CALLBACK)(unsigned code, const char* text);

    struct FM_INIT_PARAM
    {
        char szLogFile[FM_PATH_MAX]; // the library's own debug log (appended)
        char szWorkDir[FM_PATH_MAX]; // ends with '/'; the simulated line's script lives here
        FM_EVENT_CALLBACK pfnCallBack;
    };

    struct FM_RECV_PARAM
    {
        char szFaxFile[FM_PATH_MAX]; // where the received fax is written (GBK path)
        char szText[FM_TEXT_MAX];
        char szPort[FM_PORT_MAX];
    };

    // Prepares the library (stopping a line left from an earlier call). 0 on
    // success, negative when the record or its callback is missing.
    int fmAPInitLibrary(FM_INIT_PARAM* param);
    // 0 when a modem answers on the port; -1 when none does (or not one that
    // takes Class 1), -2 when another program holds the port, -3 when the
    // user may not open it (not in the dialout group), -4 when no such
    // device is there (a USB modem unplugged). The detection's events end
    // with a phase end whatever it found.
    int fmAPIDetectModem(char* port);
    // Waits up to a few milliseconds for events, hands the queued ones to the
    // callback in order and returns 1 when a phase ended among them (the
    // detection, or a call), else 0. Events after a phase end wait for the
    // next call.
    int fmAPIWaitCallBackEvent();
    // An FM_STATE.
    int fmAPIGetState(char* port);
    // Starts a waiting phase: the line reports ready and plays its next call.
    int fmAPIInitModem(char* port, int mode);
    // Answers the ringing call and receives its fax into the record's file;
    // the outcome comes as events. 0 when the call was answered.
    int fmAPIRecvFax(char* port, FM_RECV_PARAM* param);
    // Stops the line and forgets the callback.
    void fmAPIUnLoadLibrary();
}
