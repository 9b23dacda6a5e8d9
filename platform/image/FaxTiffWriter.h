#pragma once

#include "FaxPageBands.h"
#include "FaxTiff.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <string>

typedef struct tiff TIFF;

class FaxImageFile;
struct FaxPageInfo;
class FaxTiffPages;
class StoredPageWriter;

// Writes a multi-page TIFF into a temporary file beside the target and
// renames it into place only on Commit, so that no half-written file is ever
// left under the target's name: fax pages in G3 for the conversion, and the
// editor's pages in the compression it asks for.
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

    // How AddPage writes a page.
    struct PageFormat
    {
        int compression = 3; // libtiff's COMPRESSION_*: 3 G3, 4 G4, 5 LZW, 1 none
        int xDpi = 0;        // 0 with yDpi 0: no resolution written
        int yDpi = 0;
        int pageNumber = -1; // with pageCount: the page-number tag; -1 writes none
        int pageCount = 0;
    };
    // Any picture. CCITT compressions and one-bit pictures are written as
    // bilevel pages (white 0, black 1; other pictures dithered to one bit);
    // grey pictures stay grey and the rest RGB, with alpha when they have it.
    bool AddPage(const QImage& page, const PageFormat& format);
    // Page index of src, a bilevel page, at its own size, in a bilevel
    // compression (CCITT or none), a band of its rows at a time, so that a
    // page larger than one read whole (a scan at 600 dpi) is never held:
    // each band goes through filter first, when there is one. False when
    // the page does not decode whole (ErrorString() says why) or cannot be
    // written; the file is then given up.
    bool AddBilevelPageInBands(FaxImageFile& src, int index, const PageFormat& format,
                               const FaxPageBands::Filter& filter);
    // A bilevel page (QImage::Format_Mono or Format_MonoLSB): G3 encoded, at
    // the page's own resolution, else at 204 x 196 dpi.
    bool AddImagePage(const QImage& page);
    // Page index of src redrawn as fax pages (FaxPicture::ToFaxPage): one
    // page, or, for a page much longer than A4, as many as FaxPageCutter
    // cuts it into at full width. A page larger than its place on the fax
    // page, a scan at 1200 dpi, is scaled down as it is decoded and never
    // held whole. False when the page does not decode whole (then
    // *undecodable is set) or cannot be written.
    bool AddAsFaxPage(FaxImageFile& src, int index, bool* undecodable = nullptr);
    // How many fax pages AddAsFaxPage makes of a page of that size and
    // resolution: what the fax will have, known before converting.
    static int FaxPagesOf(const FaxPageInfo& info);
    // Before any page written through libtiff: every page of file, its
    // strips copied as stored and its directory written here, so that no
    // page is read through libtiff. The file takes the byte order of the
    // first file added so. False when a page is no bilevel strip image (see
    // FaxTiffPages::AllPagesRawCopyable), or the fax would pass 4 GiB.
    bool AddStoredPages(const FaxTiffPages& file);
    enum class Stored
    {
        Added,
        Changed, // its strips differ from what its mark vouches for: none of its pages added
        Failed,
    };
    // The same for a file taken on its mark (WholeFaxMark): its strips must
    // digest to vouchedStrips as they are copied, else its pages are taken
    // out again and the writer stands as before.
    Stored AddStoredPages(const FaxTiffPages& file, std::optional<uint64_t> vouchedStrips);
    // The digest of the strips of every page written (StripDigest), while
    // every page came through AddStoredPages; nothing otherwise.
    std::optional<uint64_t> StoredStripsDigest() const;
    // The current page of src, copied with its compressed strips as they are.
    bool AddRawPage(TIFF* src);
    // Which pages of another file keep their compressed strips.
    enum class CopyRule
    {
        AnyBilevel,    // merging: every bilevel page stays as it is
        FaxFormatOnly, // converting: only pages already in the fax format
    };
    // Every page of src: copied raw where the rule allows, else decoded and
    // redrawn as a fax page. False for a file without pages, and for one
    // with a page that does not decode whole.
    bool AddAllPages(FaxImageFile& src, CopyRule rule);

    // Closes the file and moves it to the target; false when anything failed.
    bool Commit();
    // libtiff's first error, or what else went wrong; empty when nothing did.
    QString ErrorString() const;

private:
    bool AddCutPages(FaxImageFile& src, int index, bool* undecodable);
    // The directory of a page of that size whose rows are samples (Mono,
    // Grayscale8, RGB888 or RGBA8888) follow through WriteRow.
    bool StartPage(const QSize& size, QImage::Format samples, const PageFormat& format);
    bool WriteRow(const uchar* row, int y);
    bool FinishPage();
    bool CopyBytes(const std::string& from);
    bool EnsureTiff();
    void Discard();

    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;                               // the temporary file until libtiff takes it
    std::unique_ptr<StoredPageWriter> m_pStored; // pages written without libtiff
    TIFF* m_pTiff = nullptr;
    int m_nPages = 0;
    bool m_bFailed = false;
    std::unique_ptr<FaxTiff::Messages> m_pMessages = std::make_unique<FaxTiff::Messages>();
    QString m_strError;
};
