/*
 * Runs a fax call with no phone line by joining two spandsp fax ends in memory. In each 20 ms
 * round, both ends produce one block of audio and each block goes to the other end's receiver. The
 * answering end is set up through LinetalkAnswerer, whose Ended and Received decide when the loop
 * stops and what Run returns. A calling end exists only when a send file is given. CallState is
 * handed to spandsp as the callback's user pointer.
 */
#include "LinetalkFaxCall.h"

#include "LinetalkAnswerer.h"

#include <spandsp.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr int kSampleRate = 8000;
constexpr int kBlock = 160; // 20 ms
// A T.30 session gives up long before this; the limit only guards the loop.
constexpr long kMaxSamples = long(kSampleRate) * 600;

struct FaxDeleter
{
    void operator()(fax_state_t* fax) const { fax_free(fax); }
};
using FaxPtr = std::unique_ptr<fax_state_t, FaxDeleter>;

// Reached from spandsp only through the user pointer given to t30_set_phase_e_handler;
// callerCompletion stays -1 until the caller's session reaches phase E.
struct CallState
{
    const LinetalkFaxCall::Options* options = nullptr;
    LinetalkAnswerer answerer;
    int callerCompletion = -1;
};

void OnCallerEnd(t30_state_t*, void* user, int completion)
{
    static_cast<CallState*>(user)->callerCompletion = completion;
}

// fax_init's second argument is 0 here, so this end answers; report and log are copied in before
// SetUp runs.
FaxPtr MakeAnswerer(CallState& call)
{
    FaxPtr fax(fax_init(nullptr, 0));
    call.answerer.report = call.options->report;
    call.answerer.log = call.options->log;
    call.answerer.SetUp(fax_get_t30_state(fax.get()), call.options->recvFile);
    fax_set_transmit_on_idle(fax.get(), 1);
    return fax;
}

FaxPtr MakeCaller(CallState& call)
{
    // With no send file there is no calling end, and Transmit fills the answerer's input with
    // silence every round.
    if (call.options->sendFile.empty())
        return nullptr;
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
    // A null end produces nothing; any samples fax_tx did not fill are zeroed, e.g. 100 produced
    // leaves 60 zeroed from index 100 on.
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
    // Milliseconds to samples at 8 per ms: 1500 ms gives 12000, so from the block starting at
    // sample 12000 (the 76th) both directions carry only silence.
    const long cutAt =
        options.cutAfterMs < 0 ? -1 : long(options.cutAfterMs) * (kSampleRate / 1000);
    const auto start = std::chrono::steady_clock::now();
    int16_t toAnswerer[kBlock];
    int16_t toCaller[kBlock];
    bool stopped = false;
    for (long samples = 0; !call.answerer.Ended() && samples < kMaxSamples; samples += kBlock)
    {
        if (options.stopRequested && options.stopRequested())
        {
            stopped = true;
            break;
        }
        // Both ends transmit before either receives, so each hears the block the other sent in the
        // same round.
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
        // samples / 8 is the ms of audio played so far; at sample 1600 the loop sleeps until 200
        // ms after start.
        if (options.realTime)
            std::this_thread::sleep_until(start + std::chrono::milliseconds(samples / 8));
    }
    // Releasing the answering end closes the file it wrote.
    const bool received = call.answerer.Received();
    answerer.reset();
    caller.reset();
    // A stop gives Stopped even when the answerer had already counted the document as received.
    if (stopped)
        return Outcome::Stopped;
    return received ? Outcome::Received : Outcome::Failed;
}
