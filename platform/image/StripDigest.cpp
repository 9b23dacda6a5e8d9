/*
 * Computes a 64-bit digest of each page's strips as they lie in a fax file. CRC-32C is taken by
 * the SSE 4.2 instruction when the CPU has it, and otherwise from a 256-entry table built at
 * compile time; both give the same sum. Of reads every strip of a page with pread through one 1
 * MiB buffer and chains the CRC across them. It then folds that page's CRC and byte count into
 * m_pages, page after page.
 */
#include "StripDigest.h"

#include "FaxTiffPages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <nmmintrin.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t kCastagnoli = 0x82f63b78u; // the polynomial, bits reversed

// Each entry is the CRC of one byte value alone: eight shifts, xoring in the reflected polynomial
// whenever the bit shifted out is 1.
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1u ? (crc >> 1) ^ kCastagnoli : crc >> 1;
        table[byte] = crc;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();

// The target attribute allows the SSE 4.2 intrinsics in this one function; Crc32c calls it only
// when HasCrcInstruction reports support.
__attribute__((target("sse4.2"))) uint32_t Crc32cByInstruction(uint32_t crc, const void* data,
                                                               size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The sum is inverted on entry and on exit, as in Crc32cByTable, so passing an earlier result
    // in continues that sum. The 64-bit intrinsic keeps its high half zero, so the truncation to
    // 32 bits loses nothing.
    uint64_t sum = ~crc;
    for (; size >= 8; bytes += 8, size -= 8)
    {
        uint64_t word;
        // memcpy reads the 8 bytes at any alignment.
        std::memcpy(&word, bytes, 8);
        sum = _mm_crc32_u64(sum, word);
    }
    uint32_t tail = uint32_t(sum);
    for (; size > 0; ++bytes, --size)
        tail = _mm_crc32_u8(tail, *bytes);
    return ~tail;
}

bool HasCrcInstruction()
{
    // The static local probes the CPU once, on the first call.
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}

// The CRC-32C of one page's strips, read where they lie.
bool PageCrc(const FaxTiffPages& file, const FaxTiffPages::Page& page, std::vector<char>* buffer,
             uint32_t* crc)
{
    *crc = 0;
    for (const FaxTiffPages::Strip& strip : page.strips)
    {
        uint64_t at = strip.offset;
        uint64_t left = strip.bytes;
        while (left > 0)
        {
            // The chunk is at most the buffer's size. A short read is continued from where it
            // stopped.
            const size_t chunk = size_t(std::min<uint64_t>(left, buffer->size()));
            const ssize_t read = pread(file.FileDescriptor(), buffer->data(), chunk, off_t(at));
            // A read of 0 means a strip runs past the end of the file; failing here stops the loop
            // from spinning on it.
            if (read <= 0)
                return false;
            *crc = StripDigest::Crc32c(*crc, buffer->data(), size_t(read));
            at += uint64_t(read);
            left -= uint64_t(read);
        }
    }
    return true;
}
} // namespace

void StripDigest::AddPage(uint32_t crc, uint64_t bytes)
{
    // The CRC comes first, then the byte count; swapping them changes every digest.
    m_pages.Add(crc);
    m_pages.Add(bytes);
}

std::optional<uint64_t> StripDigest::Of(const FaxTiffPages& file)
{
    if (file.FileDescriptor() < 0)
        return std::nullopt;
    std::vector<char> buffer(1 << 20);
    StripDigest digest;
    for (const FaxTiffPages::Page& page : file.Pages())
    {
        uint32_t crc = 0;
        if (!PageCrc(file, page, &buffer, &crc))
            return std::nullopt;
        digest.AddPage(crc, page.DataBytes());
    }
    return digest.Value();
}

uint32_t StripDigest::Crc32c(uint32_t crc, const void* data, size_t size)
{
    return HasCrcInstruction() ? Crc32cByInstruction(crc, data, size)
                               : Crc32cByTable(crc, data, size);
}

uint32_t StripDigest::Crc32cByTable(uint32_t crc, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (; size > 0; ++bytes, --size)
        crc = (crc >> 8) ^ kTable[(crc ^ *bytes) & 0xff];
    return ~crc;
}
