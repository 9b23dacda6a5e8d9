#pragma once

// What every server task of the account does the same way: fill a request's
// header, send it as one frame through the hub, post an event, and cut a
// text to the room a request gives it without splitting a GBK character.

#include "CObjMain.h"
#include "LineCodec.h"
#include "LineFrame.h"

#include <cstdint>
#include <string>

// The header every request of the client carries, and segment 21 (the only
// or last piece).
template <class Msg> void SetRequestHead(int callref, Msg& msg)
{
    Vexo_Line_Set_Head(uint16_t(callref), Msg::kProInd, 1, 1, 1, 0, Msg::kMsgType, &msg.head);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &msg.segment_ind);
}

// Packs the record into one frame and hands it to the connection. False when
// it does not fit a frame or the connection refused it.
template <class Msg> bool SendRequest(const Msg& msg)
{
    uint8_t frame[LINE_FRAME_MAX_SEND] = {};
    const int32_t packed =
        Vexo_Line_Pack_Msg(frame + LINE_FRAME_HEAD_SIZE, LINE_PACK_CAPACITY, &msg);
    if (packed <= 0)
        return false;
    const int length = Vexo_Line_Put_Frame_Head(packed, frame);
    return GetObjMain()->SendData(frame, length, 1);
}

// One synchronous delivery to every observer.
inline void PostEvent(CXEvent& event)
{
    GetObjMain()->Notify(&event);
}

// The text cut to at most maxBytes bytes, ending before a GBK character
// that would not fit whole.
std::string CutGbkText(const std::string& text, size_t maxBytes);

// Sets a whole-text element through its setter; an empty text leaves the
// element absent, as the setters refuse it.
template <class Setter> void SetText(Setter setter, const std::string& text, LINE_IE_FLAGGED* ie)
{
    setter(int32_t(text.size()), text.data(), ie);
}
