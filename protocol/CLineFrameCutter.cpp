/*
 * Keeps received bytes in a fixed buffer and cuts frames off its front by the length in each frame
 * head. FrontFrame skips frames too short to deliver and drops everything on a bad length;
 * PopFrame removes what FrontFrame returned.
 */
#include "CLineFrameCutter.h"

#include <algorithm>
#include <cstring>

int CLineFrameCutter::Append(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0)
        return 0;
    const int taken = std::min(length, FreeSpace());
    std::memcpy(m_buffer + m_length, data, size_t(taken));
    m_length += taken;
    return taken;
}

const uint8_t* CLineFrameCutter::FrontFrame(int* frameLength)
{
    while (m_length >= LINE_FRAME_MIN_RECV)
    {
        const int length = Vexo_Line_Get_Frame_Head(m_buffer).length;
        // With a bad length no later frame boundary can be found, so the whole buffer goes.
        if (length < LINE_FRAME_MIN_RECV || length > LINE_FRAME_MAX_RECV)
        {
            m_length = 0;
            m_bLostTrack = true;
            return nullptr;
        }
        if (length > m_length)
            return nullptr;
        if (length < kMinDeliveredFrame)
        {
            Discard(length);
            continue;
        }
        if (frameLength != nullptr)
            *frameLength = length;
        return m_buffer;
    }
    return nullptr;
}

void CLineFrameCutter::PopFrame()
{
    if (m_length < LINE_FRAME_MIN_RECV)
        return;
    const int length = Vexo_Line_Get_Frame_Head(m_buffer).length;
    // The same checks as FrontFrame, so a pop with no frame delivered removes nothing.
    if (length >= kMinDeliveredFrame && length <= m_length)
        Discard(length);
}

void CLineFrameCutter::Discard(int count)
{
    std::memmove(m_buffer, m_buffer + count, size_t(m_length - count));
    m_length -= count;
}
