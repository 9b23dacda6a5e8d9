#include "InterimAnswerLimit.h"

#include "Clock.h"

void InterimAnswerLimit::Start()
{
    m_nAnswers = 0;
    m_nStartedAt = Clock::Now();
}

bool InterimAnswerLimit::Accept()
{
    if (m_nStartedAt == 0)
        Start();
    ++m_nAnswers;
    return m_nAnswers <= m_nMaxAnswers && Clock::Now() - m_nStartedAt <= m_nMaxSeconds;
}
