#pragma once

#include "Clock.h"

// A clock the test moves by hand; installed for the object's lifetime.
class FakeClock : public IClockSource
{
public:
    explicit FakeClock(int64_t startMs = 1700000000000LL);
    ~FakeClock() override;

    int64_t NowMs() const override { return m_nowMs; }
    void Advance(int64_t ms) { m_nowMs += ms; }
    void AdvanceSeconds(int64_t seconds) { m_nowMs += seconds * 1000; }
    void Tick() { AdvanceSeconds(1); }
    void Set(int64_t ms) { m_nowMs = ms; }

private:
    int64_t m_nowMs;
};
