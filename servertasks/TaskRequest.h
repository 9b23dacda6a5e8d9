#pragma once

// What every server task does the same way: fill a request's header, pack it
// into one frame, send it through the task's host, and cut a text to the
// room a request gives it without splitting a GBK character.

#include "GbkCodec.h"
#include "GbkText.h"
#include "LineCodec.h"
#include "LineFrame.h"
#include "TaskHost.h"
#include "WriteLog.h"

#include <cstdint>
#include <string>
#include <vector>

// The header every request of the client carries, with the segment flag
// (21: the only or last segment of a series).
template <class Msg> void SetRequestHead(int callref, Msg& msg, uint8_t segment = LINE_SEGMENT_LAST)
{
    Vexo_Line_Set_Head(uint16_t(callref), Msg::kProInd, 1, 1, 1, 0, Msg::kMsgType, &msg.head);
    Vexo_Line_Set_Segment(segment, &msg.segment_ind);
}

// The record packed into one frame (frame head in front) at the end of
// frames, whose buffer is reused from one frame to the next; false, frames
// as they were, when it does not fit.
template <class Msg> bool AppendRequestFrame(const Msg& msg, std::vector<uint8_t>& frames)
{
    const size_t at = frames.size();
    frames.resize(at + size_t(LINE_FRAME_MAX_SEND));
    const int32_t packed =
        Vexo_Line_Pack_Msg(frames.data() + at + LINE_FRAME_HEAD_SIZE, LINE_PACK_CAPACITY, &msg);
    const int total = packed > 0 ? Vexo_Line_Put_Frame_Head(packed, frames.data() + at) : 0;
    frames.resize(at + size_t(total));
    return total > 0;
}

// The record packed into one frame (frame head in front); empty when it
// does not fit.
template <class Msg> std::vector<uint8_t> PackRequestFrame(const Msg& msg)
{
    std::vector<uint8_t> frame;
    AppendRequestFrame(msg, frame);
    return frame;
}

// Hands a packed frame to the host's connection; false when it is empty
// (did not fit) or the connection refused it (busy with an earlier frame,
// or closed).
inline bool SendFrame(ITaskHost& host, const std::vector<uint8_t>& frame)
{
    return !frame.empty() && host.SendData(frame.data(), int(frame.size()));
}

template <class Msg> bool SendRequest(ITaskHost& host, const Msg& msg)
{
    return SendFrame(host, PackRequestFrame(msg));
}

// The text as the server reads it, pure GBK: a character GBK lacks (kept
// whole in the stores) becomes "?", and the log says which were replaced.
inline std::string WireText(const std::string& text)
{
    QString replaced;
    std::string wire = GbkCodec::ForWire(text, &replaced);
    if (!replaced.isEmpty())
        WriteLog(1, "Characters the server's GBK text cannot hold were sent as '?': %s",
                 replaced.toUtf8().constData());
    return wire;
}

// The text cut to at most maxBytes bytes, ending before a GBK character
// that would not fit whole.
inline std::string CutGbkText(const std::string& original, size_t maxBytes)
{
    const std::string text = WireText(original);
    if (text.size() <= maxBytes)
        return text;
    size_t end = 0;
    while (end < maxBytes)
    {
        const size_t width = GbkCharLength(text, end);
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return text.substr(0, end);
}

// A flagged text element filled through its setter; an empty text leaves it
// absent, as the wire leaves out empty texts.
template <class Setter> void SetText(Setter setter, const std::string& text, LINE_IE_FLAGGED* ie)
{
    const std::string wire = WireText(text);
    if (!wire.empty())
        setter(int32_t(wire.size()), wire.data(), ie);
}
