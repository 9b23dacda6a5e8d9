#pragma once

#include <QString>

#include <cstdint>

// How a fax's time is shown in the lists, the search results and the send
// reports: local time to the second, "2026-03-04 09:05:07".
class FaxTime
{
public:
    // Empty for 0, a time the fax does not have.
    static QString Text(uint32_t secondsSince1970);
};
