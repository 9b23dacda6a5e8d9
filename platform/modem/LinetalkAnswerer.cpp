#include "LinetalkAnswerer.h"

#include "Linetalk.h"

void LinetalkAnswerer::SetUp(t30_state_t* t30, const std::string& recvFile)
{
    t30_set_tx_ident(t30, "Linetalk");
    t30_set_rx_file(t30, recvFile.c_str(), -1);
    t30_set_supported_compressions(t30,
                                   T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION);
    t30_set_phase_d_handler(t30, OnPageReceived, this);
    t30_set_phase_e_handler(t30, OnEnd, this);
    t30_set_real_time_frame_handler(t30, OnFrame, this);
}

void LinetalkAnswerer::Report(int code)
{
    if (report)
        report(code);
}

void LinetalkAnswerer::Log(const std::string& line)
{
    if (log)
        log(line);
}

int LinetalkAnswerer::OnPageReceived(t30_state_t*, void* user, int)
{
    auto* self = static_cast<LinetalkAnswerer*>(user);
    ++self->m_pages;
    self->Report(MODEM_EVENT_RECV_PAGE);
    return T30_ERR_OK;
}

void LinetalkAnswerer::OnEnd(t30_state_t*, void* user, int completion)
{
    auto* self = static_cast<LinetalkAnswerer*>(user);
    self->m_completion = completion;
    self->Log(std::string("answering end: ") + t30_completion_code_to_str(completion));
}

// The frames that tell how far the negotiation got (the final frame check
// sequence is not part of msg).
void LinetalkAnswerer::OnFrame(t30_state_t*, void* user, int incoming, const uint8_t msg[], int len)
{
    auto* self = static_cast<LinetalkAnswerer*>(user);
    if (len < 3)
        return;
    const uint8_t fcf = msg[2] & 0xFE;
    self->Log(std::string(incoming ? "<- " : "-> ") + t30_frametype(msg[2]));
    self->OnPostPage(incoming != 0, fcf);
    if (fcf == (T30_DIS & 0xFE))
        self->Report(incoming ? MODEM_EVENT_RECV_DIS : MODEM_EVENT_SENT_DIS);
    else if (fcf == (T30_DCS & 0xFE))
    {
        self->Report(incoming ? MODEM_EVENT_RECV_DCS : MODEM_EVENT_SENT_DCS);
        if (incoming) // the training check follows the caller's DCS
            self->Report(MODEM_EVENT_TRAINING);
    }
}

// The caller's post-page messages and our answers to them: a page confirmed
// after EOP ends the document, whatever the caller does next.
void LinetalkAnswerer::OnPostPage(bool incoming, uint8_t fcf)
{
    const auto is = [fcf](uint8_t frame) { return fcf == (frame & 0xFE); };
    if (incoming && (is(T30_EOP) || is(T30_MPS) || is(T30_EOM)))
        m_lastPageComing = is(T30_EOP);
    else if (!incoming && m_lastPageComing && (is(T30_MCF) || is(T30_RTP)))
        m_documentConfirmed = true;
}
