#pragma once

#include <cstdint>
#include <functional>

// The pause before the client connects again after a failure: a dropped
// link, a server whose answers break the protocol, a login refused or left
// unanswered, a connection that could not be made. Each failure in a row
// doubles the pause, from 3 seconds to a few minutes, with a random part so
// that clients dropped together do not come back together. A session that
// worked (logged in and kept for a minute) starts the count over: a server
// that fails the same way on every connection is asked a few times a minute
// at first and then every few minutes, never thousands of times.
class ReconnectBackoff
{
public:
    static constexpr int kFirstPauseMs = 3000;
    static constexpr int kLongestStepMs = 240000;
    // The random part adds up to this share of the step.
    static constexpr double kJitterShare = 0.25;
    static constexpr int64_t kWorkingSessionMs = 60000;

    // jitter: a number in [0, 1) for each pause; by default a random one.
    explicit ReconnectBackoff(std::function<double()> jitter = {});

    // The login was accepted (now, by Clock::NowMs).
    void SessionStarted();
    // A failure: counts it and returns the pause before the next try.
    int Failed();
    // Failures in a row since the last session that worked.
    int Failures() const { return m_nFailures; }

private:
    std::function<double()> m_jitter;
    int m_nFailures = 0;
    // When the current session's login was accepted; -1 with none.
    int64_t m_nSessionStartMs = -1;
};
