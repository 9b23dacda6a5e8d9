#include "EmulatedModem.h"

#include "PseudoTerminal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr int kBlock = 160; // 20 ms at 8000 samples a second
constexpr int kBlockMs = 20;
// How much faster than a phone line the audio runs while it runs.
constexpr int kSpeed = 10;

bool InCommandMode(t31_state_t* modem)
{
    return modem->at_state.at_rx_mode == AT_MODE_OFFHOOK_COMMAND ||
           modem->at_state.at_rx_mode == AT_MODE_ONHOOK_COMMAND;
}

bool HostWaitsForCommand(t31_state_t* modem)
{
    return InCommandMode(modem) && !modem->at_state.dte_is_waiting;
}
// A fast signal the caller modem sends: the training check or a page.
bool IsFastTransmit(int modem)
{
    return modem == FAX_MODEM_V17_TX || modem == FAX_MODEM_V27TER_TX || modem == FAX_MODEM_V29_TX;
}

} // namespace

long EmulatedModem::NowMs()
{
    using namespace std::chrono;
    return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

EmulatedModem::EmulatedModem(Pace pace) : m_pace(pace)
{
    Open();
    if (pace == Pace::RealTime)
        OpenCallerModem();
    m_thread = std::thread([this] { Run(); });
}

EmulatedModem::~EmulatedModem()
{
    m_stop = true;
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    Close();
    CloseCallerModem();
}

void EmulatedModem::Open()
{
    m_master = PseudoTerminal::Open(&m_slavePath);
    if (m_master < 0)
        return;
    m_modem = t31_init(nullptr, OnAtTx, this, OnModemControl, this, nullptr, nullptr);
    t31_set_transmit_on_idle(m_modem, 1);
}

void EmulatedModem::OpenCallerModem()
{
    m_callerMaster = PseudoTerminal::Open(&m_callerPath);
    if (m_callerMaster < 0)
        return;
    m_callerModem =
        t31_init(nullptr, OnCallerAtTx, this, OnCallerModemControl, this, nullptr, nullptr);
    t31_set_transmit_on_idle(m_callerModem, 1);
}

void EmulatedModem::UnplugCallerModem()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callerDialled = false;
    CloseCallerModem();
    DropLine();
}

void EmulatedModem::PlugCallerModemIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseCallerModem();
    OpenCallerModem();
    m_callerCts = true;
}

void EmulatedModem::CloseCallerModem()
{
    if (m_callerModem)
        t31_free(m_callerModem);
    m_callerModem = nullptr;
    if (m_callerMaster >= 0)
        ::close(m_callerMaster);
    m_callerMaster = -1;
}

void EmulatedModem::Close()
{
    if (m_caller)
        fax_free(m_caller);
    m_caller = nullptr;
    if (m_modem)
        t31_free(m_modem);
    m_modem = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    m_calling = false;
    m_offHook = false;
}

void EmulatedModem::Reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Close();
    Open();
}

void EmulatedModem::PlaceCall(const Call& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_modem)
        return;
    m_call = call;
    m_calling = !CallFromModem(); // a caller modem's call rings when it dials
    m_ringsDone = 0;
    m_firstRingMs = 0;
    m_callerFastSignals = 0;
    m_callerFrameSignals = 0;
    m_hostFrameSignals = 0;
    m_callerTxModem = -1;
    m_hostTxModem = -1;
    m_nextRingMs = NowMs();
    m_answerAsked = false;
    m_offHook = false;
    m_cut = false;
    m_audioMs = 0;
    m_cutAtMs = -1;
    m_dropAtMs = -1;
    m_callerDropped = false;
    m_afterDrop.clear();
    m_hangUpAfterDropMs = -1;
    m_pageStarts = 0;
    m_callerCompletion = -1;
    m_pagesSent = 0;
    m_hostHungUp = false;
    m_lineDropped = false;
    m_callerGone = false;
    m_eopSent = false;
    m_callerSilent = false;
    at_reset_call_info(&m_modem->at_state);
    for (const auto& [id, value] : call.callerId)
        at_set_call_info(&m_modem->at_state, id.c_str(), value.c_str());
    if (m_caller)
        fax_free(m_caller);
    m_caller = nullptr;
    if (CallFromModem())
        return;
    m_caller = fax_init(nullptr, 1);
    t30_state_t* t30 = fax_get_t30_state(m_caller);
    t30_set_tx_ident(t30, "Emulated caller");
    t30_set_tx_file(t30, call.sendFile.c_str(), -1, -1);
    t30_set_phase_d_handler(t30, OnPageSent, this);
    t30_set_phase_e_handler(t30, OnCallerEnd, this);
    t30_set_real_time_frame_handler(t30, OnCallerFrame, this);
    fax_set_transmit_on_idle(m_caller, 1);
}

std::string EmulatedModem::DialledNumber()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dialled;
}

bool EmulatedModem::CallerDropped()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callerDropped;
}

std::string EmulatedModem::WrittenAfterDrop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_afterDrop;
}

long EmulatedModem::HangUpAfterDropMs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hangUpAfterDropMs;
}

void EmulatedModem::Run()
{
    while (!m_stop)
    {
        int master = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            master = m_master;
        }
        if (master >= 0)
        {
            pollfd in{master, POLLIN, 0};
            ::poll(&in, 1, 2);
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_master < 0)
            continue;
        ServePort();
        ServeCallerPort();
        if (m_busyDue && m_callerModem)
        {
            m_busyDue = false;
            t31_call_event(m_callerModem, AT_CALL_EVENT_BUSY);
        }
        if (m_calling && !m_offHook && !m_answerAsked)
            Ring();
        if (m_answerAsked && m_modem)
            Answer();
        if (m_offHook && m_pace == Pace::Fast)
            PumpAudio();
        else if (m_offHook)
            PumpRealTime();
    }
}

void EmulatedModem::Answer()
{
    m_answerAsked = false;
    m_offHook = true;
    m_wallPumpMs = NowMs();
    m_budgetMs = 0;
    m_lineStartMs = m_wallPumpMs;
    m_blocksPlayed = 0;
    t31_call_event(m_modem, AT_CALL_EVENT_ANSWERED);
    if (CallFromModem() && m_callerModem)
        t31_call_event(m_callerModem, AT_CALL_EVENT_CONNECTED);
}

void EmulatedModem::ServePort()
{
    char buffer[1024];
    const ssize_t got = ::read(m_master, buffer, sizeof buffer);
    if (got > 0 && !m_deaf)
        t31_at_rx(m_modem, buffer, int(got));
    else if (got > 0)
        m_ignored += got;
}

// The caller modem's program writes only while the modem takes data: the
// pseudo-terminal holds the rest, as flow control would.
void EmulatedModem::ServeCallerPort()
{
    // A hold left from a call that ended must not keep commands out.
    if (m_callerMaster < 0 || (!m_callerCts && !InCommandMode(m_callerModem)))
        return;
    char buffer[512];
    const ssize_t got = ::read(m_callerMaster, buffer, sizeof buffer);
    if (got > 0 && m_callerDropped)
    {
        m_afterDrop.append(buffer, size_t(got));
        if (m_hangUpAfterDropMs < 0 && m_afterDrop.find("ATH") != std::string::npos)
            m_hangUpAfterDropMs = NowMs() - m_droppedAtMs;
    }
    if (got > 0)
        t31_at_rx(m_callerModem, buffer, int(got));
    else if (got < 0 && errno == EIO && m_callerDialled)
    {
        // The program ended (or was killed): its modem hangs up, as on a
        // dropped DTR, and takes commands again whatever it was doing.
        m_callerDialled = false;
        t31_call_event(m_callerModem, AT_CALL_EVENT_HANGUP);
        at_set_at_rx_mode(&m_callerModem->at_state, AT_MODE_ONHOOK_COMMAND);
        m_callerCts = true;
        CallerHangsUp();
    }
}

void EmulatedModem::Ring()
{
    const long now = NowMs();
    if (now < m_nextRingMs)
        return;
    if (m_ringsDone >= m_call.rings)
    {
        m_calling = false; // the caller gives up
        if (m_callerModem && CallFromModem() && m_callerDialled)
            t31_call_event(m_callerModem, AT_CALL_EVENT_NO_ANSWER);
        return;
    }
    if (m_ringsDone == 0)
        m_firstRingMs = now;
    ++m_ringsDone;
    m_nextRingMs = now + m_call.ringGapMs;
    t31_call_event(m_modem, AT_CALL_EVENT_ALERTING);
}

void EmulatedModem::PumpAudio()
{
    const long now = NowMs();
    const long elapsed = now - m_wallPumpMs;
    m_wallPumpMs = now;
    if (HostWaitsForCommand(m_modem))
        return; // the line stands still
    m_budgetMs = std::min<long>(m_budgetMs + elapsed * kSpeed, 400);
    for (; m_budgetMs >= kBlockMs && m_offHook && m_modem && !HostWaitsForCommand(m_modem);
         m_budgetMs -= kBlockMs)
        PlayBlock();
}

// One block every 20 ms of the steady clock since the answer, in command
// mode too; a late thread plays the blocks due at once.
void EmulatedModem::PumpRealTime()
{
    const long due = (NowMs() - m_lineStartMs) / kBlockMs;
    for (; m_blocksPlayed < due && m_offHook && m_modem; ++m_blocksPlayed)
        PlayBlock();
}

// 20 ms of the line both ways, unless the cut due closes the port.
void EmulatedModem::PlayBlock()
{
    if (m_cutAtMs >= 0 && m_audioMs >= m_cutAtMs && !m_cut)
    {
        Cut();
        if (m_master < 0)
            return;
    }
    int16_t toModem[kBlock];
    int16_t toCaller[kBlock];
    int made = 0;
    if (m_dropAtMs >= 0 && m_audioMs >= m_dropAtMs && !m_callerDropped)
    {
        DropUnderCaller();
        return;
    }
    if (m_callerModem && CallFromModem() && !m_callerGone)
    {
        made = t31_tx(m_callerModem, toModem, kBlock);
        CountCallerSignal();
    }
    else if (m_caller && !m_cut && !m_callerSilent)
        made = fax_tx(m_caller, toModem, kBlock);
    std::memset(toModem + made, 0, size_t(kBlock - made) * sizeof(int16_t));
    made = t31_tx(m_modem, toCaller, kBlock);
    CountHostSignal();
    std::memset(toCaller + made, 0, size_t(kBlock - made) * sizeof(int16_t));
    t31_rx(m_modem, toModem, kBlock);
    if (m_callerModem && CallFromModem() && !m_callerGone)
        t31_rx(m_callerModem, toCaller, kBlock);
    else if (m_caller && !m_cut)
        fax_rx(m_caller, toCaller, kBlock);
    m_audioMs += kBlockMs;
}

void EmulatedModem::CountCallerSignal()
{
    const int modem = m_callerModem->modem;
    if (modem != m_callerTxModem && IsFastTransmit(modem))
    {
        // The training check is the first fast signal, page n the n+1st.
        ++m_callerFastSignals;
        if (m_call.dropInCallerPage > 0 && m_callerFastSignals == m_call.dropInCallerPage + 1)
            m_dropAtMs = m_audioMs + m_call.cutAfterMs;
    }
    if (modem != m_callerTxModem && modem == FAX_MODEM_V21_TX)
        ++m_callerFrameSignals;
    m_callerTxModem = modem;
}

void EmulatedModem::CountHostSignal()
{
    const int modem = m_modem->modem;
    if (modem != m_hostTxModem && modem == FAX_MODEM_V21_TX)
        ++m_hostFrameSignals;
    m_hostTxModem = modem;
}

// The caller's side hangs up: the answering modem hears the line drop.
void EmulatedModem::CallerHangsUp()
{
    if (m_call.callerStaysOnLine)
        return;
    if (m_call.hangUpUnheard && m_offHook)
        m_callerGone = true;
    else
        DropLine();
}

void EmulatedModem::DropLine()
{
    m_calling = false;
    if (!m_offHook)
        return;
    m_offHook = false;
    m_lineDropped = true; // the host still hangs up its side
    t31_call_event(m_modem, AT_CALL_EVENT_HANGUP);
}

// The far end hangs up while the caller modem sends. What its program wrote
// up to now is taken first, so that only what it writes after it could
// read the NO CARRIER is kept apart.
void EmulatedModem::DropUnderCaller()
{
    char buffer[512];
    while (::read(m_callerMaster, buffer, sizeof buffer) > 0)
    {
    }
    m_callerDropped = true;
    m_droppedAtMs = NowMs();
    m_callerGone = true; // its modem sends no more
    const char* const noCarrier = "\r\nNO CARRIER\r\n";
    PseudoTerminal::WriteAll(m_callerMaster, reinterpret_cast<const uint8_t*>(noCarrier),
                             std::strlen(noCarrier), 20);
    at_set_at_rx_mode(&m_callerModem->at_state, AT_MODE_ONHOOK_COMMAND);
    m_callerCts = true;
    DropLine();
}

// The caller hangs up, or the port goes away with the modem.
void EmulatedModem::Cut()
{
    m_cut = true;
    if (m_call.closePort)
    {
        Close();
        return;
    }
    t31_call_event(m_modem, AT_CALL_EVENT_HANGUP);
}

int EmulatedModem::OnAtTx(at_state_t*, void* user, const uint8_t* buf, size_t len)
{
    PseudoTerminal::WriteAll(static_cast<EmulatedModem*>(user)->m_master, buf, len, 100);
    return int(len);
}

int EmulatedModem::OnCallerAtTx(at_state_t*, void* user, const uint8_t* buf, size_t len)
{
    // A short wait: a killed program reads nothing, and the line must go on.
    PseudoTerminal::WriteAll(static_cast<EmulatedModem*>(user)->m_callerMaster, buf, len, 20);
    return int(len);
}

int EmulatedModem::OnModemControl(t31_state_t*, void* user, int op, const char*)
{
    auto* self = static_cast<EmulatedModem*>(user);
    if (op == AT_MODEM_CONTROL_ANSWER && self->m_calling)
        self->m_answerAsked = true;
    else if ((op == AT_MODEM_CONTROL_HANGUP || op == AT_MODEM_CONTROL_ONHOOK) &&
             (self->m_offHook || self->m_lineDropped))
    {
        self->m_lineDropped = false;
        self->m_hostHungUp = true;
        self->m_offHook = false;
        self->m_calling = false;
        if (self->m_callerModem && self->CallFromModem() && self->m_callerDialled)
            t31_call_event(self->m_callerModem, AT_CALL_EVENT_HANGUP);
    }
    return 0;
}

int EmulatedModem::OnCallerModemControl(t31_state_t*, void* user, int op, const char* num)
{
    auto* self = static_cast<EmulatedModem*>(user);
    switch (op)
    {
    case AT_MODEM_CONTROL_CALL:
        self->m_callerDialled = true;
        self->m_callerHungUp = false;
        self->m_dialled = num ? num : "";
        // Told on the modem's next turn, not from inside its own command.
        self->m_busyDue = self->m_call.busy;
        self->m_calling = self->CallFromModem() && !self->m_call.busy;
        self->m_nextRingMs = NowMs();
        break;
    case AT_MODEM_CONTROL_HANGUP:
    case AT_MODEM_CONTROL_ONHOOK:
        if (!self->m_callerDialled)
            break;
        self->m_callerHungUp = true;
        self->m_callerDialled = false;
        self->CallerHangsUp();
        break;
    case AT_MODEM_CONTROL_CTS:
        self->m_callerCts = num != nullptr;
        break;
    default:
        break;
    }
    return 0;
}

int EmulatedModem::OnPageSent(t30_state_t*, void* user, int)
{
    ++static_cast<EmulatedModem*>(user)->m_pagesSent;
    return T30_ERR_OK;
}

void EmulatedModem::OnCallerEnd(t30_state_t*, void* user, int completion)
{
    static_cast<EmulatedModem*>(user)->m_callerCompletion = completion;
}

// Page n starts after the confirmation of the training (page 1) or of the
// page before: the cut is timed from there.
void EmulatedModem::OnCallerFrame(t30_state_t*, void* user, int incoming, const uint8_t msg[],
                                  int len)
{
    auto* self = static_cast<EmulatedModem*>(user);
    if (len >= 3)
        self->AfterCallerFrame(incoming != 0, msg[2] & 0xFE);
    if (!incoming || len < 3 || self->m_call.cutInPage <= 0 || self->m_cutAtMs >= 0)
        return;
    const uint8_t fcf = msg[2] & 0xFE;
    if ((fcf == (T30_CFR & 0xFE) && self->m_pageStarts == 0) || fcf == (T30_MCF & 0xFE))
        ++self->m_pageStarts;
    if (self->m_pageStarts == self->m_call.cutInPage)
        self->m_cutAtMs = self->m_audioMs + self->m_call.cutAfterMs;
}

// Once the last page is confirmed the caller keeps still or hangs up at the
// next block, before its DCN could go out.
void EmulatedModem::AfterCallerFrame(bool incoming, uint8_t fcf)
{
    const auto is = [fcf](uint8_t frame) { return fcf == (frame & 0xFE); };
    if (!incoming && (is(T30_EOP) || is(T30_MPS) || is(T30_EOM)))
        m_eopSent = is(T30_EOP);
    if (!incoming || !m_eopSent || !(is(T30_MCF) || is(T30_RTP)))
        return;
    if (m_call.afterLastPage == AfterLastPage::Silent)
        m_callerSilent = true;
    else if (m_call.afterLastPage == AfterLastPage::HangsUp)
        m_cutAtMs = m_audioMs;
}
