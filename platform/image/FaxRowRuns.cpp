/*
 * Splits a packed one-bit row into alternating white and black run lengths, the first white, and
 * trims a fax codec's runs to the row width. Of walks the row by calling Next for the first dot of
 * the other colour. It keeps its result in m_runs, so the returned vector is reused on each call.
 */
#include "FaxRowRuns.h"

#include <algorithm>

#include <cstring>

const std::vector<uint32_t>& FaxRowRuns::Of(const uchar* bits, int width, bool setBitIsBlack)
{
    // flip turns the stored bits into the set-bit-is-black convention; a row of 10 dots with bits
    // 00111000 00 gives runs 2, 3, 5.
    const uchar flip = setBitIsBlack ? 0x00 : 0xFF;
    m_runs.clear();
    int start = 0;
    bool black = false;
    while (start < width)
    {
        // A row that starts black gets a first white run of 0, since start does not move.
        const int end = Next(bits, start, width, !black, flip);
        m_runs.push_back(uint32_t(end - start));
        start = end;
        black = !black;
    }
    return m_runs;
}

int FaxRowRuns::Next(const uchar* bits, int x, int width, bool black, uchar flip)
{
    // Bytes in which every dot is of the other colour are passed over.
    const uchar other = black ? flip : uchar(~flip);
    const int bytes = (width + 7) / 8;
    int byte = x / 8;
    // The dots of the first byte before x do not count.
    uchar wanted = uchar((bits[byte] ^ other) & (0xFF >> (x % 8)));
    while (wanted == 0)
    {
        ++byte;
        // At each eight-byte boundary, whole words of the other colour are skipped together.
        if ((byte & 7) == 0)
        {
            const uint64_t otherWord = other * 0x0101010101010101ull;
            for (uint64_t word; byte + 8 <= bytes; byte += 8)
            {
                std::memcpy(&word, bits + byte, 8);
                if (word != otherWord)
                    break;
            }
        }
        if (byte >= bytes)
            return width;
        wanted = uchar(bits[byte] ^ other);
    }
    // clz on the byte widened to 32 bits counts 24 extra zeros, leaving the position of the first
    // wanted dot from the top bit.
    const int found = byte * 8 + __builtin_clz(uint32_t(wanted)) - 24;
    // Padding bits past width can look wanted, so the result is clamped to width.
    return found < width ? found : width;
}

uint64_t FaxRowRuns::CutAtRowEnd(uint32_t* runs, uint32_t* end, uint32_t width)
{
    // The sum is 64-bit so that many long runs cannot overflow it.
    uint64_t total = 0;
    for (const uint32_t* run = runs; run < end; ++run)
        total += *run;
    if (total > width)
    {
        uint32_t x = 0;
        for (uint32_t* run = runs; run < end; ++run)
        {
            *run = std::min(*run, width - x);
            x += *run;
        }
    }
    return total;
}
