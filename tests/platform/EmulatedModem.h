#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

// A Class 1 fax modem on a pseudo-terminal, as a program on the other end of
// the slave side sees it: spandsp's T.31 modem on the master side, its line
// joined by audio to a calling fax machine (spandsp's T.30 over a software
// fax modem) in the same process.
//
// Audio runs only while the modem has a carrier job (sending, receiving,
// answering), faster than a phone line; while it waits for the next
// command no time passes on the line, so the host's answer delay costs none.
class EmulatedModem
{
public:
    struct Call
    {
        std::string sendFile; // the TIFF the caller sends once answered
        std::vector<std::pair<std::string, std::string>> callerId; // e.g. {"NMBR", "0755"}
        int rings = 40; // rings before the caller gives up
        int ringGapMs = 300;
        // Counting pages from 1: the caller goes silent and the line drops
        // (hangUp), or the port goes away (closePort), this far into the page.
        int cutInPage = 0;
        int cutAfterMs = 800;
        bool closePort = false;
    };

    EmulatedModem();
    ~EmulatedModem();
    EmulatedModem(const EmulatedModem&) = delete;
    EmulatedModem& operator=(const EmulatedModem&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    // The slave side, e.g. "/dev/pts/5".
    std::string SlavePath() const { return m_slavePath; }

    // Starts ringing; the call plays on the modem's thread.
    void PlaceCall(const Call& call);
    // After a closed port: a fresh pseudo-terminal (at SlavePath) with a
    // fresh modem on it.
    void Reopen();

    // The caller's T.30 completion code, -1 while the call runs.
    int CallerCompletion() const { return m_callerCompletion.load(); }
    int PagesSent() const { return m_pagesSent.load(); }
    // Whether the host hung up (ATH) since the call began.
    bool HostHungUp() const { return m_hostHungUp.load(); }

private:
    void Open();
    void Run();
    void ServePort();
    void Ring();
    void PumpAudio();
    void Cut();
    void Close();
    static int OnAtTx(at_state_t*, void* user, const uint8_t* buf, size_t len);
    static int OnModemControl(t31_state_t*, void* user, int op, const char* num);
    static int OnPageSent(t30_state_t*, void* user, int);
    static void OnCallerEnd(t30_state_t*, void* user, int completion);
    static void OnCallerFrame(t30_state_t*, void* user, int incoming, const uint8_t msg[], int len);

    int m_master = -1;
    std::string m_slavePath;
    t31_state_t* m_modem = nullptr;
    fax_state_t* m_caller = nullptr;
    std::mutex m_mutex; // the call and the spandsp states
    Call m_call;
    bool m_calling = false;
    int m_ringsDone = 0;
    long m_nextRingMs = 0;
    bool m_answerAsked = false;
    bool m_offHook = false;
    bool m_cut = false;
    int m_pageStarts = 0; // the pages the caller began to send
    long m_audioMs = 0;
    long m_cutAtMs = -1;
    long m_wallPumpMs = 0;
    long m_budgetMs = 0; // line time due, not yet played
    std::atomic<int> m_callerCompletion{-1};
    std::atomic<int> m_pagesSent{0};
    std::atomic<bool> m_hostHungUp{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
