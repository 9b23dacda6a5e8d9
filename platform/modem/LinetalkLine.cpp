/*
 * Plays a scripted line on its own thread. Each script step waits for a waiting phase opened by
 * StartWaiting, pauses, then either kills the modem or rings a call. Answer runs on another
 * thread: it takes the ringing call and wakes the line's thread, which then runs a LinetalkFaxCall
 * session and ends the phase with kPhaseEnd. m_mutex guards m_waiting, m_answered and m_recvFile.
 * m_wake is the single condition variable for phase starts, answers and stops, and m_state is
 * atomic and read without the lock.
 */
#include "LinetalkLine.h"

#include "Linetalk.h"
#include "LinetalkFaxCall.h"

#include <chrono>

LinetalkLine::LinetalkLine(const LinetalkScript& script, Sink sink, Log log)
    : m_script(script), m_sink(std::move(sink)), m_log(std::move(log)), m_state(FM_STATE_IDLE)
{
    m_thread.Start([this] { Run(); }, [this] { Wake(); });
}

LinetalkLine::~LinetalkLine()
{
    m_thread.End();
}

void LinetalkLine::Wake()
{
    // Taken once: the thread is then either before its look at the stop or
    // inside its wait.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    // Without the empty lock above, a notify could fall between the thread's check of Stopping and
    // its wait, and the thread would sleep on until its wait timed out.
    m_wake.notify_all();
}

void LinetalkLine::StartWaiting()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting = true;
        m_answered = false;
    }
    m_state = FM_STATE_IDLE;
    m_sink(MODEM_EVENT_READY, std::string());
    m_wake.notify_all();
}

bool LinetalkLine::Answer(const std::string& recvFile)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_answered and m_recvFile are written under the same lock that Pause and RunFaxSession
        // read them under; the notify then cuts the ring pause short.
        if (!TakeRingingCall(m_state, m_answered, m_recvFile, recvFile))
            return false;
    }
    m_wake.notify_all();
    return true;
}

void LinetalkLine::Run()
{
    for (const LinetalkScript::Step& step : m_script.steps)
    {
        // The thread returns when stopped while waiting for a phase, or when the step's lead-in
        // pause is cut short.
        if (!WaitForPhase() || Pause(step.waitMs))
            return;
        if (step.kind == LinetalkScript::Step::Kind::Fail)
        {
            m_log("the modem stops working");
            // The thread returns without EndPhase, so no kPhaseEnd follows START_FAILED and the
            // phase stays open.
            m_state = FM_STATE_CLOSED;
            m_sink(MODEM_EVENT_START_FAILED, std::string());
            return; // a dead modem plays nothing more
        }
        PlayCall(step);
        if (Stopping())
            return;
    }
}

bool LinetalkLine::WaitForPhase()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return Stopping() || m_waiting; });
    return !Stopping();
}

bool LinetalkLine::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return Stopping() || m_answered; });
}

void LinetalkLine::PlayCall(const LinetalkScript::Step& call)
{
    // Each ring sets ANSWERABLE and reports RINGING; caller-id lines go only with the first. With
    // 3 rings, ringGapMs 5000 and giveUpMs -1 there are three 5000 ms pauses. With 0 rings nothing
    // rings and the call counts as given up.
    for (int ring = 1; ring <= call.rings; ++ring)
    {
        m_state = FM_STATE_ANSWERABLE;
        m_sink(MODEM_EVENT_RINGING, std::string());
        if (ring == 1)
            for (const std::string& line : call.callerId)
                m_sink(MODEM_EVENT_CALLER_ID, line);
        const bool last = ring == call.rings;
        if (Pause(last && call.giveUpMs >= 0 ? call.giveUpMs : m_script.ringGapMs))
            break;
    }
    bool answered = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_answered is read and the state is reset under the lock Answer holds, so an answer and
        // the give-up cannot both win. The compare-exchange moves only ANSWERABLE to IDLE.
        if (Stopping())
            return;
        answered = m_answered;
        int ringing = FM_STATE_ANSWERABLE;
        if (!answered) // the caller gives up
            m_state.compare_exchange_strong(ringing, FM_STATE_IDLE);
    }
    if (answered)
        RunFaxSession(call);
    else
        m_log("the caller gave up after " + std::to_string(call.rings) + " rings");
    EndPhase();
}

void LinetalkLine::RunFaxSession(const LinetalkScript::Step& call)
{
    // RECV_START comes before the session; afterwards RECV_OK or RECV_ERROR follows, and nothing
    // follows a stop.
    m_sink(MODEM_EVENT_RECV_START, std::string());
    LinetalkFaxCall::Options options;
    options.sendFile = call.faxFile;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied under the lock because Answer writes m_recvFile from another thread.
        options.recvFile = m_recvFile;
    }
    options.cutAfterMs = call.cutAfterMs;
    options.realTime = m_script.realTimeAudio;
    options.stopRequested = [this] { return Stopping(); };
    options.report = [this](int code) { m_sink(code, std::string()); };
    options.log = m_log;
    const LinetalkFaxCall::Outcome outcome = LinetalkFaxCall::Run(options);
    if (outcome == LinetalkFaxCall::Outcome::Received)
        m_sink(MODEM_EVENT_RECV_OK, std::string());
    else if (outcome == LinetalkFaxCall::Outcome::Failed)
        m_sink(MODEM_EVENT_RECV_ERROR, std::string());
}

void LinetalkLine::EndPhase()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With m_waiting cleared, the next step blocks in WaitForPhase until StartWaiting; a
        // CLOSED state is kept.
        m_waiting = false;
        m_answered = false;
    }
    int current = m_state.load();
    if (current != FM_STATE_CLOSED)
        m_state = FM_STATE_IDLE;
    m_sink(kPhaseEnd, std::string());
}
