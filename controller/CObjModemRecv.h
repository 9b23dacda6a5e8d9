#pragma once

#include "CObjModemFaxQueue.h"
#include "IModemReceiver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CObjMain;
class WorkerThread;

// The local fax-modem receiver: answers incoming calls through the Linetalk
// library on a worker of its own, reports what the modem does to the GUI
// thread as status texts, and hands every received fax to the user's inbox
// (through the hub's message pool) for storing and uploading. It serves the
// hub it was made for, which frees it before it goes.
//
// Threads: Start, Stop, the settings and AnswerNow come from the GUI thread;
// each Start is one run on the receiver's worker, runs one after another;
// the library's callback runs there too (inside fmAPIWaitCallBackEvent).
// Every value both sides touch is atomic or locked. The GUI thread waits
// for the worker only up to kStopWait.
class CObjModemRecv : public IModemReceiver
{
public:
    // The answer state the callback, the thread and AnswerNow share.
    enum MODEM_ANSWER_STATE
    {
        ANSWER_IDLE = 0,
        ANSWER_NOW = 1,
        ANSWER_RINGING = 2,
    };

    // How long the GUI thread waits for a run to end.
    static constexpr std::chrono::milliseconds kStopWait{3000};

    // The receiver, created on first use for the hub.
    static CObjModemRecv* Instance(CObjMain& hub);
    // Stops and deletes the receiver, which unloads the library; the next
    // Instance creates a fresh one. A run that does not end within
    // kStopWait is logged and the receiver deleted once it has ended.
    static void FreeInstance(std::chrono::milliseconds wait = kStopWait);
    // How the hub reaches the receiver; the program registers it with
    // SetModemReceiverAccess before it creates the hub.
    static ModemReceiverAccess HubAccess();

    CObjModemRecv(const CObjModemRecv&) = delete;
    CObjModemRecv& operator=(const CObjModemRecv&) = delete;

    // Nothing (0) when the port or the fax file is empty; otherwise stops
    // the run under way and starts a new one (1), which begins once the
    // old one has ended.
    int Start(const StuModemParam& param) override;
    // Ends the run and waits for it up to wait; one still busy then (a
    // modem's driver slow to open or close) is logged and left to end by
    // itself: it reports and hands over nothing more. False then. On the
    // receiver's own thread it only asks the run to end.
    bool Stop(std::chrono::milliseconds wait = kStopWait);
    void SetAutoAnswer(bool on) override;
    // n above 0 (as a 16-bit number) becomes the ring number; otherwise nothing.
    void SetRingNumber(int n) override;
    // A ringing call is answered at the next poll; nothing when none rings.
    void AnswerNow();

    // What the tests and the monitor look at.
    int GetAnswerState() const { return m_nAnswerState.load(); }
    int GetRingCount() const { return m_nRingCount.load(); }
    int GetRingNumber() const { return m_nRingNumber.load(); }
    bool GetAutoAnswer() const { return m_bAutoAnswer.load(); }
    std::string GetCallerNumber() const;
    // Whether a run is under way or waits to begin.
    bool IsRunning() const;
    // The status text that says the configured modem is not plugged in.
    static std::string MissingModemText(const std::string& port);
    static bool IsMissingModemText(const std::string& text);

    // Sets the caller number from a caller-id text that holds "NMBR" and a
    // blank: the text after the last blank. Other texts change nothing.
    void TakeCallerId(const std::string& text);

    // The folder where received faxes wait for a store, in the program folder.
    static std::string WaitingFolder();

private:
    explicit CObjModemRecv(CObjMain& hub);
    ~CObjModemRecv() override;

    void RecvThreadProc(unsigned run, const StuModemParam& param);
    // Receiver thread: whether the run under way is still wanted.
    bool Running() const { return m_wantedRun.load() == m_currentRun; }
    void EndRun();
    // GUI thread: true once no run is left, false when wait passed first.
    bool WaitForRuns(std::chrono::milliseconds wait);
    // GUI thread, after each run: a receiver given up on is deleted now.
    void OnRunAnswered();
    bool OpenModem();
    // fmAPIDetectModem, then the detection's events.
    int DetectModem(char* port);
    // Until the port's device is there, or the receiver stops.
    void WaitForDevice();
    void RecvLoop();
    void WaitForCalls(char* port, void* recvParam);
    void HandOverWaitingFaxes();
    static int ModemEventCallback(unsigned code, const char* text);
    void OnModemEvent(unsigned code, const char* text);
    void OnRing();
    void OnCallerId(const char* text);
    void PostModemMessage(int code, const std::string& text);
    // Hands the received file to the inbox; incomplete: the call broke off
    // after the pages in it.
    void OnFaxReceived(bool incomplete);

    CObjMain& m_hub; // its message pool, from the receiver thread
    std::atomic<int16_t> m_nRingNumber{2};
    std::atomic<int> m_nModemState{-1};
    std::atomic<bool> m_bAutoAnswer{true};
    std::atomic<int> m_nAnswerState{ANSWER_IDLE};
    std::atomic<int16_t> m_nRingCount{0};
    int m_nCallPages = 0; // pages of the call under way; receiver thread only
    mutable std::mutex m_callerMutex;
    std::string m_strCaller;
    // The run that is to go on (0: none); a run ends once it is not.
    std::atomic<unsigned> m_wantedRun{0};
    unsigned m_lastRun = 0; // GUI thread
    // Receiver thread: the run under way, and what it was started with.
    unsigned m_currentRun = 0;
    std::string m_strFaxFile;
    std::string m_strPort;
    mutable std::mutex m_runMutex;
    std::condition_variable m_runEnded;
    int m_runsOpen = 0;                     // started and not ended, under m_runMutex
    bool m_freeWhenEnded = false;           // GUI thread: FreeInstance gave up waiting
    std::unique_ptr<WorkerThread> m_worker; // made by the first Start
    CObjModemFaxQueue m_waiting;
    std::chrono::steady_clock::time_point m_nextHandOver; // receiver thread only

    static std::mutex s_instanceMutex;
    static CObjModemRecv* s_pInstance;
    // The receiver whose thread runs the callback.
    static std::atomic<CObjModemRecv*> s_pActive;
};
