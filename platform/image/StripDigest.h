#pragma once

#include "Fnv1a64.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class FaxTiffPages;

// The digest of a fax file's strips as stored, page by page: what the mark
// of a fax file the client wrote vouches for (WholeFaxMark). Each page's
// strips are summed with CRC-32C (by the CPU's own instruction where it has
// one) and the pages' sums and sizes folded in order, so that a merge digests
// every file it copies, and the fax it writes, in the one pass that copies
// the bytes.
class StripDigest
{
public:
    // Folds in one page: the CRC-32C of its strips one after the other, and
    // their bytes.
    void AddPage(uint32_t crc, uint64_t bytes);
    uint64_t Value() const { return m_pages.Value(); }

    // The digest of file's strips as they lie in it now; nothing when one
    // cannot be read.
    static std::optional<uint64_t> Of(const FaxTiffPages& file);

    // CRC-32C (Castagnoli) of data, going on from crc: 0 to start, and a
    // sum taken in pieces equals the sum of the whole.
    static uint32_t Crc32c(uint32_t crc, const void* data, size_t size);
    // The same by table alone, as a CPU without SSE 4.2 sums.
    static uint32_t Crc32cByTable(uint32_t crc, const void* data, size_t size);

private:
    Fnv1a64 m_pages;
};
