#pragma once

#include <QImage>
#include <string>

typedef struct tiff TIFF;

// Writes a multi-page G3 fax TIFF into a temporary file beside the target and
// renames it into place only on Commit, so that no half-written file is ever
// left under the target's name.
class FaxTiffWriter
{
public:
    explicit FaxTiffWriter(const std::string& target);
    ~FaxTiffWriter(); // an uncommitted writer removes its temporary file

    bool IsOpen() const { return !m_tempPath.empty() && !m_bFailed; }

    // Before the first page only: starts the file as a byte copy of another
    // TIFF, whose pages then come first. The copy is left to the kernel, so
    // pages merged before cost no decoding and no copying through libtiff.
    bool StartFromCopyOf(const std::string& path);
    int PageCount() const { return m_nPages; }

    // A bilevel page (QImage::Format_Mono or Format_MonoLSB): G3 encoded.
    bool AddImagePage(const QImage& page);
    // The current page of src, copied with its compressed strips as they are.
    bool AddRawPage(TIFF* src);
    // Which pages of another file keep their compressed strips.
    enum class CopyRule
    {
        AnyBilevel,    // merging: every bilevel page stays as it is
        FaxFormatOnly, // converting: only pages already in the fax format
    };
    // Every page of src: copied raw where the rule allows, else decoded and
    // redrawn as a fax page. False for a file without pages.
    bool AddAllPages(TIFF* src, CopyRule rule);

    // Closes the file and moves it to the target; false when anything failed.
    bool Commit();

private:
    bool FinishPage();
    bool CopyBytes(const std::string& from);
    bool EnsureTiff();
    void Discard();

    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1; // the temporary file until libtiff takes it
    TIFF* m_pTiff = nullptr;
    int m_nPages = 0;
    bool m_bFailed = false;
};
