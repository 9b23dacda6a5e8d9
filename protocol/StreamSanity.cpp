/*
 * Remembers each request's group under its call reference, along with the references failed for
 * overflow, and counts stray answers per window. Note opens a window at its first fault and logs
 * that fault. A stale window is closed when the next fault arrives, and Note reports when a limit
 * is passed. Reset clears everything for a new connection.
 */
#include "StreamSanity.h"

#include "Clock.h"
#include "WriteLog.h"

namespace
{
const char* KindText(StreamSanity::Fault fault)
{
    switch (fault)
    {
    case StreamSanity::Fault::Unasked:
        return "that no request asked for";
    case StreamSanity::Fault::WrongKind:
        return "of the wrong kind";
    case StreamSanity::Fault::Overflow:
        return "past its request's bound";
    }
    return "";
}
} // namespace

void StreamSanity::NoteRequest(const LINE_MSG_HEAD& head)
{
    // Reference 0 is never recorded, so answers under it always pass IsOfItsRequest.
    if (head.callref == 0)
        return;
    m_requestGroup[head.callref] = head.pro_ind;
    // A reused reference starts fresh: its late answers no longer count as Overflow.
    m_overflowed.erase(head.callref);
}

bool StreamSanity::IsOfItsRequest(const LINE_MSG_HEAD& head) const
{
    const auto found = m_requestGroup.find(head.callref);
    return found == m_requestGroup.end() || found->second == head.pro_ind;
}

bool StreamSanity::Note(Fault fault, const LINE_MSG_HEAD& head)
{
    const int64_t now = Clock::Now();
    // A window ends only when a fault arrives 10 s or more after it began; quiet time alone logs
    // nothing.
    if (Total() > 0 && now - m_nWindowStart >= kWindowSeconds)
        CloseWindow();
    if (Total() == 0)
    {
        m_nWindowStart = now;
        WriteLog(1,
                 "The server sent an answer %s (callref:%d group:%d msg:%d); later ones are "
                 "counted",
                 KindText(fault), int(head.callref), int(head.pro_ind), int(head.msg_type));
    }
    switch (fault)
    {
    case Fault::Unasked:
        ++m_nUnasked;
        break;
    case Fault::WrongKind:
        ++m_nWrongKind;
        break;
    case Fault::Overflow:
        ++m_nOverflow;
        break;
    }
    // Example: the 17th Unasked or WrongKind answer in a window returns true. Overflow answers
    // count only toward their own limit.
    return m_nUnasked + m_nWrongKind > kMaxFaults || m_nOverflow > kMaxOverflow;
}

std::string StreamSanity::Describe() const
{
    return std::to_string(m_nUnasked) + " answers that no request asked for, " +
           std::to_string(m_nWrongKind) + " of the wrong kind and " + std::to_string(m_nOverflow) +
           " past their request's bound within " + std::to_string(Clock::Now() - m_nWindowStart) +
           " s";
}

void StreamSanity::CloseWindow()
{
    // A window with a single fault was fully logged when it opened.
    if (Total() > 1)
        WriteLog(1, "The server sent %s; they were ignored", Describe().c_str());
    m_nUnasked = 0;
    m_nWrongKind = 0;
    m_nOverflow = 0;
}

void StreamSanity::Reset()
{
    m_requestGroup.clear();
    m_overflowed.clear();
    m_nUnasked = 0;
    m_nWrongKind = 0;
    m_nOverflow = 0;
}
