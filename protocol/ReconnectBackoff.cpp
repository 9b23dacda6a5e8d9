/*
 * Computes the pause before each reconnect and resets the failure count after a session that
 * lasted long enough.
 */
#include "ReconnectBackoff.h"

#include "Clock.h"

#include <QRandomGenerator>

#include <algorithm>

ReconnectBackoff::ReconnectBackoff(std::function<double()> jitter) : m_jitter(std::move(jitter))
{
    if (!m_jitter)
        m_jitter = [] { return QRandomGenerator::global()->generateDouble(); };
}

void ReconnectBackoff::SessionStarted()
{
    m_nSessionStartMs = Clock::NowMs();
}

int ReconnectBackoff::Failed()
{
    // A session that ran for a minute clears the count. Setting the start to -1 keeps a second
    // failure from clearing it again.
    if (m_nSessionStartMs >= 0 && Clock::NowMs() - m_nSessionStartMs >= kWorkingSessionMs)
        m_nFailures = 0;
    m_nSessionStartMs = -1;
    ++m_nFailures;
    // Example: on the third failure with jitter 0.5, the step goes 3000, 6000, 12000, plus 1500,
    // giving 13500 ms. The loop stops at the cap, so counting never overflows.
    int64_t step = kFirstPauseMs;
    for (int i = 1; i < m_nFailures && step < kLongestStepMs; ++i)
        step *= 2;
    step = std::min<int64_t>(step, kLongestStepMs);
    const double jitter = std::clamp(m_jitter(), 0.0, 1.0);
    return int(step + int64_t(double(step) * kJitterShare * jitter));
}
