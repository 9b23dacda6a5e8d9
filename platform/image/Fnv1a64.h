#pragma once

#include <cstdint>

// FNV-1a over 64-bit values, a byte at a time from the lowest: the fold the
// mark of a fax file uses for its pages' directories and strips' sums.
class Fnv1a64
{
public:
    void Add(uint64_t value)
    {
        for (int i = 0; i < 8; ++i, value >>= 8)
            m_hash = (m_hash ^ (value & 0xff)) * 0x100000001b3ull;
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xcbf29ce484222325ull;
};
