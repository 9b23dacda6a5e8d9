#include "InterimAnswerLimit.h"

#include "Clock.h"

void InterimAnswerLimit::Start(int callref)
{
    m_requests[callref] = Count{0, 0, Clock::Now()};
}

bool InterimAnswerLimit::Accept(int callref, int bytes, const InterimAnswerBudget& budget)
{
    // A request sent before the count began (none in practice) counts from
    // its first interim answer.
    auto found = m_requests.find(callref);
    if (found == m_requests.end())
        found = m_requests.emplace(callref, Count{0, 0, Clock::Now()}).first;
    Count& count = found->second;
    ++count.answers;
    count.bytes += bytes;
    const bool late = budget.seconds > 0 && Clock::Now() - count.startedAt > budget.seconds;
    return count.answers <= budget.answers && count.bytes <= budget.bytes && !late;
}
