#pragma once

// The bit rule of the protocol: bits of a byte are numbered 8 (0x80) down to
// 1 (0x01); a field of width w whose top bit is p occupies bits p..p-w+1.
// Values wider than the field are cut to their low w bits.

#include <cstdint>

inline uint8_t Vexo_Line_Put_Bits(unsigned value, int topBit, int width)
{
    const unsigned mask = (1u << width) - 1u;
    return uint8_t((value & mask) << (topBit - width));
}

inline uint8_t Vexo_Line_Get_Bits(uint8_t byte, int topBit, int width)
{
    const unsigned mask = (1u << width) - 1u;
    return uint8_t((unsigned(byte) >> (topBit - width)) & mask);
}
