#pragma once

#include "FaxTiff.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// The pages of a classic TIFF file read from its directories alone, with
// pread and no libtiff: what a merge of fax files needs to check each page's
// strips and to copy them into another file unread. The file comes from
// outside: every offset and count is checked against the file's size, and a
// directory chain that loops, or that names data beyond the file's end, makes
// the whole file damaged. BigTIFF files are not read (NotClassic).
class FaxTiffPages
{
public:
    enum class Status
    {
        Read,
        NotClassic, // no classic TIFF (BigTIFF, or no TIFF at all): ask libtiff
        Damaged,    // a TIFF that cannot be read whole; ErrorString says why
    };

    struct Strip
    {
        uint32_t offset = 0;
        uint32_t bytes = 0;
    };
    struct Rational
    {
        uint32_t numerator = 0;
        uint32_t denominator = 0;
        bool IsSet() const { return denominator != 0; }
        double Value() const { return IsSet() ? double(numerator) / denominator : 0.0; }
    };
    // A page's tags as stored, absent ones at TIFF's defaults.
    struct Page
    {
        static constexpr uint16_t kAbsent = 0;
        uint32_t subfileType = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t rowsPerStrip = 0; // 0: absent, the whole page in one strip
        uint32_t t4Options = 0;
        uint32_t t6Options = 0;
        bool hasT4Options = false;
        bool hasT6Options = false;
        FaxTiff::PageLayout layout;
        uint16_t fillOrder = 1;
        uint16_t orientation = kAbsent;
        uint16_t planarConfig = kAbsent;
        uint16_t resolutionUnit = kAbsent;
        Rational xResolution;
        Rational yResolution;
        std::vector<Strip> strips;

        // Rows in each strip, the last one taking what is left.
        uint32_t RowsPerStrip() const;
        // A G3 page of the fax format (FaxTiff::IsFaxPage, from the tags).
        bool IsFaxPage() const;
        bool IsReducedImage() const { return subfileType & 1u; }
        uint64_t DataBytes() const;
    };

    FaxTiffPages() = default;
    ~FaxTiffPages();
    FaxTiffPages(const FaxTiffPages&) = delete;
    FaxTiffPages& operator=(const FaxTiffPages&) = delete;

    // Reads the directories of the file at path (a file-system path).
    Status Open(const std::string& path);

    bool IsBigEndian() const { return m_bBigEndian; }
    const std::vector<Page>& Pages() const { return m_pages; }
    // The open file, for copying its strips; -1 when none is open.
    int FileDescriptor() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    QString ErrorString() const { return m_strError; }
    // Damaged by a directory chain that turns back: the pages before it;
    // 0 for any other file.
    size_t PagesBeforeLoop() const { return m_nPagesBeforeLoop; }

    // The stored bytes of one strip, top bit first whatever the page's fill
    // order. False when the file no longer holds them.
    bool ReadStrip(size_t page, size_t strip, QByteArray* data) const;

    // Every page a bilevel strip image that can be copied as stored, and
    // none of them a thumbnail beside the pages.
    bool AllPagesRawCopyable() const;

    // Strips of all pages together; more than a fax of any length has.
    static constexpr uint64_t kMaxStrips = 1u << 20;

private:
    class Directory;
    bool Holds(uint64_t offset, uint64_t size) const;
    bool ReadAt(uint64_t offset, void* into, size_t size) const;
    bool ReadThroughWindow(uint64_t offset, void* into, size_t size) const;
    bool ReadDirect(uint64_t offset, void* into, size_t size) const;
    bool Fail(const QString& why);
    bool ReadChain(uint32_t first);
    bool ReadPage(uint32_t offset, Page* page, uint32_t* next);
    bool CheckStrips(const Page& page, size_t index);
    void Close();

    int m_fd = -1;
    uint64_t m_fileSize = 0;
    // The bytes last read around a directory; small reads are served here.
    // So even reading changes the object: one thread at a time uses it.
    static constexpr size_t kWindowBytes = 4096;
    mutable std::vector<char> m_window;
    mutable uint64_t m_windowAt = 0;
    bool m_bBigEndian = false;
    std::string m_path;
    std::vector<Page> m_pages;
    size_t m_nPagesBeforeLoop = 0;
    QString m_strError;
};
