#include "ScriptedClassOneModem.h"

#include "EmulatedModem.h"
#include "PseudoTerminal.h"

#include <algorithm>
#include <unistd.h>

namespace
{
constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;
constexpr char kCan = 0x18;
// A host that reads nothing for this long has ended.
constexpr int kWriteWaitMs = 2000;
// Frame control field codes, without the bit that tells who sent DIS.
constexpr uint8_t kDcs = 0x82;
constexpr uint8_t kMps = 0x4E;
constexpr uint8_t kEop = 0x2E;
constexpr uint8_t kEom = 0x8E;
constexpr uint8_t kDcn = 0xFA;

// The check octets HDLC ends a frame with (CRC-16 of ITU-T V.41, sent
// inverted, low octet first).
std::string WithCheck(const std::string& frame)
{
    unsigned crc = 0xFFFF;
    for (const char byte : frame)
    {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    crc ^= 0xFFFF;
    return frame + char(crc & 0xFF) + char(crc >> 8);
}

// A frame of the far end as the modem hands it over: checked, DLE doubled,
// ended by DLE ETX.
std::string Received(const std::string& frame)
{
    std::string out;
    for (const char byte : WithCheck(frame))
    {
        out += byte;
        if (byte == kDle)
            out += kDle;
    }
    return out + kDle + kEtx;
}

std::string Frame(bool final, std::initializer_list<uint8_t> octets)
{
    std::string frame{char(0xFF), char(final ? 0x13 : 0x03)};
    for (const uint8_t octet : octets)
        frame += char(octet);
    return frame;
}

// CSI: the far end's number, 20 characters in reverse order.
std::string Csi()
{
    std::string frame = Frame(false, {0x40});
    const std::string number = "87654321";
    for (int i = 0; i < 20; ++i)
        frame += i < int(number.size()) ? number[number.size() - 1 - size_t(i)] : ' ';
    return frame;
}

// DIS: receives with V.27 ter and V.29, 7.7 lines/mm, A4, no scan time.
std::string Dis()
{
    return Frame(true, {0x80, 0x00, 0x4E, 0x78});
}
} // namespace

ScriptedClassOneModem::ScriptedClassOneModem(const Script& script) : m_script(script)
{
    m_master = PseudoTerminal::Open(&m_slavePath);
    if (m_master >= 0)
        m_thread = std::thread([this] { Run(); });
}

ScriptedClassOneModem::~ScriptedClassOneModem()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
}

void ScriptedClassOneModem::Run()
{
    while (!m_stop)
        if (ReadSome(10))
            Feed();
}

void ScriptedClassOneModem::Feed()
{
    while (!m_in.empty() && !m_stop)
    {
        if (m_mode == Mode::Command)
        {
            // A character that cuts a receive short finds none here.
            if (m_in[0] == kCan)
            {
                m_in.erase(0, 1);
                Reply("OK");
                continue;
            }
            const size_t end = m_in.find('\r');
            if (end == std::string::npos)
                return;
            const std::string line = m_in.substr(0, end);
            m_in.erase(0, end + 1);
            const size_t at = line.find("AT");
            if (at != std::string::npos)
                OnCommand(line.substr(at));
            continue;
        }
        const char byte = m_in[0];
        m_in.erase(0, 1);
        if (!m_dle && byte == kDle)
        {
            m_dle = true;
            continue;
        }
        const bool ended = m_dle && byte == kEtx;
        if (!ended)
            m_frame += byte;
        m_dle = false;
        if (!ended)
            continue;
        if (m_mode == Mode::TxFrame)
            OnHostFrame(m_frame);
        else
            OnHostDataEnd();
        m_frame.clear();
    }
}

void ScriptedClassOneModem::OnCommand(const std::string& command)
{
    if (command == "AT+FCLASS=?")
        return Reply("0,1,8\r\n\r\nOK");
    if (command == "ATI")
        return Reply("Scripted Class 1\r\n\r\nOK");
    if (command == "AT+FRM=?" || command == "AT+FTM=?")
        return Reply("24,48,72,96\r\n\r\nOK");
    if (command.compare(0, 3, "ATD") == 0)
        return Dialled();
    if (command.compare(0, 3, "ATH") == 0)
    {
        m_hungUp = true;
        return Reply("OK");
    }
    if (command == "AT+FTH=3" || command.compare(0, 7, "AT+FTM=") == 0)
    {
        m_mode = command == "AT+FTH=3" ? Mode::TxFrame : Mode::TxData;
        m_frame.clear();
        m_dle = false;
        return Reply("CONNECT");
    }
    if (command == "AT+FRH=3")
        return Receive();
    if (command.compare(0, 7, "AT+FRM=") == 0)
        return Reply("ERROR"); // a sending host never listens for a page
    Reply("OK");
}

// The far end answered: its flags make the modem say CONNECT; its first
// frame follows the preamble.
void ScriptedClassOneModem::Dialled()
{
    Reply("CONNECT");
    m_dialFramesDue = true;
    if (WaitForAbort(m_script.preambleMs))
    {
        ++m_abortsBeforeFirstFrame;
        AnswerAbort();
        return;
    }
    Write(Received(Csi()));
    Reply("OK");
}

// +FRH=3: the frame the far end sends now, or silence.
void ScriptedClassOneModem::Receive()
{
    std::string frame;
    if (m_dialFramesDue)
    {
        m_dialFramesDue = false;
        frame = Dis();
    }
    else if (m_cfrDue && m_script.stallCfr && !m_cfrStalled)
    {
        m_cfrStalled = true;
        Reply("CONNECT");
        if (WaitForAbort(60000))
        {
            ++m_abortsAfterConnect;
            AnswerAbort();
        }
        return;
    }
    else if (m_cfrDue)
    {
        m_cfrDue = false;
        frame = Frame(true, {0x84});
    }
    else if (m_mcfDue)
    {
        m_mcfDue = false;
        ++m_pagesConfirmed;
        frame = Frame(true, {0x8C});
    }
    else
    {
        return; // nothing on the line: the host cuts the receive short
    }
    Reply("CONNECT");
    Write(Received(frame));
    Reply("OK");
}

void ScriptedClassOneModem::OnHostFrame(const std::string& frame)
{
    const bool final = frame.size() > 1 && (uint8_t(frame[1]) & 0x10) != 0;
    const uint8_t fcf = frame.size() > 2 ? uint8_t(frame[2]) & 0xFE : 0;
    if (fcf == kDcs)
        m_tcfDue = true;
    else if (fcf == kMps || fcf == kEop || fcf == kEom)
        m_mcfDue = true;
    else if (fcf == kDcn)
        m_dcn = true;
    if (final)
        m_mode = Mode::Command;
    Reply(final ? "OK" : "CONNECT");
}

void ScriptedClassOneModem::OnHostDataEnd()
{
    if (m_tcfDue)
    {
        m_tcfDue = false;
        m_cfrDue = true;
    }
    m_mode = Mode::Command;
    Reply("OK");
}

// True when the host sent a character within ms (a receive cut short).
bool ScriptedClassOneModem::WaitForAbort(int ms)
{
    const long until = EmulatedModem::NowMs() + ms;
    while (!m_stop && EmulatedModem::NowMs() < until)
    {
        if (!ReadSome(std::max(1, int(until - EmulatedModem::NowMs()))))
            continue;
        m_in.clear();
        return true;
    }
    return false;
}

void ScriptedClassOneModem::AnswerAbort()
{
    if (m_script.abortReply == AbortReply::DleEtxOk)
        Write(std::string{kDle, kEtx});
    Reply("OK");
}

void ScriptedClassOneModem::Reply(const std::string& line)
{
    Write("\r\n" + line + "\r\n");
}

void ScriptedClassOneModem::Write(const std::string& bytes)
{
    PseudoTerminal::WriteAll(m_master, bytes, kWriteWaitMs);
}

// What the host wrote within ms; false when nothing came.
bool ScriptedClassOneModem::ReadSome(int ms)
{
    return PseudoTerminal::Read(m_master, ms, &m_in);
}
