#pragma once

// Cuts frames out of the byte stream received from the fax server. Bytes
// are appended as they arrive; complete frames come out in stream order, a
// frame split over several reads once its last byte is there. Pure: no
// socket, no allocation after construction.
//
// A frame length outside 6..2000 means the stream lost its way: everything
// buffered is discarded, cutting starts afresh with the next bytes, and
// TakeLostTrack() tells the owner once (the stream cannot be trusted any
// more; the connection should be dropped). A
// frame of 6 to 9 bytes cannot hold a message header; its bytes are dropped
// and the frames behind it are still delivered.

#include "LineFrame.h"

class CLineFrameCutter
{
public:
    static constexpr int kBufferSize = LINE_FRAME_MAX_SEND;
    // Frame head plus message header: the least a deliverable frame holds.
    static constexpr int kMinDeliveredFrame = LINE_FRAME_HEAD_SIZE + 6;

    int Buffered() const { return m_length; }
    int FreeSpace() const { return kBufferSize - m_length; }

    // Appends at most FreeSpace() bytes; returns how many were taken. Call
    // FrontFrame/PopFrame until no frame is left before appending more.
    int Append(const uint8_t* data, int length);

    // The complete frame at the front (head included), or null when none is
    // complete yet. Stays valid until PopFrame, Append or Reset.
    const uint8_t* FrontFrame(int* frameLength);

    // Removes the frame FrontFrame returned.
    void PopFrame();

    // Forgets everything buffered, as after a lost connection.
    void Reset()
    {
        m_length = 0;
        m_bLostTrack = false;
    }

    // True once after a frame length outside the limits was met.
    bool TakeLostTrack()
    {
        const bool lost = m_bLostTrack;
        m_bLostTrack = false;
        return lost;
    }

private:
    void Discard(int count);

    uint8_t m_buffer[kBufferSize] = {};
    int m_length = 0;
    bool m_bLostTrack = false;
};
