#include "LinetalkClass1Call.h"

#include "LinetalkAnswerer.h"
#include "LinetalkModemReply.h"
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
// T.30 wants 75 +/- 20 ms of silence between the end of a received signal
// and our reply: the modem waits for 70 ms of it before we transmit.
const char* const kWaitForSilence = "AT+FRS=7";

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
    std::string frame;
};

struct RxMode
{
    int type = T30_MODEM_NONE;
    int bitRate = 0;
    bool shortTrain = false;
    bool hdlc = false;
};

// The +FRM modulation number of a high-speed receive.
int ModulationCode(const RxMode& mode)
{
    switch (mode.type)
    {
    case T30_MODEM_V27TER:
        return mode.bitRate / 100;
    case T30_MODEM_V29:
        return mode.bitRate / 100;
    case T30_MODEM_V17:
        return mode.bitRate / 100 + (mode.shortTrain ? 2 : 1);
    default:
        return 0;
    }
}

std::string Stuffed(const std::string& frame)
{
    std::string out;
    for (const char byte : frame)
    {
        out += byte;
        if (byte == kDle)
            out += kDle;
    }
    return out + kDle + kEtx;
}

class Session
{
public:
    explicit Session(const LinetalkClass1Call::Options& options) : m_options(options)
    {
        m_answerer.report = options.report;
        m_answerer.log = options.log;
    }
    ~Session()
    {
        if (m_t30)
            t30_free(m_t30);
    }

    LinetalkClass1Call::Outcome Run(int* pages);

private:
    enum class State
    {
        Command,     // the modem waits for a command
        WaitResult,  // a command was sent, its result code is due
        TxConnected, // +FTH=3 connected: the modem takes a frame
        RxData,      // +FRH/+FRM connected: data until DLE ETX
    };
    enum class Purpose
    {
        Answer,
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

    void StartEngine();
    void Feed();
    void TakeData();
    void OnLine(const std::string& line);
    void OnReceiveResult(const std::string& line);
    void Next();
    bool NextAction();
    void StartReceive();
    void Send(const std::string& command, Purpose purpose);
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
    LinetalkAnswerer m_answerer;
    t30_state_t* m_t30 = nullptr;
    std::deque<Action> m_actions;
    RxMode m_rxWanted;
    State m_state = State::Command;
    Purpose m_purpose = Purpose::Answer;
    bool m_dataDone = false; // the receive's data ended (DLE ETX came)
    bool m_dle = false;      // the last data byte was DLE
    bool m_skipLf = false;   // the LF of CONNECT's line end may still come
    bool m_aborting = false; // a receive command is being cut short
    bool m_carrier = false;  // V.21 frames are coming in
    bool m_heard = false;    // a receive ended: silence is due before we transmit
    bool m_hdlcOnce = false; // +FRM heard V.21: take the frames first
    bool m_lost = false;
    bool m_failed = false;
    std::string m_in;
    std::string m_data;
};

LinetalkClass1Call::Outcome Session::Run(int* pages)
{
    Send("ATA", Purpose::Answer);
    const auto start = Clock::now();
    auto tick = start;
    bool stopped = false;
    while (!m_answerer.Ended() && !m_lost && !m_failed)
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
        if (m_options.port->Read(&m_in, kReadWait) != LinetalkSerialPort::Status::Ok)
        {
            m_lost = true;
            break;
        }
        Feed();
        const auto now = Clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - tick).count();
        if (m_t30 && ms > 0)
        {
            tick = now;
            t30_timer_update(m_t30, int(ms) * kSamplesPerMs);
        }
        Next();
    }
    if (m_t30 && !m_answerer.Ended())
        t30_terminate(m_t30);
    if (!m_lost)
        HangUp();
    // Releasing the engine closes the file it wrote.
    if (m_t30)
        t30_free(m_t30);
    m_t30 = nullptr;
    *pages = m_answerer.Pages();
    if (m_lost)
        return LinetalkClass1Call::Outcome::Lost;
    if (stopped)
        return LinetalkClass1Call::Outcome::Stopped;
    return m_answerer.Received() ? LinetalkClass1Call::Outcome::Received
                                 : LinetalkClass1Call::Outcome::Failed;
}

void Session::StartEngine()
{
    m_t30 = t30_init(nullptr, 0, OnSetRx, this, OnSetTx, this, OnSendHdlc, this);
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

void Session::OnSetTx(void* user, int type, int bitRate, int, int)
{
    Action action;
    action.type = type;
    action.bitRate = bitRate;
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
    while (!m_in.empty() && !m_answerer.Ended())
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
    std::string chunk;
    m_dataDone = LinetalkModemReply::TakeData(&m_in, &m_dle, &chunk);
    if (m_purpose == Purpose::Frm && !chunk.empty())
        t30_non_ecm_put_chunk(m_t30, reinterpret_cast<const uint8_t*>(chunk.data()),
                              int(chunk.size()));
    else
        m_data += chunk;
    if (m_dataDone)
        m_state = State::WaitResult;
}

void Session::OnLine(const std::string& line)
{
    Log("modem: " + line);
    if (m_state != State::WaitResult)
        return; // nothing asked: unsolicited words change nothing here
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
        SendStepComplete();
        break;
    case Purpose::Fts:
        m_heard = false;
        m_state = State::Command;
        SendStepComplete();
        break;
    case Purpose::Frs:
        // A modem without +FRS says ERROR: the reply then goes out as it is.
        m_heard = false;
        m_state = State::Command;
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
        m_state = State::RxData;
        m_skipLf = true;
        m_dle = false;
        m_data.clear();
        if (hdlc && !m_carrier)
            t30_hdlc_accept(m_t30, nullptr, SIG_STATUS_CARRIER_UP, 1);
        m_carrier = m_carrier || hdlc;
        if (!hdlc)
            t30_non_ecm_put_bit(m_t30, SIG_STATUS_TRAINING_SUCCEEDED);
        return;
    }
    m_state = State::Command;
    m_aborting = false;
    m_heard = true;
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
    // The frame ends with its two check octets, which the modem tested.
    const bool good = line == "OK" && m_data.size() > 2;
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

void Session::Next()
{
    if (m_answerer.Ended() || !m_t30)
        return;
    if (m_state == State::WaitResult && !m_dataDone && !m_aborting && !m_actions.empty() &&
        (m_purpose == Purpose::Frh || m_purpose == Purpose::Frm))
    {
        // The engine wants to send while we listen: stop listening.
        m_aborting = true;
        m_options.port->Write(std::string(1, kCan));
        return;
    }
    while ((m_state == State::Command || m_state == State::TxConnected) && !m_answerer.Ended() &&
           NextAction())
    {
    }
    if (m_state == State::Command && m_actions.empty() && !m_answerer.Ended())
        StartReceive();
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
        if (action.type == T30_MODEM_NONE || action.type == T30_MODEM_DONE)
        {
            m_actions.pop_front();
            return true;
        }
        Fail("the engine asked to send with modem type " + std::to_string(action.type));
        return false;
    case Action::Kind::Frame:
        if (m_state != State::TxConnected)
        {
            if (m_heard)
                Send(kWaitForSilence, Purpose::Frs);
            else
                Send("AT+FTH=3", Purpose::Fth);
            return false;
        }
        m_options.port->Write(Stuffed(action.frame));
        m_actions.pop_front();
        m_state = State::WaitResult;
        m_purpose = Purpose::Frame;
        return false;
    case Action::Kind::FramesEnd:
        m_actions.pop_front();
        SendStepComplete();
        return true;
    }
    return false;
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
    const int code = ModulationCode(m_rxWanted);
    if (code > 0 && !m_rxWanted.hdlc)
        Send("AT+FRM=" + std::to_string(code), Purpose::Frm);
}

void Session::Send(const std::string& command, Purpose purpose)
{
    Log("host: " + command);
    m_state = State::WaitResult;
    m_purpose = purpose;
    m_dataDone = false;
    if (!m_options.port->Write(command + "\r"))
        m_lost = true;
}

void Session::SendStepComplete()
{
    t30_front_end_status(m_t30, T30_FRONT_END_SEND_STEP_COMPLETE);
}

void Session::Fail(const std::string& why)
{
    Log(why);
    if (m_t30 && !m_answerer.Ended())
        t30_terminate(m_t30);
    m_state = State::Command;
    m_failed = true;
}

void Session::HangUp()
{
    if (m_state == State::WaitResult || m_state == State::RxData)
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
