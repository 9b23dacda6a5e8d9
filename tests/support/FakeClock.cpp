/*
 * Installs this clock as the clock source until it is destroyed.
 */
#include "FakeClock.h"

FakeClock::FakeClock(int64_t startMs) : m_nowMs(startMs)
{
    Clock::SetSource(this);
}

FakeClock::~FakeClock()
{
    Clock::SetSource(nullptr);
}
