#pragma once

#include "CObjModemFaxQueue.h"
#include "IModemReceiver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The local fax-modem receiver: answers incoming calls through the Linetalk
// library on a thread of its own, reports what the modem does to the GUI
// thread as status texts, and hands every received fax to the user's inbox
// (through the hub's message pool) for storing and uploading.
//
// Threads: Start, Stop, the settings and AnswerNow come from the GUI thread;
// the library's callback runs on the receiver thread (inside
// fmAPIWaitCallBackEvent). Every value both sides touch is atomic or locked.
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

    // The receiver, created on first use.
    static CObjModemRecv* Instance();
    // Stops and deletes the receiver, which unloads the library; the next
    // Instance creates a fresh one.
    static void FreeInstance();
    // How the hub reaches the receiver; the program registers it with
    // SetModemReceiverAccess before it creates the hub.
    static ModemReceiverAccess HubAccess();

    CObjModemRecv(const CObjModemRecv&) = delete;
    CObjModemRecv& operator=(const CObjModemRecv&) = delete;

    // Nothing (0) when the port or the fax file is empty; otherwise stops a
    // running thread and starts a new one (1).
    int Start(const StuModemParam& param) override;
    // Ends the thread and waits for it; GUI thread only (never the
    // receiver's own thread, which only clears the run flag).
    void Stop();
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
    // Whether the receiver thread is running (not merely not yet joined).
    bool IsRunning() const { return m_bThreadAlive.load(); }
    // The status text that says the configured modem is not plugged in.
    static std::string MissingModemText(const std::string& port);
    static bool IsMissingModemText(const std::string& text);

    // Sets the caller number from a caller-id text that holds "NMBR" and a
    // blank: the text after the last blank. Other texts change nothing.
    void TakeCallerId(const std::string& text);

    // The folder where received faxes wait for a store, in the program folder.
    static std::string WaitingFolder();

private:
    CObjModemRecv();
    ~CObjModemRecv() override;

    void RecvThreadProc();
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

    std::atomic<int16_t> m_nRingNumber{2};
    std::atomic<int> m_nModemState{-1};
    std::atomic<bool> m_bAutoAnswer{true};
    std::atomic<bool> m_bRun{true};
    std::atomic<bool> m_bThreadAlive{false};
    std::atomic<int> m_nAnswerState{ANSWER_IDLE};
    std::atomic<int16_t> m_nRingCount{0};
    int m_nCallPages = 0; // pages of the call under way; receiver thread only
    mutable std::mutex m_callerMutex;
    std::string m_strCaller;
    // Set only by Start, read by the thread it starts.
    std::string m_strFaxFile;
    std::string m_strPort;
    std::mutex m_threadMutex; // Start, Stop and FreeInstance, one at a time
    std::thread m_thread;
    CObjModemFaxQueue m_waiting;
    std::chrono::steady_clock::time_point m_nextHandOver; // receiver thread only

    static std::mutex s_instanceMutex;
    static CObjModemRecv* s_pInstance;
    // The receiver whose thread runs the callback.
    static std::atomic<CObjModemRecv*> s_pActive;
};
