#pragma once

#include "EmulatedModem.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// A Class 2 or Class 2.0 fax modem on a pseudo-terminal, as a program on the
// slave side sees it: a scripted modem on the master side that answers the
// AT commands, rings, and on +FDR sends the pages of a TIFF as G3 data
// (1-D, direct bit order, DLE stuffed), the way such a modem passes on what
// a calling fax machine sends.
class EmulatedClassTwoModem
{
public:
    // classTwoZero: the modem speaks only Class 2.0, else only Class 2.
    explicit EmulatedClassTwoModem(bool classTwoZero);
    ~EmulatedClassTwoModem();
    EmulatedClassTwoModem(const EmulatedClassTwoModem&) = delete;
    EmulatedClassTwoModem& operator=(const EmulatedClassTwoModem&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    std::string SlavePath() const { return m_slavePath; }

    // Starts ringing. Of call: sendFile, rings, ringGapMs and cutInPage (the
    // caller hangs up half-way through that page); no caller id.
    void PlaceCall(const EmulatedModem::Call& call);
    bool HostHungUp() const { return m_hostHungUp.load(); }
    // Whether the host sent DC2 before each page's data (Class 2).
    bool HostSentDc2() const { return m_dc2Seen.load(); }

private:
    void Run();
    void OnCommand(const std::string& command);
    void SendPage();
    void Reply(const std::string& lines);
    void Write(const std::string& bytes);
    bool WaitForDc2();
    void ReadSome();
    std::string Name(const char* two, const char* twoZero) const
    {
        return m_twoZero ? twoZero : two;
    }

    const bool m_twoZero;
    int m_master = -1;
    std::string m_slavePath;
    std::mutex m_mutex;
    EmulatedModem::Call m_call;
    bool m_ringing = false;
    int m_ringsDone = 0;
    long m_nextRingMs = 0;
    bool m_answered = false;
    t4_tx_state_t* m_pages = nullptr;
    int m_pageNo = 0; // pages sent
    bool m_lastSent = false;
    bool m_cut = false;
    std::string m_in;
    std::atomic<bool> m_hostHungUp{false};
    std::atomic<bool> m_dc2Seen{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
