#pragma once

#include "LinetalkDevice.h"
#include "LinetalkScript.h"
#include "LoopThread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// The simulated line behind the library: a thread that plays the script's
// calls and failures, one per waiting phase, and runs a fax session when a
// ringing call is answered. It reports through the sink; a phase end is
// reported as code -1.
class LinetalkLine : public LinetalkDevice
{
public:
    using Sink = std::function<void(int code, const std::string& text)>;
    using Log = std::function<void(const std::string& line)>;

    LinetalkLine(const LinetalkScript& script, Sink sink, Log log);
    // Ends a call under way and waits for the thread.
    ~LinetalkLine() override;
    LinetalkLine(const LinetalkLine&) = delete;
    LinetalkLine& operator=(const LinetalkLine&) = delete;

    // Starts a waiting phase: reports ready and lets the next step play.
    void StartWaiting() override;
    // An FM_STATE.
    int State() const override { return m_state.load(); }
    // Answers the ringing call; the fax goes to recvFile (a file-system
    // path). False when no call can be answered now.
    bool Answer(const std::string& recvFile) override;

private:
    void Run();
    void Wake();
    bool Stopping() const { return m_thread.StopRequested(); }
    bool WaitForPhase();
    // Sleeps up to ms; true when it was cut short by a stop or an answer.
    bool Pause(int ms);
    void PlayCall(const LinetalkScript::Step& call);
    void RunFaxSession(const LinetalkScript::Step& call);
    void EndPhase();

    const LinetalkScript m_script;
    const Sink m_sink;
    const Log m_log;
    std::atomic<int> m_state;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_waiting = false; // a waiting phase was started and has not ended
    bool m_answered = false;
    std::string m_recvFile;
    LoopThread m_thread{"simulated line"};
};
