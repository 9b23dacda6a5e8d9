#pragma once

#include "LineTypes.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

// Tells a broken stream from a few stray messages. Answers no request asked
// for (a late answer to a task that timed out) and answers of another group
// than their request's happen now and then; many of them within a short
// window mean the server (or the stream) lost its way, and the connection
// is made anew, as after a frame that cannot be cut.
//
// Logging stays bounded whatever the server sends: the first stray message
// of a window is logged, the rest only counted, and the count is logged
// once, when the window closes or the stream is taken for broken. Times come
// from Clock. GUI thread only.
class StreamSanity
{
public:
    enum class Fault
    {
        Unasked,   // no running task holds the answer's call reference
        WrongKind, // another group than the request under its reference
        Overflow,  // to a request failed for its endless interim answers
    };

    // More stray messages than this within one window: the stream is broken.
    static constexpr int kMaxFaults = 16;
    // The rest of a flood that failed its request is expected: the stream is
    // broken only when it goes on past this many within one window.
    static constexpr int kMaxOverflow = 4096;
    static constexpr int64_t kWindowSeconds = 10;

    // A request went out: answers under its call reference are of its group.
    void NoteRequest(const LINE_MSG_HEAD& head);
    // The answer's group is its request's (true when no request is known).
    bool IsOfItsRequest(const LINE_MSG_HEAD& head) const;
    // The request under this reference was failed for its endless interim
    // answers: the answers still on their way are Overflow, not Unasked.
    void NoteOverflowed(uint16_t callref) { m_overflowed.insert(callref); }
    bool IsOverflowed(const LINE_MSG_HEAD& head) const
    {
        return m_overflowed.count(head.callref) != 0;
    }
    // One more stray message; true once the window holds more than
    // kMaxFaults (kMaxOverflow): the caller drops the connection.
    bool Note(Fault fault, const LINE_MSG_HEAD& head);
    // The counts of the current window, for the log.
    std::string Describe() const;
    // A new connection: no request, no count.
    void Reset();

private:
    void CloseWindow();

    int Total() const { return m_nUnasked + m_nWrongKind + m_nOverflow; }

    std::unordered_map<uint16_t, uint8_t> m_requestGroup;
    std::unordered_set<uint16_t> m_overflowed;
    int m_nUnasked = 0;
    int m_nWrongKind = 0;
    int m_nOverflow = 0;
    int64_t m_nWindowStart = 0;
};
