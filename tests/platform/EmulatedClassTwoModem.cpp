/*
 * Plays a Class 2 or Class 2.0 fax modem on a pseudo-terminal master for a host on the slave side.
 * The constructor's thread reads the host's bytes, splits them into AT commands and answers each
 * under the mutex. Between commands it rings at the call's gap until ATA comes or the rings run
 * out. PlaceCall resets the call and opens the TIFF as a 1-D T.4 source. Each +FDR after ATA sends
 * one DLE-stuffed page ended by DLE ETX, then its status. The last page's +FDR reports the hang-up
 * the call asks for.
 */
#include "EmulatedClassTwoModem.h"

#include "PseudoTerminal.h"

#include <unistd.h>

namespace
{
constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;
constexpr char kDc2 = 0x12;
// A host that reads nothing for this long has ended.
constexpr int kWriteWaitMs = 2000;

// Doubles each DLE so the host reads it as data, not as the start of DLE ETX; e.g. 0x41 0x10
// becomes 0x41 0x10 0x10.
std::string Stuffed(const std::string& data)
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
} // namespace

EmulatedClassTwoModem::EmulatedClassTwoModem(bool classTwoZero) : m_twoZero(classTwoZero)
{
    // Without a master the thread never starts, and IsOpen reports false.
    m_master = PseudoTerminal::Open(&m_slavePath);
    if (m_master >= 0)
        m_thread = std::thread([this] { Run(); });
}

EmulatedClassTwoModem::~EmulatedClassTwoModem()
{
    // m_stop ends the loops in Run and WaitForDc2, so join returns within one of their short
    // waits.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_pages)
        t4_tx_free(m_pages);
    if (m_master >= 0)
        ::close(m_master);
}

void EmulatedClassTwoModem::PlaceCall(const EmulatedModem::Call& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_call = call;
    m_ringing = true;
    m_ringsDone = 0;
    m_nextRingMs = EmulatedModem::NowMs();
    m_answered = false;
    m_pageNo = 0;
    m_lastSent = false;
    m_cut = false;
    m_hostHungUp = false;
    if (m_pages)
        t4_tx_free(m_pages);
    // The previous call's page source is freed first; -1, -1 asks for every page of the file.
    m_pages = t4_tx_init(nullptr, call.sendFile.c_str(), -1, -1);
    t4_tx_set_tx_encoding(m_pages, T4_COMPRESSION_ITU_T4_1D);
    t4_tx_set_min_bits_per_row(m_pages, 0);
}

void EmulatedClassTwoModem::Run()
{
    while (!m_stop)
    {
        ReadSome();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Text after the last CR stays in m_in until the rest arrives; whatever precedes "AT" on a
        // line is dropped, and a line without AT is ignored.
        for (size_t end; (end = m_in.find('\r')) != std::string::npos;)
        {
            std::string command = m_in.substr(0, end);
            m_in.erase(0, end + 1);
            const size_t at = command.find("AT");
            if (at != std::string::npos)
                OnCommand(command.substr(at));
        }
        if (m_ringing && !m_answered && EmulatedModem::NowMs() >= m_nextRingMs)
        {
            // With rings = 3, three RINGs go out, and the fourth turn ends the ringing without a
            // RING.
            if (m_ringsDone++ >= m_call.rings)
                m_ringing = false;
            else
                Reply("RING");
            m_nextRingMs = EmulatedModem::NowMs() + m_call.ringGapMs;
        }
    }
}

void EmulatedClassTwoModem::OnCommand(const std::string& command)
{
    if (command == "AT+FCLASS=?")
        return Reply(std::string(m_twoZero ? "0,2.0" : "0,2") + "\r\n\r\nOK");
    if (command == "ATI")
        return Reply(std::string(m_twoZero ? "Emulated Class 2.0" : "Emulated Class 2") +
                     "\r\n\r\nOK");
    // Only the other class is refused, so the modem offers just the one it was built for.
    if (command == "AT+FCLASS=1" || command == (m_twoZero ? "AT+FCLASS=2" : "AT+FCLASS=2.0"))
        return Reply("ERROR");
    if (command.compare(0, 3, "ATH") == 0)
    {
        m_hostHungUp = true;
        m_ringing = false;
        return Reply("OK");
    }
    if (command == "ATA" && m_ringing && !m_answered)
    {
        m_answered = true;
        // The DCS resolution field follows the TIFF's page: 1 for fine, 0 for standard.
        const bool fine = t4_tx_get_y_resolution(m_pages) == T4_Y_RESOLUTION_FINE;
        return Reply(Name("+FCON", "+FCO") + "\r\n" + Name("+FDCS:", "+FCS:") + (fine ? "1" : "0") +
                     ",5,0,2,0,0,0,0\r\n" + Name("+FTSI:", "+FTI:") + "\"Emulated caller\"\r\nOK");
    }
    if (command == "AT+FDR" && m_answered)
    {
        if (m_lastSent)
        {
            // MCF goes out; then DCN ends the call, or the caller's silence
            // or hang-up does, with the hang-up code of a phase D error.
            m_answered = m_ringing = false;
            switch (m_call.afterLastPage)
            {
            case EmulatedModem::AfterLastPage::Dcn:
                return Reply(Name("+FHNG:", "+FHS:") + "0\r\nOK");
            case EmulatedModem::AfterLastPage::Silent:
                return Reply(Name("+FHNG:", "+FHS:") + "90\r\nOK");
            case EmulatedModem::AfterLastPage::HangsUp:
                return Reply("NO CARRIER");
            }
        }
        return SendPage();
    }
    Reply("OK");
}

// One page of G3 data after CONNECT; the page's status and the post-page
// message after it, or the hang-up report when the caller hangs up in it.
void EmulatedClassTwoModem::SendPage()
{
    Reply("CONNECT");
    // A Class 2 host releases the data with DC2; without it in about 2 s no page goes and the call
    // state stays as it was.
    if (!m_twoZero && !WaitForDc2())
        return;
    t4_tx_start_page(m_pages);
    std::string data;
    uint8_t chunk[1024];
    for (int got; (got = t4_tx_get_chunk(m_pages, chunk, sizeof chunk)) > 0;)
        data.append(reinterpret_cast<const char*>(chunk), size_t(got));
    t4_tx_end_page(m_pages);
    ++m_pageNo;
    // cutInPage counts from 1, and m_pageNo is at least 1 here, so the default 0 never cuts.
    if (m_call.cutInPage == m_pageNo)
    {
        // The line drops: the modem ends the data it had and reports why.
        Write(Stuffed(data.substr(0, data.size() / 2)) + kDle + kEtx);
        m_answered = m_ringing = false;
        return Reply(Name("+FHNG:", "+FHS:") + "70\r\nERROR");
    }
    Write(Stuffed(data) + kDle + kEtx);
    // +FET:2 reports EOP after the last page, 0 reports MPS with more to come.
    m_lastSent = m_pageNo >= t4_tx_get_pages_in_file(m_pages);
    Reply(Name("+FPTS:", "+FPS:") + "1\r\n+FET:" + (m_lastSent ? "2" : "0") + "\r\nOK");
}

bool EmulatedClassTwoModem::WaitForDc2()
{
    // 200 turns of about 10 ms give roughly 2 s; this runs inside OnCommand under Run's lock.
    for (int waited = 0; waited < 2000 && !m_stop; waited += 10)
    {
        const size_t at = m_in.find(kDc2);
        if (at != std::string::npos)
        {
            m_in.erase(at, 1);
            m_dc2Seen = true;
            return true;
        }
        ReadSome();
    }
    m_dc2Seen = false;
    return false;
}

// What the host wrote within 10 ms.
void EmulatedClassTwoModem::ReadSome()
{
    PseudoTerminal::Read(m_master, 10, &m_in);
}

void EmulatedClassTwoModem::Reply(const std::string& lines)
{
    Write("\r\n" + lines + "\r\n");
}

void EmulatedClassTwoModem::Write(const std::string& bytes)
{
    PseudoTerminal::WriteAll(m_master, bytes, kWriteWaitMs);
}
