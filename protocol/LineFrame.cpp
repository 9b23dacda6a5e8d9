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
