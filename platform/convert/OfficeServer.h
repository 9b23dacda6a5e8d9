#pragma once

#include "IdleWatch.h"
#include "KeptProcess.h"
#include "OfficeHome.h"
#include "ProgramRunner.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

// One headless LibreOffice kept running while it is needed, so that office
// documents do not wait for LibreOffice to start. It is started on first use
// with a private profile, or ahead of it (WarmUp: when the user starts to
// compose a fax), restarted when it has died, stopped after a few idle
// minutes to give its memory back, and stopped when the program ends, also
// when the program dies: a small bridge (OfficeBridge.py beside the
// programs, run by a Python with LibreOffice's UNO) holds a socket whose
// other end only this program has, and shuts LibreOffice down when it
// closes. The same bridge, over the same socket, has LibreOffice print each
// document to PDF over a UNO connection (a UNO pipe with a random name that
// the bridge learns from its environment and LibreOffice from its profile:
// no command line shows it). LibreOffice runs with a private profile and
// temporary folder (OfficeHome) and, where the system allows, confined:
// without network, in a /tmp of its own (OfflineCommand).
// Conversions are served one at a time; any thread may ask.
class OfficeServer
{
public:
    enum class Result
    {
        Done,
        NotOpened,  // LibreOffice could not open the document
        NotWritten, // it opened it and could not write the PDF
        TimedOut,   // no answer in time; LibreOffice was stopped
        Crashed,    // LibreOffice died on it, twice
        NoBridge,   // no Python with UNO here: convert without the server
        Refused,    // a pipe LibreOffice would use is another user's: not started
    };

    // Full paths of the programs.
    struct Tools
    {
        std::string office; // soffice
        std::string python; // a Python that has LibreOffice's UNO module
        bool operator==(const Tools& other) const
        {
            return office == other.office && python == other.python;
        }
    };

    // The one server of this program run.
    static OfficeServer& Shared();

    OfficeServer() = default;
    ~OfficeServer(); // stops LibreOffice, also while a conversion holds it
    OfficeServer(const OfficeServer&) = delete;
    OfficeServer& operator=(const OfficeServer&) = delete;

    // Prints source (a file-system path) to a PDF at pdf. inFilter names the
    // import filter ("name:options") or is empty for LibreOffice's own choice.
    // When Refused, *refusal (if given) tells the user why.
    Result ConvertToPdf(const Tools& tools, const std::string& source, const std::string& pdf,
                        const std::string& inFilter, int timeoutMs, QString* refusal = nullptr);

    // Shuts LibreOffice down; the next conversion starts it again.
    void Stop();

    // Starts LibreOffice in the background, without waiting for it, unless
    // it runs already (or a conversion is using it): the next conversion
    // then finds it ready. Counts as a use for the idle time.
    void WarmUp(const Tools& tools);

    // How long LibreOffice may sit unused before it is stopped (3 minutes
    // unless set; 0: kept until Stop or the program's end).
    void SetIdleLimit(std::chrono::milliseconds limit);

    // The bridge's process, which leads the process group LibreOffice runs
    // in; -1 when none runs. For tests.
    pid_t BridgePid() const;

    // The bridge script the server runs: OfficeBridge.py beside the program
    // (for a program of the build tree also the build's bin folder), taken
    // only when no other user can change it or its folder. Empty when there
    // is none.
    static std::string BridgeScript();
    // The same for the program at program (canonical).
    static std::string BridgeScriptFor(const QString& program);

private:
    Result ConvertLocked(const Tools& tools, const std::string& source, const std::string& pdf,
                         const std::string& inFilter, int timeoutMs, QString* refusal);
    // Asks the running bridge for one document. Its answer (result code and
    // reason) in *code and *why; false when the bridge ended without one.
    // *timedOut when no answer came by the deadline.
    bool Ask(const std::string& source, const std::string& pdf, const std::string& inFilter,
             std::chrono::steady_clock::time_point deadline, int* code, std::string* why,
             bool* timedOut);
    bool EnsureRunning(const Tools& tools);
    bool StartBridge();
    ProgramOutcome StopLocked(); // how the bridge ended
    void NoteUse();
    IdleWatch::Clock::time_point StopIfIdle(IdleWatch::Clock::time_point now,
                                            std::chrono::milliseconds limit);

    // Timed: a thread ended by force during a conversion never unlocks it,
    // and the program's end must still stop LibreOffice.
    mutable std::timed_mutex m_mutex;
    Tools m_tools;
    bool m_noBridge = false; // the Python of m_tools has no UNO
    // The bridge, over the socket it serves and watches.
    std::unique_ptr<KeptProcess> m_bridge;
    std::string m_pipeName;
    std::unique_ptr<OfficeHome> m_home; // the profile and LibreOffice's temporary folder
    QString m_refusal;                  // why the last start was refused; empty when it was not

    // When LibreOffice was last used, in the steady clock's ticks.
    std::atomic<IdleWatch::Clock::rep> m_lastUse{0};
    // Last: its thread ends before the rest goes. It stops LibreOffice once
    // unused for the limit (0: kept).
    IdleWatch m_idle{[this](IdleWatch::Clock::time_point now, std::chrono::milliseconds limit)
                     { return StopIfIdle(now, limit); },
                     std::chrono::minutes(3)};
};
