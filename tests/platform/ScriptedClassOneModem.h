#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// A Class 1 fax modem on a pseudo-terminal whose far end is scripted: a fax
// machine that answers the host's call (ATD) and takes what the host sends,
// with the timings a test sets where a real line has its own. It says
// CONNECT to the dial as soon as it hears the far end's flags and hands
// over the first frame (CSI, then DIS) only after the preamble; it answers
// DCS and the training check with CFR and each page's post-page message
// with MCF; it says CONNECT to +FRH=3 and then nothing, once, where the
// script stalls a response.
class ScriptedClassOneModem
{
public:
    // How the modem answers a character that cuts a receive short after
    // its CONNECT: some end the data with DLE ETX first, others do not.
    enum class AbortReply
    {
        DleEtxOk,
        Ok,
    };

    struct Script
    {
        int preambleMs = 0;    // the far end's flags between CONNECT and its first frame
        bool stallCfr = false; // the first CFR: CONNECT, then no frame
        AbortReply abortReply = AbortReply::DleEtxOk;
    };

    explicit ScriptedClassOneModem(const Script& script);
    ~ScriptedClassOneModem();
    ScriptedClassOneModem(const ScriptedClassOneModem&) = delete;
    ScriptedClassOneModem& operator=(const ScriptedClassOneModem&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    std::string SlavePath() const { return m_slavePath; }

    // Receives the host cut short while the far end's flags came before its
    // first frame, and after the CONNECT of a stalled response.
    int AbortsBeforeFirstFrame() const { return m_abortsBeforeFirstFrame.load(); }
    int AbortsAfterConnect() const { return m_abortsAfterConnect.load(); }
    // Pages the far end confirmed (MCF), and whether the host said goodbye
    // (DCN) and hung up.
    int PagesConfirmed() const { return m_pagesConfirmed.load(); }
    bool HostSaidGoodbye() const { return m_dcn.load(); }
    bool HostHungUp() const { return m_hungUp.load(); }

private:
    enum class Mode
    {
        Command,
        TxFrame, // the host hands over a frame after +FTH=3
        TxData,  // the host hands over the training check or a page after +FTM
    };

    void Run();
    void Feed();
    void OnCommand(const std::string& command);
    void Dialled();
    void Receive();
    void OnHostFrame(const std::string& frame);
    void OnHostDataEnd();
    bool WaitForAbort(int ms);
    void AnswerAbort();
    void Reply(const std::string& line);
    void Write(const std::string& bytes);
    bool ReadSome(int ms);

    const Script m_script;
    int m_master = -1;
    std::string m_slavePath;
    Mode m_mode = Mode::Command;
    std::string m_in;
    std::string m_frame; // the host's frame or data so far, unstuffed
    bool m_dle = false;
    bool m_dialFramesDue = false; // DIS still follows the CSI after the dial
    bool m_tcfDue = false;        // the next +FTM carries the training check
    bool m_cfrDue = false;
    bool m_mcfDue = false;
    bool m_cfrStalled = false;
    std::atomic<int> m_abortsBeforeFirstFrame{0};
    std::atomic<int> m_abortsAfterConnect{0};
    std::atomic<int> m_pagesConfirmed{0};
    std::atomic<bool> m_dcn{false};
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
