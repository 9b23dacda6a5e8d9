#pragma once

#include <QSize>
#include <cstdint>

// Takes a bilevel page row by row as it is decoded, top to bottom, each row
// as its runs of dots: what fax coding is made of, and all a reader needs to
// measure ink with. The page itself is never held.
class FaxPageRows
{
public:
    virtual ~FaxPageRows() = default;
    // The page's size in dots, before its first row; false refuses the page
    // (nothing is decoded then).
    virtual bool Start(const QSize& page) = 0;
    // Row y as the lengths of its runs, alternately white and black, the
    // first white (of length 0 when the row starts black). They add up to
    // the page width; dots they leave out at the end are white.
    virtual void Row(int y, const uint32_t* runs, int count) = 0;
};
