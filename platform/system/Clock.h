#pragma once

#include <cstdint>
#include <ctime>

// Wall-clock time as the programs see it. Tests install a source of their own
// (see FakeClock in tests/support) so that time-outs and time stamps can be
// driven by hand instead of waited for.
class IClockSource
{
public:
    virtual ~IClockSource() = default;
    virtual int64_t NowMs() const = 0;
};

class Clock
{
public:
    static time_t Now();       // seconds since the epoch
    static int64_t NowMs();    // milliseconds since the epoch

    // Installs a replacement source; null restores the system clock.
    static void SetSource(const IClockSource* source);
};
