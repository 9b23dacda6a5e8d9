#pragma once

#include "CInterfaceTask.h"

#include <cstdint>
#include <unordered_map>

// Holds every request to its task's budget of interim answers (answers
// after which the request is still open: "more follows", a piece of a
// file). A server that keeps answering so would otherwise hold the task,
// and every task queued behind it, for ever, as each answer restarts the
// task's time-out. Kept by call reference: a request starts its count, the
// answer that closes it (its reference freed) ends it. Times come from
// Clock, so tests drive them by hand. GUI thread only.
class InterimAnswerLimit
{
public:
    // A request went out under this reference: its answers count from here.
    void Start(int callref);
    // One more interim answer of that many bytes to the request; false once
    // it is past any bound of the budget.
    bool Accept(int callref, int bytes, const InterimAnswerBudget& budget);
    // The request is closed.
    void Forget(int callref) { m_requests.erase(callref); }
    // The connection is gone with every request on it.
    void Clear() { m_requests.clear(); }

private:
    struct Count
    {
        int answers = 0;
        int64_t bytes = 0;
        int64_t startedAt = 0;
    };
    std::unordered_map<int, Count> m_requests;
};
