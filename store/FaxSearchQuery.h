#pragma once

#include "FaxBoxCatalogue.h"
#include "FaxInfoTypes.h"

#include <cstdint>
#include <optional>
#include <string>

// Which faxes a search of every box takes (FaxSearch).
enum class FaxSearchDirection
{
    Any,
    Received, // the received pool
    Sent,     // sent, marketing and locally created faxes
};

// A search of every box: its words and the filters that narrow it.
struct FaxSearchQuery
{
    std::string words; // UTF-8, as typed; numbers in any form
    std::optional<FaxBoxCatalogue::Box> box;
    uint32_t from = 0;        // time_up at or after (seconds since 1970)
    uint32_t to = UINT32_MAX; // and at or before
    FaxSearchDirection direction = FaxSearchDirection::Any;
    int limit = 500; // the newest this many
};

// A fax a search found, with the box it is shown in.
struct FaxSearchHit
{
    uint32_t listId = 0; // pool * 100000000 + local id
    FaxBoxCatalogue::Box box = FaxBoxCatalogue::Inbox;
    FAX_INFO_LOCAL fax; // its row (pool_type set); texts GBK as the store gives them
};
