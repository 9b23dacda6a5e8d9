#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class FaxTiffPages;

// Appends pages of other TIFF files to a classic TIFF being written, their
// strips copied as stored (by the kernel where it can) and each described
// by a directory of our own: the tags a fax page needs, its fill order,
// resolution and options as the source states them, offsets of this file.
// The file keeps the byte order it was started with; the strips' bits do
// not depend on it. A file past 4 GiB cannot be a classic TIFF: such a page
// is refused.
class StoredPageWriter
{
public:
    StoredPageWriter(int fd, bool bigEndian) : m_fd(fd), m_bBigEndian(bigEndian) {}

    // The header, at the start of the file.
    bool Start();
    bool Append(const FaxTiffPages& file, size_t index);
    QString ErrorString() const { return m_strError; }

    static constexpr uint64_t kMaxFileBytes = 0xffffffffull;

private:
    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        std::vector<uint32_t> values; // SHORTs or LONGs; RATIONAL: numerator, denominator
    };
    std::vector<unsigned char> Directory(std::vector<Entry> entries, uint64_t at) const;
    void Put(std::vector<unsigned char>& bytes, size_t at, uint32_t value, int size) const;
    bool WriteAt(uint64_t offset, const std::vector<unsigned char>& bytes);
    bool CopyStrips(const FaxTiffPages& file, size_t index, uint64_t at);
    bool Fail(const QString& why);

    int m_fd;
    bool m_bBigEndian;
    uint64_t m_end = 0;       // where the next page goes
    uint64_t m_nextField = 0; // the last directory's link to the next one
    QString m_strError;
};
