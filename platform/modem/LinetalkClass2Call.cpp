#include "LinetalkClass2Call.h"

#include "Linetalk.h"
#include "LinetalkModemReply.h"
#include "LinetalkSerialPort.h"

#include <spandsp.h>

#include <cstdlib>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr char kDc2 = 0x12;
constexpr char kCan = 0x18;
constexpr auto kReadWait = std::chrono::milliseconds(20);
// The modem's own T.30 timers end a silent call well within this.
constexpr auto kSilenceLimit = std::chrono::seconds(60);
constexpr auto kHangUpWait = std::chrono::milliseconds(3000);

// Session parameters "vr,br,wd,ln,df,...": resolution, width, coding.
struct PageFormat
{
    bool fine = false;
    int width = 1728;
    bool twoD = false;
};

PageFormat ParseSession(const std::string& values)
{
    PageFormat format;
    int field[5] = {0, 0, 0, 0, 0};
    const char* at = values.c_str();
    for (int i = 0; i < 5 && *at; ++i)
    {
        char* end = nullptr;
        field[i] = int(std::strtol(at, &end, 16));
        at = *end == ',' ? end + 1 : end;
        if (*end != ',')
            break;
    }
    static const int kWidths[] = {1728, 2048, 2432};
    format.fine = field[0] != 0;
    format.width = field[2] >= 0 && field[2] < 3 ? kWidths[field[2]] : 1728;
    format.twoD = field[4] != 0;
    return format;
}

// The value after "+NAME:" when line is that report.
bool Report(const std::string& line, const char* name, std::string* value)
{
    const std::string prefix = std::string(name) + ":";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    *value = line.substr(prefix.size());
    while (!value->empty() && value->front() == ' ')
        value->erase(0, 1);
    return true;
}

struct T4Free
{
    void operator()(t4_rx_state_t* t4) const { t4_rx_free(t4); }
};

class Session
{
public:
    Session(const LinetalkClass2Call::Options& options, const LinetalkClass2Call::Dialect& dialect)
        : m_options(options), m_dialect(dialect)
    {
    }

    LinetalkClass2Call::Outcome Run(int* pages);

private:
    enum class Step
    {
        Lines,  // reply lines until a final result code
        Data,   // page data until DLE ETX
        Failed, // lost, stopped or silent
    };

    // Reads reply lines up to the final result code, taking page data
    // after +FDR's CONNECT; false when the port went, the caller asked to
    // stop or the modem fell silent.
    bool Command(const std::string& command, std::string* final);
    void OnLine(const std::string& line);
    void TakeData();
    void StartPage();
    void EndPage();
    void Log(const std::string& line)
    {
        if (m_options.log)
            m_options.log(line);
    }
    void Report(int code)
    {
        if (m_options.report)
            m_options.report(code);
    }

    const LinetalkClass2Call::Options& m_options;
    const LinetalkClass2Call::Dialect& m_dialect;
    std::unique_ptr<t4_rx_state_t, T4Free> m_t4;
    PageFormat m_format;
    std::string m_in;
    bool m_inPage = false;
    bool m_dle = false;
    bool m_pageDone = false; // DLE ETX ended the page's data
    bool m_pageGood = false; // the modem judged the page good
    int m_postPage = -1;     // +FET: 0 more pages, 1 new document, 2 end
    int m_hangUp = -1;       // the modem's hang-up code
    int m_pages = 0;
    bool m_documentConfirmed = false; // the last page (+FET:2) came good
    bool m_lost = false;
    bool m_stopped = false;
};

LinetalkClass2Call::Outcome Session::Run(int* pages)
{
    std::string final;
    bool ok = Command("ATA", &final) && final == "OK" && m_hangUp < 0;
    while (ok && m_hangUp < 0)
    {
        // +FDR takes the next page, or, after the last, the hang-up report.
        m_postPage = -1;
        m_pageDone = m_pageGood = false;
        ok = Command("AT+FDR", &final);
        if (m_pageDone && m_pageGood && m_hangUp <= 0)
            EndPage();
        if (ok && final != "OK" && m_hangUp < 0)
            ok = false;
    }
    if (!m_lost)
    {
        if (m_hangUp < 0)
            m_options.port->Write(std::string(1, kCan));
        m_options.port->Command("ATH0", kHangUpWait, &final, nullptr);
    }
    m_t4.reset(); // closes the file with the whole pages written
    *pages = m_pages;
    Log("hang-up code " + std::to_string(m_hangUp));
    if (m_lost)
        return LinetalkClass2Call::Outcome::Lost;
    if (m_stopped)
        return LinetalkClass2Call::Outcome::Stopped;
    // A document whose last page the modem confirmed is whole, whatever
    // the caller did after (no DCN, silence, a drop and its hang-up code).
    const bool whole = m_hangUp == 0 || m_documentConfirmed;
    return whole && m_pages > 0 ? LinetalkClass2Call::Outcome::Received
                                : LinetalkClass2Call::Outcome::Failed;
}

bool Session::Command(const std::string& command, std::string* final)
{
    Log("host: " + command);
    if (!m_options.port->Write(command + "\r"))
    {
        m_lost = true;
        return false;
    }
    Step step = Step::Lines;
    auto heard = Clock::now();
    std::string line;
    while (true)
    {
        if (m_options.stopRequested && m_options.stopRequested())
        {
            m_stopped = true;
            return false;
        }
        const size_t before = m_in.size();
        if (m_options.port->Read(&m_in, kReadWait) != LinetalkSerialPort::Status::Ok)
        {
            m_lost = true;
            return false;
        }
        if (m_in.size() != before)
            heard = Clock::now();
        else if (Clock::now() - heard > kSilenceLimit)
        {
            Log("the modem fell silent");
            return false;
        }
        while (!m_in.empty())
        {
            if (step == Step::Data)
            {
                TakeData();
                if (m_pageDone)
                    step = Step::Lines;
                continue;
            }
            if (!LinetalkModemReply::TakeLine(&m_in, &line))
                break;
            OnLine(line);
            if (!LinetalkModemReply::IsFinal(line))
                continue;
            if (line != "CONNECT")
            {
                *final = line;
                return true;
            }
            if (m_dialect.dc2)
                m_options.port->Write(std::string(1, kDc2));
            if (!m_in.empty() && m_in[0] == '\n')
                m_in.erase(0, 1);
            StartPage();
            step = Step::Data;
        }
    }
}

void Session::OnLine(const std::string& line)
{
    Log("modem: " + line);
    std::string value;
    if (line == m_dialect.connected)
        Report(MODEM_EVENT_SENT_DIS);
    else if (::Report(line, m_dialect.session, &value))
    {
        m_format = ParseSession(value);
        Report(MODEM_EVENT_RECV_DCS);
    }
    else if (::Report(line, m_dialect.pageStatus, &value))
        m_pageGood = std::atoi(value.c_str()) == 1 || std::atoi(value.c_str()) == 3;
    else if (::Report(line, "+FET", &value))
        m_postPage = std::atoi(value.c_str());
    else if (::Report(line, m_dialect.hangUp, &value))
        m_hangUp = int(std::strtol(value.c_str(), nullptr, 16));
}

// Page data: DLE DLE stands for DLE, DLE ETX ends it. The data comes in
// direct bit order (+FBOR=0), as T.4 puts it on the line.
void Session::TakeData()
{
    std::string chunk;
    m_pageDone = LinetalkModemReply::TakeData(&m_in, &m_dle, &chunk);
    if (!chunk.empty())
        t4_rx_put_chunk(m_t4.get(), reinterpret_cast<const uint8_t*>(chunk.data()),
                        int(chunk.size()));
}

void Session::StartPage()
{
    if (!m_t4)
        m_t4.reset(t4_rx_init(nullptr, m_options.recvFile.c_str(), T4_COMPRESSION_ITU_T4_2D));
    m_dle = false;
    m_pageDone = false;
    t4_rx_set_rx_encoding(m_t4.get(),
                          m_format.twoD ? T4_COMPRESSION_ITU_T4_2D : T4_COMPRESSION_ITU_T4_1D);
    t4_rx_set_image_width(m_t4.get(), m_format.width);
    t4_rx_set_x_resolution(m_t4.get(), T4_X_RESOLUTION_R8);
    t4_rx_set_y_resolution(m_t4.get(),
                           m_format.fine ? T4_Y_RESOLUTION_FINE : T4_Y_RESOLUTION_STANDARD);
    t4_rx_start_page(m_t4.get());
    m_inPage = true;
}

void Session::EndPage()
{
    if (!m_inPage)
        return;
    m_inPage = false;
    t4_rx_end_page(m_t4.get());
    ++m_pages;
    m_documentConfirmed = m_postPage == 2; // EndPage comes only for a page judged good
    Report(MODEM_EVENT_RECV_PAGE);
}
} // namespace

const LinetalkClass2Call::Dialect& LinetalkClass2Call::ClassTwo()
{
    static const Dialect dialect = {"2",     "+FDCC", "+FBOR", "+FLID", "+FCON",
                                    "+FDCS", "+FTSI", "+FPTS", "+FHNG", true};
    return dialect;
}

const LinetalkClass2Call::Dialect& LinetalkClass2Call::ClassTwoZero()
{
    static const Dialect dialect = {"2.0",  "+FCC", "+FBO", "+FLI", "+FCO",
                                    "+FCS", "+FTI", "+FPS", "+FHS", false};
    return dialect;
}

bool LinetalkClass2Call::SetUp(LinetalkSerialPort& port, const Dialect& dialect,
                               std::chrono::milliseconds wait)
{
    std::string final;
    const auto ok = [&](const std::string& command)
    { return port.Command(command, wait, &final, nullptr) && final == "OK"; };
    if (!ok(std::string("AT+FCLASS=") + dialect.fclass) || !ok("AT+FCR=1"))
        return false;
    // Fine resolution, any speed, A4 width, any length, 1-D or 2-D coding,
    // no error correction.
    ok(std::string("AT") + dialect.capability + "=1,5,0,2,1,0,0,0");
    ok(std::string("AT") + dialect.bitOrder + "=0");
    ok(std::string("AT") + dialect.localId + "=\"Linetalk\"");
    if (!ok("AT+VCID=1"))
        ok("AT#CID=1");
    ok("ATS0=0"); // we count the rings
    return true;
}

LinetalkClass2Call::Outcome LinetalkClass2Call::Run(const Options& options, const Dialect& dialect,
                                                    int* pages)
{
    Session session(options, dialect);
    return session.Run(pages);
}
