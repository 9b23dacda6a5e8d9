/*
 * Runs one fax call between two spandsp fax ends inside the process: an answering end that writes
 * what it receives to options.recvFile, and an optional calling end that sends options.sendFile.
 * Run swaps audio between them in 20 ms blocks until the answering end's phase E handler records a
 * completion code, a stop is requested or the sample limit is reached. The T.30 handlers share one
 * CallState through their user pointer; they count pages and pass frame events and log lines to
 * the callbacks in Options.
 */
#include "LinetalkFaxCall.h"

#include "Linetalk.h"

#include <spandsp.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr int kSampleRate = 8000;
// At 8000 samples per second, 160 samples are 20 ms of audio. The same figure is the block size of
// both ends' transmit and receive calls.
constexpr int kBlock = 160; // 20 ms
// A T.30 session gives up long before this; the limit only guards the loop.
constexpr long kMaxSamples = long(kSampleRate) * 600;

struct FaxDeleter
{
    void operator()(fax_state_t* fax) const { fax_free(fax); }
};
using FaxPtr = std::unique_ptr<fax_state_t, FaxDeleter>;

// Lives on Run's stack for the whole call. Both fax ends hold a pointer to it, so it must outlive
// them; Run releases the ends before it returns.
struct CallState
{
    const LinetalkFaxCall::Options* options = nullptr;
    int answerCompletion = -1; // T.30 completion code of the answering end, -1 while running
    int callerCompletion = -1;
    int pages = 0;
};

void Report(CallState* call, int code)
{
    if (call->options->report)
        call->options->report(code);
}

void Log(CallState* call, const std::string& line)
{
    if (call->options->log)
        call->options->log(line);
}

// Phase D handler of the answering end. It runs once per received page, and Run needs pages above
// zero to report Received.
int OnPageReceived(t30_state_t*, void* user, int)
{
    auto* call = static_cast<CallState*>(user);
    ++call->pages;
    Report(call, MODEM_EVENT_RECV_PAGE);
    return T30_ERR_OK;
}

void OnAnswerEnd(t30_state_t*, void* user, int completion)
{
    auto* call = static_cast<CallState*>(user);
    call->answerCompletion = completion;
    Log(call, std::string("answering end: ") + t30_completion_code_to_str(completion));
}

void OnCallerEnd(t30_state_t*, void* user, int completion)
{
    static_cast<CallState*>(user)->callerCompletion = completion;
}

// The frames that tell how far the negotiation got, as the answering end
// sees them (the final frame check sequence is not part of msg).
void OnFrame(t30_state_t*, void* user, int incoming, const uint8_t msg[], int len)
{
    auto* call = static_cast<CallState*>(user);
    if (len < 3)
        return;
    // Byte 2 of the frame is its control field. Masking its lowest bit lets a code match either of
    // its two forms.
    const uint8_t fcf = msg[2] & 0xFE;
    Log(call, std::string(incoming ? "<- " : "-> ") + t30_frametype(msg[2]));
    if (fcf == (T30_DIS & 0xFE))
        Report(call, incoming ? MODEM_EVENT_RECV_DIS : MODEM_EVENT_SENT_DIS);
    else if (fcf == (T30_DCS & 0xFE))
    {
        Report(call, incoming ? MODEM_EVENT_RECV_DCS : MODEM_EVENT_SENT_DCS);
        if (incoming) // the training check follows the caller's DCS
            Report(call, MODEM_EVENT_TRAINING);
    }
}

FaxPtr MakeAnswerer(CallState& call)
{
    FaxPtr fax(fax_init(nullptr, 0));
    t30_state_t* t30 = fax_get_t30_state(fax.get());
    t30_set_tx_ident(t30, "Linetalk");
    t30_set_rx_file(t30, call.options->recvFile.c_str(), -1);
    t30_set_supported_compressions(t30,
                                   T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION);
    t30_set_phase_d_handler(t30, OnPageReceived, &call);
    t30_set_phase_e_handler(t30, OnAnswerEnd, &call);
    t30_set_real_time_frame_handler(t30, OnFrame, &call);
    fax_set_transmit_on_idle(fax.get(), 1);
    return fax;
}

// With no file to send there is no caller. Transmit then feeds the answering end silence, so it
// only waits until the session gives up or the loop limit is hit.
FaxPtr MakeCaller(CallState& call)
{
    if (call.options->sendFile.empty())
        return nullptr;
    // The second argument of fax_init marks this end as the calling party; the answering end
    // passes 0.
    FaxPtr fax(fax_init(nullptr, 1));
    t30_state_t* t30 = fax_get_t30_state(fax.get());
    t30_set_tx_ident(t30, "Linetalk caller");
    t30_set_tx_file(t30, call.options->sendFile.c_str(), -1, -1);
    t30_set_phase_e_handler(t30, OnCallerEnd, &call);
    fax_set_transmit_on_idle(fax.get(), 1);
    return fax;
}

// One block from a fax end; silence where it sends nothing.
void Transmit(fax_state_t* fax, int16_t* block)
{
    // A null end or a short block is padded with zeros, so the other end always receives a full
    // block.
    const int produced = fax ? fax_tx(fax, block, kBlock) : 0;
    if (produced < kBlock)
        std::memset(block + produced, 0, size_t(kBlock - produced) * sizeof(int16_t));
}
} // namespace

LinetalkFaxCall::Outcome LinetalkFaxCall::Run(const Options& options)
{
    CallState call;
    call.options = &options;
    FaxPtr answerer = MakeAnswerer(call);
    FaxPtr caller = MakeCaller(call);
    // The cut point is counted in samples: cutAfterMs 1500 gives 1500 * 8 = 12000. After that,
    // both directions carry only silence, as on a dropped line. A negative value never cuts.
    const long cutAt =
        options.cutAfterMs < 0 ? -1 : long(options.cutAfterMs) * (kSampleRate / 1000);
    const auto start = std::chrono::steady_clock::now();
    int16_t toAnswerer[kBlock];
    int16_t toCaller[kBlock];
    bool stopped = false;
    for (long samples = 0; call.answerCompletion < 0 && samples < kMaxSamples; samples += kBlock)
    {
        if (options.stopRequested && options.stopRequested())
        {
            stopped = true;
            break;
        }
        Transmit(caller.get(), toAnswerer);
        Transmit(answerer.get(), toCaller);
        if (cutAt >= 0 && samples >= cutAt)
        {
            std::memset(toAnswerer, 0, sizeof toAnswerer);
            std::memset(toCaller, 0, sizeof toCaller);
        }
        fax_rx(answerer.get(), toAnswerer, kBlock);
        if (caller)
            fax_rx(caller.get(), toCaller, kBlock);
        // samples / 8 is the elapsed call time in milliseconds. Sleeping until an absolute point
        // measured from start keeps the pace without drift.
        if (options.realTime)
            std::this_thread::sleep_until(start + std::chrono::milliseconds(samples / 8));
    }
    // Releasing the answering end closes the file it wrote.
    const int completion = call.answerCompletion;
    answerer.reset();
    caller.reset();
    if (stopped)
        return Outcome::Stopped;
    // A call that completes without a page counts as Failed.
    return completion == T30_ERR_OK && call.pages > 0 ? Outcome::Received : Outcome::Failed;
}
