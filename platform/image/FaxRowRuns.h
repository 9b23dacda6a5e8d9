#pragma once

#include <QtGlobal>
#include <cstdint>
#include <vector>

// The runs of a packed one-bit row (first dot in the top bit), as
// FaxPageRows takes them: lengths alternately white and black, the first
// white. Paper, most of a fax row, is passed eight bytes at a time.
class FaxRowRuns
{
public:
    // The runs of width dots of bits; bit value 1 is black when
    // setBitIsBlack, else white. Valid until the next call.
    const std::vector<uint32_t>& Of(const uchar* bits, int width, bool setBitIsBlack);

    // Runs from a fax codec's decoding of a row of width dots, cut in place
    // where they pass the row's end, as libtiff's own filling does: the
    // codec keeps them as the reference for the next row. Returns their
    // length before the cut; a sound row's is width.
    static uint64_t CutAtRowEnd(uint32_t* runs, uint32_t* end, uint32_t width);

private:
    // The first dot at or after x, before width, that is black (or white,
    // when black is false); width when there is none.
    static int Next(const uchar* bits, int x, int width, bool black, uchar flip);

    std::vector<uint32_t> m_runs;
};
