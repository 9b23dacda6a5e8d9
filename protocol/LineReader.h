#pragma once

// Reads one received message: the header, then element by element. Every
// read stays inside the given length, whatever the bytes say.

#include "LineBits.h"
#include "LineTypes.h"

class LineReader
{
public:
    LineReader(const uint8_t* data, int32_t length) : m_data(data), m_length(length) {}

    // A message needs its header and at least one byte more.
    bool GetHead(LINE_MSG_HEAD& head)
    {
        if (m_pos + LINE_MSG_HEAD_SIZE >= m_length || !Vexo_Line_Get_Head(m_data, m_length, &head))
            return false;
        m_pos = LINE_MSG_HEAD_SIZE;
        return true;
    }

    bool AtEnd() const { return m_pos >= m_length; }
    uint8_t TakeByte() { return m_data[m_pos++]; }

    // Finds the value of the element whose tag was just taken. The value must
    // end before the last byte of the message, which belongs to the end mark.
    // On success the reader stands behind the value; on failure it stays
    // where it is.
    bool PeekValue(bool unsignedLength, const uint8_t*& value, int32_t& length) const
    {
        if (m_length - m_pos < 2)
            return false;
        const uint16_t raw = uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        length = unsignedLength ? int32_t(raw) : int32_t(int16_t(raw));
        if (length < 0 || int64_t(m_pos) + length + 2 >= m_length)
            return false;
        value = m_data + m_pos + 2;
        return true;
    }

    void SkipValue(int32_t length) { m_pos += 2 + length; }

private:
    const uint8_t* m_data;
    int32_t m_length;
    int32_t m_pos = 0;
};
