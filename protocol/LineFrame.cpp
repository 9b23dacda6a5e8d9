/*
 * Builds and parses the 4-byte frame head, and splits a buffer of frames to send into whole frames
 * by hopping from one head's length field to the next.
 */
#include "LineFrame.h"

int Vexo_Line_Put_Frame_Head(int32_t messageLength, uint8_t* out)
{
    if (out == nullptr || messageLength < 0 || messageLength > 0xFFFF - LINE_FRAME_HEAD_SIZE)
        return 0;
    const int total = messageLength + LINE_FRAME_HEAD_SIZE;
    out[0] = uint8_t(total & 0xFF);
    out[1] = uint8_t(total >> 8);
    out[2] = 3;
    out[3] = 0;
    return total;
}

LINE_FRAME_HEAD Vexo_Line_Get_Frame_Head(const uint8_t* frame)
{
    LINE_FRAME_HEAD head;
    head.length = uint16_t(frame[0] | (frame[1] << 8));
    head.mark = frame[2];
    head.reserved = frame[3];
    return head;
}

std::vector<int> WholeFrameLengths(const uint8_t* frames, int length)
{
    std::vector<int> lengths;
    for (int at = 0; frames != nullptr && at < length;)
    {
        const int frame =
            length - at < LINE_FRAME_HEAD_SIZE ? 0 : int(Vexo_Line_Get_Frame_Head(frames + at).length);
        // Any head-only, oversized or overrunning frame voids the whole split: 10 bytes headed 6
        // then 4 give an empty result, as does length 0.
        if (frame <= LINE_FRAME_HEAD_SIZE || frame > LINE_FRAME_MAX_SEND || frame > length - at)
            return {};
        lengths.push_back(frame);
        at += frame;
    }
    return lengths;
}
