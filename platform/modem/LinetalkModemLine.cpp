/*
 * Drives a real fax modem on a serial port from one thread. Open opens the port and sets the modem
 * up. Run then reads with a short wait and, within a waiting phase, turns RING and caller-id lines
 * into sink events. The same loop runs an answered call, checks a silent modem, ends a phase when
 * rings stop, and runs work that other threads lend the port. A failed port is closed, reported
 * lost and reopened on later passes. m_mutex guards the phase flags, the receive path and the lent
 * work. The class SetUpModem picks decides which call runner RunCall uses.
 */
#include "LinetalkModemLine.h"

#include "Linetalk.h"
#include "LinetalkClass1Call.h"
#include "LinetalkModemProbe.h"
#include "LinetalkModemReply.h"

namespace
{
constexpr auto kCommandWait = std::chrono::milliseconds(2000);
// Each pass of Run waits this long for bytes, so stops, answers and lent work are seen within
// about one such wait.
constexpr auto kReadWait = std::chrono::milliseconds(50);
constexpr auto kReopenPause = std::chrono::milliseconds(500);
// Rings come every 5 to 6 seconds; this long without one, the caller gave up.
constexpr auto kRingGiveUp = std::chrono::seconds(9);
} // namespace

// Shared by every line; SetWatchdogPeriod changes it for all of them.
std::atomic<long> LinetalkModemLine::s_watchdogMs{60000};

void LinetalkModemLine::SetWatchdogPeriod(std::chrono::milliseconds period)
{
    s_watchdogMs = long(period.count());
}

std::unique_ptr<LinetalkModemLine> LinetalkModemLine::Open(const std::string& path, Sink sink,
                                                           Log log,
                                                           LinetalkSerialPort::Status* status)
{
    // The line exists before the port opens so failures can be logged through m_log; the thread
    // starts only after set-up succeeds, so until then the port is used on the caller's thread.
    std::unique_ptr<LinetalkModemLine> line(
        new LinetalkModemLine(path, std::move(sink), std::move(log)));
    *status = line->m_port.Open(path);
    if (*status != LinetalkSerialPort::Status::Ok)
    {
        line->m_log(path + ": " + line->m_port.Reason());
        return nullptr;
    }
    if (!line->SetUpModem())
    {
        *status = LinetalkSerialPort::Status::Failed; // a device, but no fax modem answers
        return nullptr;
    }
    // The raw pointer stays valid because the destructor ends the thread before the object goes.
    line->m_thread.Start([raw = line.get()] { raw->Run(); });
    return line;
}

LinetalkModemLine::LinetalkModemLine(std::string path, Sink sink, Log log)
    : m_path(std::move(path)), m_sink(std::move(sink)), m_log(std::move(log)),
      m_state(FM_STATE_IDLE)
{
    // Lets the port's waits check Stopping, so a stop can cut a modem command short.
    m_port.SetStop([this] { return Stopping(); });
}

LinetalkModemLine::~LinetalkModemLine()
{
    m_thread.End();
}

void LinetalkModemLine::StartWaiting()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting = true;
        m_answered = false;
    }
    if (m_state.load() != FM_STATE_CLOSED)
    {
        m_state = FM_STATE_IDLE;
        m_sink(MODEM_EVENT_READY, std::string());
    }
}

bool LinetalkModemLine::Answer(const std::string& recvFile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return TakeRingingCall(m_state, m_answered, m_recvFile, recvFile);
}

bool LinetalkModemLine::Lend(const PortWork& work)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Refused at once while stopping, while other work is lent, or when the modem is not idle.
    // Lend then blocks until the line's thread runs or refuses the work, so it must be called from
    // another thread. ran is true only if m_lent still points at work, because a refusal nulls it.
    if (Stopping() || m_lent != nullptr || m_state.load() != FM_STATE_IDLE)
        return false;
    m_lent = &work;
    m_lentDone = false;
    m_lentEnded.wait(lock, [this] { return m_lentDone; });
    const bool ran = m_lent == &work;
    m_lent = nullptr;
    return ran;
}

// Runs the work lent the port, if any; a call that rang meanwhile is gone.
void LinetalkModemLine::RunLentWork()
{
    const PortWork* work = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lent == nullptr || m_lentDone)
            return;
        // Refused when the port is closed or a call rang or was answered since Lend checked the
        // state.
        if (!m_port.IsOpen() || m_state.load() != FM_STATE_IDLE)
        {
            m_lent = nullptr; // refused: the port is not free
            m_lentDone = true;
            m_lentEnded.notify_all();
            return;
        }
        work = m_lent;
        // While the work runs outside the lock, IN_CALL makes OnLine drop lines and makes Lend
        // refuse other work.
        m_state = FM_STATE_IN_CALL;
    }
    (*work)(m_port, [this] { return Stopping(); });
    // The work may have left the modem in another class or state.
    if (m_port.IsOpen() && !Stopping() && !SetUpModem())
        m_log(m_path + ": the modem did not take the receiving set-up again");
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only IN_CALL goes back to IDLE; any other state is left as it is.
    if (m_state.load() == FM_STATE_IN_CALL)
        m_state = FM_STATE_IDLE;
    m_lentDone = true;
    m_lentEnded.notify_all();
}

bool LinetalkModemLine::Stopping() const
{
    return m_thread.StopRequested();
}

bool LinetalkModemLine::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

void LinetalkModemLine::Run()
{
    // The watchdog's first check comes a full period after the thread starts.
    m_lastHeard = std::chrono::steady_clock::now();
    std::string pending;
    while (!Stopping())
    {
        if (!m_port.IsOpen())
            RunLentWork(); // refuses: nobody waits for a port that is gone
        if (!m_port.IsOpen())
        {
            // Every pass with the port gone tries to reopen it, pausing kReopenPause after each
            // failure.
            if (!Reopen())
                m_thread.SleepFor(kReopenPause);
            continue;
        }
        if (m_port.Read(&pending, kReadWait) != LinetalkSerialPort::Status::Ok)
        {
            // Bytes read from the failed port are dropped so half a line cannot join the reopened
            // port's output.
            pending.clear();
            OnPortLost();
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!pending.empty())
            m_lastHeard = now;
        std::string line;
        while (LinetalkModemReply::TakeLine(&pending, &line))
            OnLine(line);
        bool answered = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // m_answered alone is not enough; the state must also be IN_CALL.
            answered = m_answered && m_state.load() == FM_STATE_IN_CALL;
        }
        if (answered)
        {
            RunCall();
            Watchdog(); // the call may have left the modem deaf
        }
        else if (!m_ringing && now - m_lastHeard > std::chrono::milliseconds(s_watchdogMs.load()))
            Watchdog();
        else if (m_ringing && std::chrono::steady_clock::now() - m_lastRing > kRingGiveUp)
        {
            m_log("the caller gave up");
            EndPhase();
        }
        else if (!m_ringing)
            RunLentWork();
    }
}

// A modem that answers nothing (hung in a mode of its own, or its firmware
// stuck) is set up again; one that does not take that is handled as gone
// until it answers again.
void LinetalkModemLine::Watchdog()
{
    // Reset first, so the next check is a full period away whatever this one finds.
    m_lastHeard = std::chrono::steady_clock::now();
    if (!m_port.IsOpen())
        return;
    std::string final;
    std::string lines;
    // Lines that came with the AT exchange still go through OnLine, so a RING is not lost.
    const bool answered = m_port.Command("AT", kCommandWait, &final, &lines) && final == "OK";
    std::string line;
    while (LinetalkModemReply::TakeLine(&lines, &line))
        OnLine(line); // a RING that came meanwhile
    // Stopped, the silence was not waited out: nothing to tell of the modem.
    if (answered || Stopping())
        return;
    m_log(m_path + ": the modem answers nothing, setting it up again");
    if (m_port.IsOpen() && SetUpModem())
        return;
    OnPortLost();
}

bool LinetalkModemLine::Reopen()
{
    // A port that opens but whose modem fails set-up is closed again, so a later pass retries from
    // the start.
    if (m_port.Open(m_path) != LinetalkSerialPort::Status::Ok)
        return false;
    if (!SetUpModem())
    {
        m_port.Close();
        return false;
    }
    m_log(m_path + " is back");
    m_state = FM_STATE_IDLE;
    m_sink(MODEM_EVENT_OPENED, std::string());
    // A phase started while the port was gone got no READY from StartWaiting, because the state
    // was CLOSED; it gets one here.
    if (Waiting())
        m_sink(MODEM_EVENT_READY, std::string());
    return true;
}

// Class 1 where the modem has it: our own T.30 host sees every frame and
// copes with modems whose Class 2 firmware is known to be poor. Otherwise
// Class 2.0 (the standard one) before the older Class 2.
bool LinetalkModemLine::SetUpModem()
{
    const LinetalkModemProbe::Result modem = LinetalkModemProbe::Ask(m_port, kCommandWait);
    if (Stopping())
        return false; // its answers were not waited for
    // Class 1 is tried first; m_modems is 0 when the modem lacks it or its set-up failed.
    // m_classTwo is reset so a reopened modem keeps no earlier dialect.
    m_modems = modem.classOne ? LinetalkModemProbe::SetUpClassOne(m_port, kCommandWait) : 0;
    m_classTwo = nullptr;
    if (m_modems == 0 && modem.classTwoZero &&
        LinetalkClass2Call::SetUp(m_port, LinetalkClass2Call::ClassTwoZero(), kCommandWait))
        m_classTwo = &LinetalkClass2Call::ClassTwoZero();
    else if (m_modems == 0 && modem.classTwo &&
             LinetalkClass2Call::SetUp(m_port, LinetalkClass2Call::ClassTwo(), kCommandWait))
        m_classTwo = &LinetalkClass2Call::ClassTwo();
    if (m_modems == 0 && !m_classTwo)
    {
        // The log tells apart a port where no modem answered AT from one whose modem lists no
        // usable class.
        m_log(m_path + (modem.answered ? ": the modem takes no fax class we receive with (" +
                                             modem.classes + ")"
                                       : ": no modem answers"));
        return false;
    }
    m_log(m_path + ": " + modem.identity + ", classes " + modem.classes + ", receiving in Class " +
          (m_classTwo ? m_classTwo->fclass : "1"));
    return true;
}

void LinetalkModemLine::OnLine(const std::string& line)
{
    // Lines outside a phase or during a call are dropped.
    if (!Waiting() || m_state.load() == FM_STATE_IN_CALL)
        return;
    if (line == "RING")
    {
        // Each RING restarts the give-up clock.
        m_ringing = true;
        m_lastRing = std::chrono::steady_clock::now();
        m_state = FM_STATE_ANSWERABLE;
        m_sink(MODEM_EVENT_RINGING, std::string());
        return;
    }
    // Any other line is forwarded only when it is a recognised caller-id line, already in KEY =
    // value form.
    const std::string callerId = LinetalkModemReply::CallerIdLine(line);
    if (!callerId.empty())
        m_sink(MODEM_EVENT_CALLER_ID, callerId);
}

void LinetalkModemLine::RunCall()
{
    m_sink(MODEM_EVENT_RECV_START, std::string());
    LinetalkClass1Call::Options options;
    options.port = &m_port;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        options.recvFile = m_recvFile;
    }
    // Only the Class 1 runner uses this; a Class 2 dialect chosen in SetUpModem takes over
    // otherwise.
    options.supportedModems = m_modems;
    options.stopRequested = [this] { return Stopping(); };
    options.report = [this](int code) { m_sink(code, std::string()); };
    options.log = m_log;
    int pages = 0;
    const LinetalkClass1Call::Outcome outcome =
        m_classTwo ? LinetalkClass2Call::Run(options, *m_classTwo, &pages)
                   : LinetalkClass1Call::Run(options, &pages);
    m_log("the call ended with " + std::to_string(pages) + " pages");
    // Received gives RECV_OK, Stopped gives nothing, and any other outcome gives RECV_ERROR. Lost
    // goes to OnPortLost, which ends the phase itself.
    if (outcome == LinetalkClass1Call::Outcome::Received)
        m_sink(MODEM_EVENT_RECV_OK, std::string());
    else if (outcome != LinetalkClass1Call::Outcome::Stopped)
        m_sink(MODEM_EVENT_RECV_ERROR, std::string());
    if (outcome == LinetalkClass1Call::Outcome::Lost)
        OnPortLost();
    else
        EndPhase();
}

void LinetalkModemLine::OnPortLost()
{
    // Closing first makes the next Run pass see the port closed and start reopening it; Waiting is
    // read before the phase is ended.
    m_port.Close();
    m_log(m_path + " went away");
    const bool inPhase = Waiting();
    // CLOSED stays until Reopen sets IDLE, since EndPhase and StartWaiting keep it.
    m_state = FM_STATE_CLOSED;
    m_sink(MODEM_EVENT_PORT_LOST, m_path);
    if (inPhase)
        EndPhase();
}

void LinetalkModemLine::EndPhase()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting = false;
        m_answered = false;
    }
    // With m_ringing cleared, the watchdog and lent work resume on the next pass.
    m_ringing = false;
    if (m_state.load() != FM_STATE_CLOSED)
        m_state = FM_STATE_IDLE;
    m_sink(kPhaseEnd, std::string());
}
