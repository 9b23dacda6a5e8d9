#pragma once

#include <spandsp.h>

#include <functional>
#include <string>

// The T.30 settings and reports of our answering end, the same whatever
// carries its audio (the simulated line's software modem, or a Class 1 fax
// modem on a serial port): it accepts only T.4 (G3) coding, so the file it
// writes is a G3 TIFF, and it reports the negotiation's steps, each page and
// the end of the session.
class LinetalkAnswerer
{
public:
    // MODEM_EVENT codes while the session runs.
    std::function<void(int code)> report;
    // Lines for the library's debug log.
    std::function<void(const std::string& line)> log;

    // Sets t30 up to receive into recvFile (a file-system path). This object
    // must outlive the session.
    void SetUp(t30_state_t* t30, const std::string& recvFile);

    bool Ended() const { return m_completion >= 0; }
    // Whole pages received.
    int Pages() const { return m_pages; }
    // The fax is whole: the session ended well with at least one page, or
    // we confirmed the caller's last page (MCF or RTP to its EOP), after
    // which the line no longer matters (a caller that hangs up or falls
    // silent instead of sending DCN).
    bool Received() const
    {
        return m_pages > 0 && (m_completion == T30_ERR_OK || m_documentConfirmed);
    }

private:
    static int OnPageReceived(t30_state_t*, void* user, int);
    static void OnEnd(t30_state_t*, void* user, int completion);
    static void OnFrame(t30_state_t*, void* user, int incoming, const uint8_t msg[], int len);
    void Report(int code);
    void Log(const std::string& line);

    void OnPostPage(bool incoming, uint8_t fcf);

    int m_completion = -1;
    int m_pages = 0;
    bool m_lastPageComing = false;    // the caller said EOP after its page
    bool m_documentConfirmed = false; // and we confirmed that page
};
