#pragma once

#include "TaskRequest.h"

#include <cstdint>
#include <vector>

// The frames of an upload leave one per completed socket write. A frame the
// connection refuses (still busy with an earlier one, or closed) is kept and
// goes out first at the next completed write, so no piece is ever skipped or
// sent out of order. An empty frame (one that did not pack) is never kept:
// the caller must not hand one over.
class PieceOutbox
{
public:
    // True when the frame went out through the host; false when it waits
    // for SendKept.
    bool Send(ITaskHost& host, const std::vector<uint8_t>& frame)
    {
        if (SendFrame(host, frame))
            return true;
        m_kept = frame;
        return false;
    }

    // Sends the kept frame; true when nothing waits any more.
    bool SendKept(ITaskHost& host)
    {
        if (m_kept.empty())
            return true;
        if (!SendFrame(host, m_kept))
            return false;
        m_kept.clear();
        return true;
    }

    bool HasKept() const { return !m_kept.empty(); }

private:
    std::vector<uint8_t> m_kept;
};
