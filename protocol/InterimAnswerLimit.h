#pragma once

#include <cstdint>

// Bounds the interim answers (201 to 206: more follows) one request may get.
// A server that keeps answering "more follows" would otherwise hold its task
// (and every task queued behind it) for ever, as each answer restarts the
// task's time-out. Past either bound the task fails the request as on a
// time-out. Times come from Clock, so tests drive them by hand.
class InterimAnswerLimit
{
public:
    InterimAnswerLimit(int maxAnswers, int64_t maxSeconds)
        : m_nMaxAnswers(maxAnswers), m_nMaxSeconds(maxSeconds)
    {
    }

    // A new request was sent: its answers are counted from here.
    void Start();
    // One more interim answer to it; false once it is past either bound.
    bool Accept();

private:
    int m_nMaxAnswers;
    int64_t m_nMaxSeconds;
    int m_nAnswers = 0;
    int64_t m_nStartedAt = 0;
};
