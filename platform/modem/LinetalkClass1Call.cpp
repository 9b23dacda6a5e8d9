#include "LinetalkClass1Call.h"

#include "LinetalkAnswerer.h"
#include "LinetalkModemReply.h"
#include "LinetalkSender.h"
#include "LinetalkSerialPort.h"

#include <spandsp.h>

#include <chrono>
#include <deque>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;
constexpr char kCan = 0x18; // any character aborts a receive command
constexpr int kSamplesPerMs = 8;
constexpr auto kReadWait = std::chrono::milliseconds(20);
// A T.30 session gives up long before this; the limit only guards the loop.
constexpr auto kCallLimit = std::chrono::minutes(15);
constexpr auto kHangUpWait = std::chrono::milliseconds(3000);
// T.30's timers bound every wait of a call (T2, 6 +/- 1 s: a command is due;
// T4, 3 s +/- 15 %: a response is due). Once a receive has connected, the
// modem hands over data until DLE ETX; this long without a byte, the far
// end is gone and we stop listening.
constexpr auto kDataSilence = std::chrono::seconds(7);
// A modem stops a receive at once when it gets a character; one that does
// not within this time has left the call.
constexpr auto kAbortWait = std::chrono::milliseconds(3000);
// Each signal we send takes a few seconds at most (an NSF frame at 300
// bit/s the longest): a modem silent this long after a command left it.
constexpr auto kReplyLimit = std::chrono::seconds(15);
// After ATA the modem sends CED and listens for the caller's V.21 flags;
// T1 (35 +/- 5 s) bounds how long a caller may take to be heard.
constexpr auto kAnswerLimit = std::chrono::seconds(60);
// The raw data kept to spot a result code that ends it: the longest code
// line and the line end before it.
constexpr size_t kRawTailSize = 32;
// Dialling, ringing out and the far end's answer tone; modems give up on
// their own well within this (S7, usually 50 to 60 s).
constexpr auto kDialWait = std::chrono::seconds(100);
// Page data goes to the modem at the line's bit rate and this far ahead of
// it: enough to bridge a slow turn of our loop, never so much that a modem
// without flow control overflows.
constexpr int kTxLeadMs = 500;
constexpr int kTxChunk = 128;
// T.30 wants 75 +/- 20 ms of silence between the end of a received signal
// and our reply: the modem waits for 70 ms of it before we transmit.
const char* const kWaitForSilence = "AT+FRS=7";
// The same gap between two signals of our own (DCS and the training check,
// a page and its post-page message): the modem stays silent for 70 ms.
const char* const kSilenceGap = "AT+FTS=7";

// What the T.30 engine asked the modem to do, in its order.
struct Action
{
    enum class Kind
    {
        TxMode,
        Frame,
        FramesEnd,
    };
    Kind kind = Kind::TxMode;
    int type = T30_MODEM_NONE;
    int bitRate = 0;
    bool shortTrain = false;
    std::string frame;
};

struct RxMode
{
    int type = T30_MODEM_NONE;
    int bitRate = 0;
    bool shortTrain = false;
    bool hdlc = false;
};

// The +FRM/+FTM modulation number of a high-speed signal.
int ModulationCode(int type, int bitRate, bool shortTrain)
{
    switch (type)
    {
    case T30_MODEM_V27TER:
    case T30_MODEM_V29:
        return bitRate / 100;
    case T30_MODEM_V17:
        return bitRate / 100 + (shortTrain ? 2 : 1);
    default:
        return 0;
    }
}

// Asked of the modem, yet nothing for us to send: after ATD the modem
// sends CNG itself until the far end speaks; NONE and DONE stop nothing
// that runs.
bool NeedsNoSignal(const Action& action)
{
    return action.kind == Action::Kind::TxMode &&
           (action.type == T30_MODEM_CNG || action.type == T30_MODEM_NONE ||
            action.type == T30_MODEM_DONE);
}

bool IsFastModem(int type)
{
    return type == T30_MODEM_V27TER || type == T30_MODEM_V29 || type == T30_MODEM_V17;
}

// Data for the modem: each DLE doubled.
std::string Escaped(const std::string& data)
{
    std::string out;
    for (const char byte : data)
    {
        out += byte;
        if (byte == kDle)
            out += kDle;
    }
    return out;
}

// A whole frame or signal: ended by DLE ETX.
std::string Stuffed(const std::string& frame)
{
    return Escaped(frame) + kDle + kEtx;
}

class Session
{
public:
    explicit Session(const LinetalkClass1Call::Options& options)
        : m_options(options), m_calling(!options.dialNumber.empty())
    {
        m_answerer.report = options.report;
        m_answerer.log = options.log;
        m_sender.report = options.report;
        m_sender.log = options.log;
    }
    ~Session()
    {
        if (m_t30)
            t30_free(m_t30);
    }

    LinetalkClass1Call::Outcome Run(int* pages);
    LinetalkDialResult DialResult() const { return m_dial; }

private:
    enum class State
    {
        Command,     // the modem waits for a command
        WaitResult,  // a command was sent, its result code is due
        TxConnected, // +FTH=3 connected: the modem takes a frame
        TxData,      // +FTM connected: the modem takes the training check or a page
        RxData,      // +FRH/+FRM connected: data until DLE ETX
    };
    enum class Purpose
    {
        Answer,
        Dial,
        Ftm,
        FtmEnd,
        Gap,
        Fth,
        Frame,
        Fts,
        Frs,
        Frh,
        Frm,
    };

    static void OnSetRx(void* user, int type, int bitRate, int shortTrain, int hdlc);
    static void OnSetTx(void* user, int type, int bitRate, int shortTrain, int hdlc);
    static void OnSendHdlc(void* user, const uint8_t msg[], int len);

    bool Ended() const { return m_calling ? m_sender.Ended() : m_answerer.Ended(); }
    LinetalkClass1Call::Outcome Outcome() const;
    void StartEngine();
    void OnDialResult(const std::string& line);
    bool StartTransmit(const Action& action);
    void PumpTxData();
    void Feed();
    void TakeData();
    void OnLine(const std::string& line);
    void OnReceiveResult(const std::string& line);
    void Next();
    void CheckWaitBounds();
    void AbortReceive();
    void DropSilentActions();
    bool Receiving() const { return m_purpose == Purpose::Frh || m_purpose == Purpose::Frm; }
    // The modem takes a frame or page data from us.
    bool Transmitting() const { return m_state == State::TxConnected || m_state == State::TxData; }
    void EnterData();
    bool NextAction();
    void StartReceive();
    void Send(const std::string& command, Purpose purpose);
    void AwaitResult(Purpose purpose);
    void SendStepComplete();
    void CarrierDown();
    void Fail(const std::string& why);
    void HangUp();
    void Log(const std::string& line)
    {
        if (m_options.log)
            m_options.log(line);
    }

    const LinetalkClass1Call::Options& m_options;
    const bool m_calling; // we dialled and send; else we answered and receive
    LinetalkAnswerer m_answerer;
    LinetalkSender m_sender;
    LinetalkDialResult m_dial = LinetalkDialResult::Timeout;
    t30_state_t* m_t30 = nullptr;
    std::deque<Action> m_actions;
    RxMode m_rxWanted;
    State m_state = State::Command;
    Purpose m_purpose = Purpose::Answer;
    bool m_dataDone = false;        // the receive's data ended (DLE ETX came)
    bool m_dle = false;             // the last data byte was DLE
    bool m_skipLf = false;          // the LF of CONNECT's line end may still come
    bool m_aborting = false;        // a receive command is being cut short
    bool m_carrier = false;         // V.21 frames are coming in
    bool m_heard = false;           // a receive ended: silence is due before we transmit
    bool m_spoke = false;           // a signal of ours ended: a gap is due before the next
    Clock::time_point m_txStart;    // +FTM connected
    Clock::time_point m_waitStart;  // the result code due since
    Clock::time_point m_lastData;   // data mode: the last byte came
    Clock::time_point m_abortStart; // a receive was cut short
    std::string m_rawTail;          // data mode: the last raw bytes
    long m_txBytes = 0;             // data bytes handed to the modem since
    bool m_hdlcOnce = false;        // +FRM heard V.21: take the frames first
    bool m_lost = false;
    bool m_failed = false;
    std::string m_in;
    std::string m_data;
};

LinetalkClass1Call::Outcome Session::Run(int* pages)
{
    if (m_calling)
        Send(LinetalkDial::Command(m_options.dialNumber), Purpose::Dial);
    else
        Send("ATA", Purpose::Answer);
    const auto start = Clock::now();
    auto tick = start;
    bool stopped = false;
    while (!Ended() && !m_lost && !m_failed)
    {
        if (m_options.stopRequested && m_options.stopRequested())
        {
            stopped = true;
            break;
        }
        if (Clock::now() - start > kCallLimit)
        {
            Fail("the call takes too long");
            break;
        }
        if (!m_t30 && m_purpose == Purpose::Dial && Clock::now() - start > kDialWait)
        {
            Fail("no result to the dial command");
            break;
        }
        if (m_options.port->Read(&m_in, kReadWait) != LinetalkSerialPort::Status::Ok)
        {
            m_lost = true;
            break;
        }
        Feed();
        CheckWaitBounds();
        const auto now = Clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - tick).count();
        if (m_t30 && ms > 0)
        {
            tick = now;
            t30_timer_update(m_t30, int(ms) * kSamplesPerMs);
        }
        Next();
    }
    if (m_t30 && !Ended())
        t30_terminate(m_t30);
    if (m_lost)
        m_dial = m_t30 ? m_dial : LinetalkDialResult::PortLost;
    else
        HangUp();
    // Releasing the engine closes the file it wrote.
    if (m_t30)
        t30_free(m_t30);
    m_t30 = nullptr;
    *pages = m_calling ? m_sender.Pages() : m_answerer.Pages();
    if (m_lost)
        return LinetalkClass1Call::Outcome::Lost;
    if (stopped)
        return LinetalkClass1Call::Outcome::Stopped;
    return Outcome();
}

LinetalkClass1Call::Outcome Session::Outcome() const
{
    if (m_calling && m_dial != LinetalkDialResult::Connected)
        return LinetalkClass1Call::Outcome::NotConnected;
    if (m_calling)
        return m_sender.Sent() ? LinetalkClass1Call::Outcome::Sent
                               : LinetalkClass1Call::Outcome::Failed;
    return m_answerer.Received() ? LinetalkClass1Call::Outcome::Received
                                 : LinetalkClass1Call::Outcome::Failed;
}

void Session::StartEngine()
{
    m_t30 = t30_init(nullptr, m_calling ? 1 : 0, OnSetRx, this, OnSetTx, this, OnSendHdlc, this);
    if (m_calling)
        m_sender.SetUp(m_t30, m_options.sendFile);
    else
        m_answerer.SetUp(m_t30, m_options.recvFile);
    t30_set_ecm_capability(m_t30, 0);
    if (m_options.supportedModems)
        t30_set_supported_modems(m_t30, m_options.supportedModems);
    t30_restart(m_t30);
}

void Session::OnSetRx(void* user, int type, int bitRate, int shortTrain, int hdlc)
{
    auto* self = static_cast<Session*>(user);
    self->m_rxWanted = {type, bitRate, shortTrain != 0, hdlc != 0};
}

void Session::OnSetTx(void* user, int type, int bitRate, int shortTrain, int)
{
    Action action;
    action.type = type;
    action.bitRate = bitRate;
    action.shortTrain = shortTrain != 0;
    static_cast<Session*>(user)->m_actions.push_back(action);
}

void Session::OnSendHdlc(void* user, const uint8_t msg[], int len)
{
    Action action;
    action.kind = len > 0 ? Action::Kind::Frame : Action::Kind::FramesEnd;
    if (len > 0)
        action.frame.assign(reinterpret_cast<const char*>(msg), size_t(len));
    static_cast<Session*>(user)->m_actions.push_back(action);
}

void Session::Feed()
{
    std::string line;
    while (!m_in.empty() && !Ended())
    {
        if (m_state == State::RxData)
        {
            TakeData();
            continue;
        }
        if (!LinetalkModemReply::TakeLine(&m_in, &line))
            break;
        OnLine(line);
    }
}

// Data after CONNECT: DLE DLE stands for DLE, DLE ETX ends it.
void Session::TakeData()
{
    if (m_skipLf && m_in[0] == '\n')
        m_in.erase(0, 1);
    m_skipLf = false;
    const std::string raw = m_in;
    std::string chunk;
    m_dataDone = LinetalkModemReply::TakeData(&m_in, &m_dle, &chunk);
    m_lastData = Clock::now();
    m_rawTail += raw.substr(0, raw.size() - m_in.size());
    if (m_rawTail.size() > kRawTailSize)
        m_rawTail.erase(0, m_rawTail.size() - kRawTailSize);
    if (m_purpose == Purpose::Frm && !chunk.empty())
        t30_non_ecm_put_chunk(m_t30, reinterpret_cast<const uint8_t*>(chunk.data()),
                              int(chunk.size()));
    else
        m_data += chunk;
    if (m_dataDone)
    {
        AwaitResult(m_purpose);
        m_dataDone = true;
        return;
    }
    // The far end went mid-signal, or we cut the receive short: the modem
    // says so in place of DLE ETX.
    const std::string code = LinetalkModemReply::ResultEndingData(m_rawTail, m_aborting);
    if (code.empty())
        return;
    Log("modem: " + code + " (in data)");
    // The code and its line ends are no part of the frame.
    m_data.erase(std::min(m_data.rfind(code), m_data.size()));
    const size_t kept = m_data.find_last_not_of("\r\n");
    m_data.erase(kept == std::string::npos ? 0 : kept + 1);
    AwaitResult(m_purpose);
    m_dataDone = true;
    OnReceiveResult(code);
}

void Session::OnLine(const std::string& line)
{
    Log("modem: " + line);
    if (Transmitting())
    {
        // A modem says a result only once it has left the signal we hand
        // it (NO CARRIER: the far end went; ERROR; an OK before our end of
        // data): whatever we wrote on would reach it as commands.
        if (LinetalkModemReply::IsFinal(line))
            Fail("the modem left the signal we send: " + line);
        return;
    }
    if (m_state != State::WaitResult)
        return; // nothing asked: unsolicited words change nothing here
    if (m_purpose == Purpose::Dial)
    {
        OnDialResult(line);
        return;
    }
    if (m_purpose == Purpose::Frh || m_purpose == Purpose::Frm)
    {
        OnReceiveResult(line);
        return;
    }
    if (!LinetalkModemReply::IsFinal(line))
        return;
    const bool connect = line == "CONNECT";
    switch (m_purpose)
    {
    case Purpose::Answer:
        if (!connect)
            return Fail("the modem did not connect: " + line);
        m_state = State::TxConnected; // the modem sends CED, then takes V.21 frames
        StartEngine();
        break;
    case Purpose::Fth:
        if (!connect)
            return Fail("+FTH=3: " + line);
        m_state = State::TxConnected;
        break;
    case Purpose::Frame:
        if (!connect && line != "OK")
            return Fail("sending a frame: " + line);
        m_state = connect ? State::TxConnected : State::Command;
        m_spoke = !connect; // OK: the last frame is out, the carrier off
        SendStepComplete();
        break;
    case Purpose::Fts:
        m_heard = false;
        m_spoke = false;
        m_state = State::Command;
        SendStepComplete();
        break;
    case Purpose::Frs:
        // A modem without +FRS says ERROR: the reply then goes out as it is.
        m_heard = false;
        m_spoke = false;
        m_state = State::Command;
        break;
    case Purpose::Gap:
        m_spoke = false;
        m_state = State::Command;
        break;
    case Purpose::Ftm:
        if (!connect)
            return Fail("+FTM: " + line);
        m_state = State::TxData;
        m_txStart = Clock::now();
        m_txBytes = 0;
        break;
    case Purpose::FtmEnd:
        if (line != "OK")
            return Fail("sending data: " + line);
        m_state = State::Command;
        m_spoke = true;
        m_actions.pop_front();
        SendStepComplete();
        break;
    default:
        break;
    }
}

void Session::OnReceiveResult(const std::string& line)
{
    if (!LinetalkModemReply::IsFinal(line))
        return;
    const bool hdlc = m_purpose == Purpose::Frh;
    if (line == "CONNECT" && !m_dataDone)
    {
        EnterData();
        if (hdlc && !m_carrier)
            t30_hdlc_accept(m_t30, nullptr, SIG_STATUS_CARRIER_UP, 1);
        m_carrier = m_carrier || hdlc;
        if (!hdlc)
            t30_non_ecm_put_bit(m_t30, SIG_STATUS_TRAINING_SUCCEEDED);
        return;
    }
    m_state = State::Command;
    const bool aborted = m_aborting;
    m_aborting = false;
    m_heard = true;
    m_spoke = false;
    if (line == "+FCERROR" && !hdlc)
        m_hdlcOnce = true; // the far end speaks V.21: a frame comes instead
    if (!m_dataDone)
    {
        // No frame came, or we stopped listening: the frames are over.
        if (m_carrier)
            CarrierDown();
        // A modem refuses to listen only when it is no longer in a call.
        if (line == "ERROR")
            Fail("the modem left the call");
        return;
    }
    m_dataDone = false;
    if (!hdlc)
    {
        t30_non_ecm_put_bit(m_t30, SIG_STATUS_CARRIER_DOWN);
        return;
    }
    // The frame ends with its two check octets, which the modem tested; a
    // frame cut short by our abort is not whole, whatever the modem says.
    const bool good = line == "OK" && !aborted && m_data.size() > 2;
    if (m_data.size() > 2)
        t30_hdlc_accept(m_t30, reinterpret_cast<const uint8_t*>(m_data.data()),
                        int(m_data.size() - 2), good ? 1 : 0);
    const bool final = m_data.size() < 2 || (uint8_t(m_data[1]) & 0x10) != 0;
    if (final || !good)
        CarrierDown();
}

void Session::CarrierDown()
{
    m_carrier = false;
    if (m_t30)
        t30_hdlc_accept(m_t30, nullptr, SIG_STATUS_CARRIER_DOWN, 1);
}

// The modem's answer to ATD: CONNECT when fax flags came (the modem then
// hands over the first frame as after +FRH=3), else why the call failed.
void Session::OnDialResult(const std::string& line)
{
    if (!LinetalkDial::IsDialResult(line))
        return;
    m_dial = LinetalkDial::ResultOf(line);
    Log(std::string("dialled: ") + LinetalkDial::Name(m_dial));
    if (m_dial != LinetalkDialResult::Connected)
    {
        m_state = State::Command;
        m_failed = true;
        return;
    }
    StartEngine();
    m_purpose = Purpose::Frh;
    EnterData();
    m_carrier = true;
    t30_hdlc_accept(m_t30, nullptr, SIG_STATUS_CARRIER_UP, 1);
}

void Session::Next()
{
    if (Ended() || !m_t30 || m_failed || m_lost)
        return;
    if (m_state == State::TxData)
    {
        PumpTxData();
        return;
    }
    const bool listening =
        (m_state == State::WaitResult && !m_dataDone) || m_state == State::RxData;
    if (listening && Receiving() && !m_aborting)
    {
        DropSilentActions();
        // The engine wants to send while we listen (a T.30 timer ran out,
        // DCN is due): stop listening, in data mode too.
        if (!m_actions.empty())
            AbortReceive();
        return;
    }
    while ((m_state == State::Command || m_state == State::TxConnected) && !Ended() && NextAction())
    {
    }
    if (m_state == State::Command && m_actions.empty() && !Ended())
        StartReceive();
}

// The engine names CNG as the dial is answered, while the far end's flags
// still precede its first frame: what asks no signal of us is done while we
// listen, and only a signal of ours cuts the receive short.
void Session::DropSilentActions()
{
    while (!m_actions.empty() && NeedsNoSignal(m_actions.front()))
        m_actions.pop_front();
}

// Data mode after CONNECT to +FRH/+FRM (or to ATD): DLE ETX ends it.
void Session::EnterData()
{
    m_state = State::RxData;
    m_skipLf = true;
    m_dle = false;
    m_data.clear();
    m_rawTail = "\n"; // CONNECT's line end
    m_lastData = Clock::now();
}

void Session::AbortReceive()
{
    Log("host: CAN");
    m_aborting = true;
    m_abortStart = Clock::now();
    if (!m_options.port->Write(std::string(1, kCan)))
        m_lost = true;
}

// Every wait on the modem ends: data that stops, a receive the modem will
// not cut short, a command it never answers.
void Session::CheckWaitBounds()
{
    if (m_lost || m_failed || Ended())
        return;
    const auto now = Clock::now();
    if (m_aborting && now - m_abortStart > kAbortWait)
        return Fail("the modem does not stop receiving");
    if (m_state == State::RxData && !m_aborting && now - m_lastData > kDataSilence)
    {
        Log("no data from the modem for " + std::to_string(kDataSilence.count()) + " s");
        return AbortReceive();
    }
    // Listening for a signal: the engine's timers (T1, T2, T4) end that
    // wait by asking to send, which aborts it.
    if (m_state != State::WaitResult || m_purpose == Purpose::Dial || (Receiving() && !m_dataDone))
        return;
    const auto limit = m_purpose == Purpose::Answer ? kAnswerLimit : kReplyLimit;
    if (now - m_waitStart > limit)
        Fail("the modem answers nothing");
}

// Does the next asked action, or starts it; false when none is left or one
// now waits for the modem.
bool Session::NextAction()
{
    if (m_actions.empty())
        return false;
    Action& action = m_actions.front();
    switch (action.kind)
    {
    case Action::Kind::TxMode:
        if (action.type == T30_MODEM_V21)
        {
            // +FTH=3 goes out with the first frame: the engine may hand
            // over the frame before it names the modem.
            m_actions.pop_front();
            return true;
        }
        if (action.type == T30_MODEM_PAUSE && m_state == State::Command && action.bitRate >= 10)
        {
            const int tens = (action.bitRate + 9) / 10; // never shorter than asked
            m_actions.pop_front();
            Send("AT+FTS=" + std::to_string(tens), Purpose::Fts);
            return false;
        }
        if (action.type == T30_MODEM_CED || action.type == T30_MODEM_PAUSE)
        {
            // After ATA the modem sends CED itself; short pauses need no command.
            m_actions.pop_front();
            SendStepComplete();
            return true;
        }
        if (NeedsNoSignal(action))
        {
            m_actions.pop_front();
            return true;
        }
        if (IsFastModem(action.type))
            return m_state == State::Command && StartTransmit(action);
        Fail("the engine asked to send with modem type " + std::to_string(action.type));
        return false;
    case Action::Kind::Frame:
        if (m_state != State::TxConnected)
        {
            if (m_heard)
                Send(kWaitForSilence, Purpose::Frs);
            else if (m_spoke)
                Send(kSilenceGap, Purpose::Gap);
            else
                Send("AT+FTH=3", Purpose::Fth);
            return false;
        }
        if (!m_options.port->Write(Stuffed(action.frame)))
            m_lost = true;
        m_actions.pop_front();
        AwaitResult(Purpose::Frame);
        return false;
    case Action::Kind::FramesEnd:
        m_actions.pop_front();
        SendStepComplete();
        return true;
    }
    return false;
}

// The training check or a page: first the silence T.30 sets before it,
// then +FTM at the engine's modulation. Always false: the modem answers.
bool Session::StartTransmit(const Action& action)
{
    if (m_heard)
        Send(kWaitForSilence, Purpose::Frs);
    else if (m_spoke)
        Send(kSilenceGap, Purpose::Gap);
    else
        Send("AT+FTM=" +
                 std::to_string(ModulationCode(action.type, action.bitRate, action.shortTrain)),
             Purpose::Ftm);
    return false;
}

// Hands the engine's data to the modem at the line's pace; its end (the
// engine gives less than asked) closes the signal with DLE ETX.
void Session::PumpTxData()
{
    const Action& action = m_actions.front();
    const long elapsedMs = long(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_txStart).count());
    const long due = (elapsedMs + kTxLeadMs) * action.bitRate / 8000;
    uint8_t chunk[kTxChunk];
    while (m_txBytes < due)
    {
        const int got = t30_non_ecm_get_chunk(m_t30, chunk, kTxChunk);
        const std::string bytes(reinterpret_cast<char*>(chunk), size_t(std::max(got, 0)));
        m_txBytes += long(bytes.size());
        if (!m_options.port->Write(got == kTxChunk ? Escaped(bytes) : Stuffed(bytes)))
        {
            m_lost = true;
            return;
        }
        if (got < kTxChunk)
        {
            AwaitResult(Purpose::FtmEnd);
            return;
        }
    }
}

void Session::StartReceive()
{
    // After a frame that is not the last, the far end's carrier is still up:
    // the next frame follows at once and +FRM would miss it.
    if (m_hdlcOnce || m_carrier || (m_rxWanted.type == T30_MODEM_V21 && m_rxWanted.hdlc))
    {
        m_hdlcOnce = false;
        Send("AT+FRH=3", Purpose::Frh);
        return;
    }
    const int code = ModulationCode(m_rxWanted.type, m_rxWanted.bitRate, m_rxWanted.shortTrain);
    if (code > 0 && !m_rxWanted.hdlc)
        Send("AT+FRM=" + std::to_string(code), Purpose::Frm);
}

void Session::Send(const std::string& command, Purpose purpose)
{
    Log("host: " + command);
    AwaitResult(purpose);
    if (!m_options.port->Write(command + "\r"))
        m_lost = true;
}

void Session::AwaitResult(Purpose purpose)
{
    m_state = State::WaitResult;
    m_purpose = purpose;
    m_dataDone = false;
    m_waitStart = Clock::now();
}

void Session::SendStepComplete()
{
    t30_front_end_status(m_t30, T30_FRONT_END_SEND_STEP_COMPLETE);
}

void Session::Fail(const std::string& why)
{
    Log(why);
    if (m_t30 && !Ended())
        t30_terminate(m_t30);
    m_state = State::Command;
    m_failed = true;
}

void Session::HangUp()
{
    if (m_state == State::TxData)
        m_options.port->Write(std::string(1, kDle) + kEtx);
    else if (m_state == State::WaitResult || m_state == State::RxData)
        m_options.port->Write(std::string(1, kCan));
    std::string final;
    m_options.port->Command("ATH0", kHangUpWait, &final, nullptr);
}
} // namespace

LinetalkClass1Call::Outcome LinetalkClass1Call::Run(const Options& options, int* pages)
{
    Session session(options);
    return session.Run(pages);
}

LinetalkClass1Call::Outcome LinetalkClass1Call::Dial(const Options& options, int* pages,
                                                     LinetalkDialResult* dial)
{
    Session session(options);
    const Outcome outcome = session.Run(pages);
    *dial = session.DialResult();
    return outcome;
}
