#pragma once

// How the fax tasks build and send their requests: the header with the
// task's call reference, the segment flag, one frame through the hub.

#include "CObjMain.h"
#include "LineCodec.h"
#include "LineFrame.h"

#include <cstdint>
#include <string>
#include <vector>

// The header every fax request carries, with the segment flag (21: the only
// or last segment).
template <class Msg>
void SetFaxRequestHead(int callref, Msg& msg, uint8_t segment = LINE_SEGMENT_LAST)
{
    Vexo_Line_Set_Head(uint16_t(callref), Msg::kProInd, 1, 1, 1, 0, Msg::kMsgType, &msg.head);
    Vexo_Line_Set_Segment(segment, &msg.segment_ind);
}

// The record packed into one frame (frame head in front); empty when it
// does not fit.
template <class Msg> std::vector<uint8_t> PackFaxFrame(const Msg& msg)
{
    std::vector<uint8_t> frame(LINE_FRAME_MAX_SEND);
    const int32_t packed =
        Vexo_Line_Pack_Msg(frame.data() + LINE_FRAME_HEAD_SIZE, LINE_PACK_CAPACITY, &msg);
    if (packed <= 0)
        return {};
    frame.resize(size_t(Vexo_Line_Put_Frame_Head(packed, frame.data())));
    return frame;
}

// Hands the frame to the connection; false when it does not fit a frame or
// the connection refused it (still busy with an earlier frame, or closed).
inline bool SendFaxFrame(const std::vector<uint8_t>& frame)
{
    return !frame.empty() && GetObjMain()->SendData(frame.data(), int(frame.size()), 1);
}

template <class Msg> bool SendFaxRequest(const Msg& msg)
{
    return SendFaxFrame(PackFaxFrame(msg));
}

// The call reference of a routed message (bytes 3 and 4 of its header),
// readable even when the rest does not decode.
inline int MessageCallRef(const void* data, int length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return length >= LINE_MSG_HEAD_SIZE ? bytes[3] | bytes[4] << 8 : 0;
}

// A flagged text element filled through its setter; an empty text leaves it
// absent, as the wire leaves out empty texts.
template <class Setter> void SetFaxText(Setter setter, const std::string& text, LINE_IE_FLAGGED* ie)
{
    if (!text.empty())
        setter(int32_t(text.size()), text.data(), ie);
}
