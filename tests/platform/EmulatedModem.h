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
// joined by audio to a calling fax machine in the same process: spandsp's
// T.30 over a software fax modem, or a second T.31 modem on a pseudo-terminal
// of its own that a fax program outside the test dials from.
//
// Pace::Fast: audio runs only while the modem has a carrier job (sending,
// receiving, answering), ten times faster than a phone line; while it waits
// for the next command no time passes on the line, so the host's answer
// delay costs none. Pace::RealTime: a block of 20 ms every 20 ms from the
// answer on, whatever the modems do, as on a telephone line.
class EmulatedModem
{
public:
    enum class Pace
    {
        Fast,
        RealTime,
    };

    // What the caller does once its last page is confirmed (MCF or RTP to
    // its EOP): DCN as T.30 wants, nothing more (silence on the line), or
    // it hangs up.
    enum class AfterLastPage
    {
        Dcn,
        Silent,
        HangsUp,
    };

    struct Call
    {
        std::string
            sendFile; // the TIFF the caller sends once answered; empty: the caller modem's program
        std::vector<std::pair<std::string, std::string>> callerId; // e.g. {"NMBR", "0755"}
        int rings = 40; // rings before the caller gives up
        int ringGapMs = 300;
        // Counting pages from 1: the caller goes silent and the line drops
        // (hangUp), or the port goes away (closePort), this far into the page.
        int cutInPage = 0;
        int cutAfterMs = 800;
        bool closePort = false;
        // The caller modem keeps the line when its program hangs up or ends.
        bool callerStaysOnLine = false;
        // When the caller modem hangs up, the answering modem is not told:
        // it stays off hook and hears silence, as on most telephone lines.
        bool hangUpUnheard = false;
        // The number the caller modem's program dials is busy: BUSY, no ring.
        bool busy = false;
        // Counting its pages from 1: the far end hangs up cutAfterMs into
        // that page of the caller modem's program; the caller modem says NO
        // CARRIER and takes commands again, as a modem that lost the line.
        int dropInCallerPage = 0;
        AfterLastPage afterLastPage = AfterLastPage::Dcn;
    };

    explicit EmulatedModem(Pace pace = Pace::Fast);
    ~EmulatedModem();
    EmulatedModem(const EmulatedModem&) = delete;
    EmulatedModem& operator=(const EmulatedModem&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    // The slave side, e.g. "/dev/pts/5".
    std::string SlavePath() const { return m_slavePath; }

    // Starts ringing; the call plays on the modem's thread. Without a
    // sendFile, ringing starts when the caller modem's program dials.
    void PlaceCall(const Call& call);
    // The slave side of the caller modem (Pace::RealTime only), for a fax
    // program to dial from.
    std::string CallerModemPath() const { return m_callerPath; }
    // High-speed signals the caller modem began (the training check, then
    // one per page), and when the answering modem first rang.
    int CallerFastSignals() const { return m_callerFastSignals.load(); }
    // V.21 signals (frames) each modem began since the call was placed: the
    // caller's TSI/DCS, MPS, EOP; the answering modem's CSI/DIS, CFR, MCF.
    int CallerFrameSignals() const { return m_callerFrameSignals.load(); }
    int HostFrameSignals() const { return m_hostFrameSignals.load(); }
    // The dial string the caller modem's program gave with ATD.
    std::string DialledNumber();
    // Whether the caller modem's program hung up (ATH) since it dialled.
    bool CallerHungUp() const { return m_callerHungUp.load(); }
    // After a dropInCallerPage: whether it came, what the caller modem's
    // program wrote after the NO CARRIER, and the milliseconds until it
    // wrote ATH (-1 while it has not).
    bool CallerDropped();
    std::string WrittenAfterDrop();
    long HangUpAfterDropMs();
    long FirstRingMs() const { return m_firstRingMs.load(); }
    // Milliseconds on the steady clock FirstRingMs counts in.
    static long NowMs();
    // The caller modem is unplugged: its port goes away and the line drops.
    void UnplugCallerModem();
    // A fresh caller modem, on a new pseudo-terminal (CallerModemPath).
    void PlugCallerModemIn();
    // A deaf modem takes no command and answers nothing, as a modem whose
    // firmware hangs; it hears again once set back.
    void SetDeaf(bool deaf) { m_deaf = deaf; }
    // Bytes the modem took no notice of while deaf.
    long IgnoredBytes() const { return m_ignored.load(); }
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
    void OpenCallerModem();
    void Run();
    void ServePort();
    void ServeCallerPort();
    void Ring();
    void Answer();
    void PumpAudio();
    void PumpRealTime();
    void PlayBlock();
    void CountCallerSignal();
    void CountHostSignal();
    void Cut();
    void DropLine();
    void CallerHangsUp();
    void DropUnderCaller();
    void Close();
    void CloseCallerModem();
    bool CallFromModem() const { return m_call.sendFile.empty(); }
    static int OnAtTx(at_state_t*, void* user, const uint8_t* buf, size_t len);
    static int OnCallerAtTx(at_state_t*, void* user, const uint8_t* buf, size_t len);
    static int OnModemControl(t31_state_t*, void* user, int op, const char* num);
    static int OnCallerModemControl(t31_state_t*, void* user, int op, const char* num);
    static int OnPageSent(t30_state_t*, void* user, int);
    static void OnCallerEnd(t30_state_t*, void* user, int completion);
    static void OnCallerFrame(t30_state_t*, void* user, int incoming, const uint8_t msg[], int len);
    void AfterCallerFrame(bool incoming, uint8_t fcf);

    const Pace m_pace;
    int m_master = -1;
    std::string m_slavePath;
    t31_state_t* m_modem = nullptr;
    int m_callerMaster = -1;
    std::string m_callerPath;
    t31_state_t* m_callerModem = nullptr;
    bool m_callerCts = true;      // the caller modem takes more data
    bool m_callerDialled = false; // the caller modem is off hook
    bool m_busyDue = false;       // BUSY is to be told to the caller modem
    std::string m_dialled;
    int m_callerTxModem = -1;
    int m_hostTxModem = -1;
    long m_lineStartMs = 0;
    long m_blocksPlayed = 0;
    fax_state_t* m_caller = nullptr;
    std::mutex m_mutex; // the call and the spandsp states
    Call m_call;
    bool m_calling = false;
    int m_ringsDone = 0;
    long m_nextRingMs = 0;
    bool m_answerAsked = false;
    bool m_offHook = false;
    bool m_cut = false;
    bool m_lineDropped = false;  // the caller hung up first
    bool m_callerGone = false;   // the caller hung up unheard: silence from its side
    bool m_eopSent = false;      // the caller said EOP after its page
    bool m_callerSilent = false; // the caller sends nothing more
    int m_pageStarts = 0;        // the pages the caller began to send
    long m_audioMs = 0;
    long m_cutAtMs = -1;
    long m_dropAtMs = -1; // line time of the dropInCallerPage
    bool m_callerDropped = false;
    long m_droppedAtMs = 0;  // steady clock
    std::string m_afterDrop; // the caller modem's program wrote since
    long m_hangUpAfterDropMs = -1;
    long m_wallPumpMs = 0;
    long m_budgetMs = 0; // line time due, not yet played
    std::atomic<int> m_callerCompletion{-1};
    std::atomic<int> m_pagesSent{0};
    std::atomic<int> m_callerFastSignals{0};
    std::atomic<int> m_callerFrameSignals{0};
    std::atomic<int> m_hostFrameSignals{0};
    std::atomic<long> m_firstRingMs{0};
    std::atomic<bool> m_hostHungUp{false};
    std::atomic<bool> m_callerHungUp{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_deaf{false};
    std::atomic<long> m_ignored{0};
    std::thread m_thread;
};
