#include "LinetalkSender.h"

#include "Linetalk.h"

void LinetalkSender::SetUp(t30_state_t* t30, const std::string& sendFile)
{
    t30_set_tx_ident(t30, "Linetalk");
    t30_set_tx_file(t30, sendFile.c_str(), -1, -1);
    t30_set_supported_compressions(t30,
                                   T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION);
    t30_set_phase_d_handler(t30, OnPageSent, this);
    t30_set_phase_e_handler(t30, OnEnd, this);
}

int LinetalkSender::OnPageSent(t30_state_t*, void* user, int)
{
    auto* self = static_cast<LinetalkSender*>(user);
    ++self->m_pages;
    if (self->report)
        self->report(MODEM_EVENT_PROGRESS);
    return T30_ERR_OK;
}

void LinetalkSender::OnEnd(t30_state_t* t30, void* user, int completion)
{
    auto* self = static_cast<LinetalkSender*>(user);
    self->m_completion = completion;
    // A page the far end asked for again (RTN) ended a phase D too: the
    // engine's own count is of the pages it took.
    t30_stats_t stats{};
    t30_get_transfer_statistics(t30, &stats);
    self->m_pages = stats.pages_tx;
    if (self->log)
        self->log(std::string("calling end: ") + t30_completion_code_to_str(completion));
}
