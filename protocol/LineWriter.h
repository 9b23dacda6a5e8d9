#pragma once

// Writes one message into the caller's buffer, never past its capacity. Once
// something does not fit, every later write is dropped and Finish() reports
// 0, so a message is either complete or refused.

#include "LineBits.h"
#include "LineTypes.h"

#include <cstring>

class LineWriter
{
public:
    LineWriter(uint8_t* out, int32_t capacity) : m_out(out), m_capacity(capacity) {}

    // The header needs room for itself and at least the end mark.
    bool PutHead(const LINE_MSG_HEAD& head)
    {
        if (m_out == nullptr || m_pos + LINE_MSG_HEAD_SIZE >= m_capacity)
            return false;
        m_out[0] = head.pro_ind;
        m_out[1] = head.head_ver;
        m_out[2] = uint8_t(Vexo_Line_Put_Bits(head.head_opt_hi, 8, 4) |
                           Vexo_Line_Put_Bits(head.head_opt_lo, 4, 4));
        m_out[3] = uint8_t(head.callref & 0xFF);
        m_out[4] = uint8_t(head.callref >> 8);
        m_out[5] = uint8_t(Vexo_Line_Put_Bits(head.rsp_flag, 8, 1) |
                           Vexo_Line_Put_Bits(head.msg_type, 7, 7));
        m_pos = LINE_MSG_HEAD_SIZE;
        return true;
    }

    // Writes the tag and leaves room for the length; returns where the value
    // starts, for EndElement.
    int32_t BeginElement(uint8_t tag)
    {
        if (!Reserve(3))
            return 0;
        m_out[m_pos] = tag;
        m_pos += 3;
        return m_pos;
    }

    // Stores the value's length in front of it. Readers take lengths as
    // signed, so a value of 32 KiB or more could never be read back.
    void EndElement(int32_t valueStart)
    {
        if (m_overflow)
            return;
        const int32_t length = m_pos - valueStart;
        if (length > 0x7FFF)
        {
            m_overflow = true;
            return;
        }
        m_out[valueStart - 2] = uint8_t(length & 0xFF);
        m_out[valueStart - 1] = uint8_t(length >> 8);
    }

    void Put8(uint8_t value)
    {
        if (Reserve(1))
            m_out[m_pos++] = value;
    }

    void Put16(uint16_t value)
    {
        if (!Reserve(2))
            return;
        m_out[m_pos++] = uint8_t(value & 0xFF);
        m_out[m_pos++] = uint8_t(value >> 8);
    }

    void Put32(uint32_t value)
    {
        if (!Reserve(4))
            return;
        for (int shift = 0; shift < 32; shift += 8)
            m_out[m_pos++] = uint8_t((value >> shift) & 0xFF);
    }

    void PutBytes(const std::string& bytes)
    {
        // Compared as sizes first: a text longer than any int still fails.
        if (bytes.size() > size_t(m_capacity - m_pos) || !Reserve(int32_t(bytes.size())))
        {
            m_overflow = true;
            return;
        }
        if (!bytes.empty())
            std::memcpy(m_out + m_pos, bytes.data(), bytes.size());
        m_pos += int32_t(bytes.size());
    }

    // Writes the end mark; the message length, or 0 when it did not fit.
    int32_t Finish()
    {
        if (m_overflow || !Reserve(1))
            return 0;
        m_out[m_pos++] = 0;
        return m_pos;
    }

private:
    bool Reserve(int32_t count)
    {
        if (m_overflow || count > m_capacity - m_pos)
        {
            m_overflow = true;
            return false;
        }
        return true;
    }

    uint8_t* m_out;
    int32_t m_capacity;
    int32_t m_pos = 0;
    bool m_overflow = false;
};
