#pragma once

// The frame around a message on the TCP stream: a 4-byte head holding the
// total frame length (head included, 16-bit little-endian) and the bytes 3
// and 0, then the message.

#include <cstdint>
#include <vector>

struct LINE_FRAME_HEAD
{
    uint16_t length = 0;
    uint8_t mark = 3;
    uint8_t reserved = 0;
};

constexpr int LINE_FRAME_HEAD_SIZE = 4;
// Frames sent are at most this long: a 2044-byte message and the head.
constexpr int LINE_FRAME_MAX_SEND = 2048;
// A received frame length outside this range means the stream lost its way.
constexpr int LINE_FRAME_MIN_RECV = 6;
constexpr int LINE_FRAME_MAX_RECV = 2000;

// Writes the frame head for a message of messageLength bytes into out[0..3].
// Returns the frame's total length, or 0 when it would exceed 0xFFFF or the
// message length is negative.
int Vexo_Line_Put_Frame_Head(int32_t messageLength, uint8_t* out);

// Reads the head at the start of a frame; only the length counts on receipt.
LINE_FRAME_HEAD Vexo_Line_Get_Frame_Head(const uint8_t* frame);

// The lengths of the frames a run of frames to send is made of; empty when
// it does not end at a frame's end or holds a frame shorter than a head with
// a message or longer than LINE_FRAME_MAX_SEND.
std::vector<int> WholeFrameLengths(const uint8_t* frames, int length);
