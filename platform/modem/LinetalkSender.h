#pragma once

#include <spandsp.h>

#include <functional>
#include <string>

// The T.30 settings and reports of our calling end: it sends a fax TIFF
// with T.4 (G3) coding and no error correction, and counts the pages the
// far end confirmed.
class LinetalkSender
{
public:
    // MODEM_EVENT codes while the session runs.
    std::function<void(int code)> report;
    // Lines for the library's debug log.
    std::function<void(const std::string& line)> log;

    // Sets t30 up to send sendFile (a file-system path). This object must
    // outlive the session.
    void SetUp(t30_state_t* t30, const std::string& sendFile);

    bool Ended() const { return m_completion >= 0; }
    // Pages the far end confirmed.
    int Pages() const { return m_pages; }
    // The session ended well: the far end took every page.
    bool Sent() const { return m_completion == T30_ERR_OK && m_pages > 0; }

private:
    static int OnPageSent(t30_state_t*, void* user, int);
    static void OnEnd(t30_state_t*, void* user, int completion);

    int m_completion = -1;
    int m_pages = 0;
};
