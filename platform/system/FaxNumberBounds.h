#pragma once

// How many digits a whole fax number has (area or country code and number,
// no extension): the one bound that number checks, lists, the address book
// and spreadsheet imports share.
namespace FaxNumberBounds
{
constexpr int kMinDigits = 10;
constexpr int kMaxDigits = 16;
} // namespace FaxNumberBounds
