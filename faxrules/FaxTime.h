#pragma once

#include <QString>

#include <cstdint>

// How a fax's time is shown in the lists, the search results, the send
// reports and on its cover page.
class FaxTime
{
public:
    // Local time to the second, "2026-03-04 09:05:07"; empty for 0, a time
    // the fax does not have.
    static QString Text(uint32_t secondsSince1970);
    // Local time to the minute, "2026-03-04 09:05": the date a cover page
    // prints, as a timed send is chosen to the minute; empty for 0.
    static QString MinuteText(uint32_t secondsSince1970);
};
