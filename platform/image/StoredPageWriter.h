#pragma once

#include "StripDigest.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class FaxTiffPages;

// Appends pages of other TIFF files to a classic TIFF being written, their
// strips copied as stored and each described by a directory of our own: the
// tags a fax page needs, its fill order, resolution and options as the
// source states them, offsets of this file. The strips pass through memory
// once, where they are digested (StripDigest): a file taken on its mark
// (WholeFaxMark) is checked against it as it is copied, and the fax written
// gets the digest of its own strips. The file keeps the byte order it was
// started with; the strips' bits do not depend on it. A file past 4 GiB
// cannot be a classic TIFF: such a page is refused.
class StoredPageWriter
{
public:
    StoredPageWriter(int fd, bool bigEndian);

    // The header, at the start of the file.
    bool Start();

    enum class Result
    {
        Appended,
        Changed, // the strips differ from the digest vouched for: nothing of the file kept
        Failed,
    };
    // Every page of file. With vouchedStrips, the strips copied must digest
    // to it; when they do not, what was written of the file is taken out
    // again and this file stands as before.
    Result AppendAll(const FaxTiffPages& file, std::optional<uint64_t> vouchedStrips);
    // The digest of the strips of every page appended so far, and their count.
    uint64_t StripsDigest() const { return m_written.Value(); }
    size_t Pages() const { return m_pages; }
    QString ErrorString() const { return m_strError; }

    static constexpr uint64_t kMaxFileBytes = 0xffffffffull;

private:
    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        std::vector<uint32_t> values; // SHORTs or LONGs; RATIONAL: numerator, denominator
    };
    // Where the file ends and where its last directory names the next.
    struct Position
    {
        uint64_t end;
        uint64_t nextField;
    };
    std::vector<unsigned char> Directory(std::vector<Entry> entries, uint64_t at) const;
    std::vector<Entry> EntriesOf(const FaxTiffPages& file, size_t index) const;
    void Put(unsigned char* bytes, uint32_t value, int size) const;
    bool Append(const FaxTiffPages& file, size_t index, uint32_t* crc);
    bool LinkTo(uint64_t directory);
    bool Stage(const std::vector<unsigned char>& bytes);
    bool CopyStrips(const FaxTiffPages& file, size_t index, uint32_t* crc);
    bool Flush();
    bool Rewind(Position to);
    bool WriteAt(uint64_t offset, const void* bytes, size_t size);
    bool Fail(const QString& why);

    int m_fd;
    bool m_bBigEndian;
    uint64_t m_end = 0;       // where the next page goes
    uint64_t m_nextField = 0; // the last directory's link to the next one
    // The bytes of the file from m_stagedAt on, not written yet: pages go
    // out in few large writes.
    std::vector<char> m_staged;
    size_t m_stagedBytes = 0;
    uint64_t m_stagedAt = 0;
    StripDigest m_written;
    size_t m_pages = 0;
    QString m_strError;
};
