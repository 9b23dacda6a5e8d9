#pragma once

#include <QImage>
#include <cstdint>
#include <string>

typedef struct tiff TIFF;

// Fax TIFF files through libtiff: page counts, and a writer that builds a
// multi-page G3 file from rendered pages and from pages of other TIFF files.
// Paths are file-system paths (UTF-8 on Linux). libtiff's complaints about
// broken files stay quiet: a broken file shows as a failed call.
class FaxTiff
{
public:
    // The fax page format: 1728 dots at 204 x 196 dpi, A4 long.
    static constexpr int kPageWidth = 1728;
    static constexpr int kA4Rows = 2292;
    static constexpr float kXDpi = 204.0f;
    static constexpr float kYDpi = 196.0f;

    // Pages of a TIFF file; 0 when it is missing or not a readable TIFF.
    static int CountPages(const std::string& path);

    // Opens a TIFF without libtiff's messages; null on failure. With a file
    // descriptor, that open file is used (and closed by TIFFClose) and path
    // only names it.
    static TIFF* OpenQuiet(const std::string& path, const char* mode, int fd = -1);

    // What decides whether a page's compressed strips can be written out
    // again unchanged: a bilevel strip image in a compression of its own.
    struct PageLayout
    {
        static constexpr uint16_t kNone = 0xffff;
        bool tiled = false;
        uint16_t bitsPerSample = 1;
        uint16_t samplesPerPixel = 1;
        uint16_t compression = 1;
        uint16_t photometric = kNone;
        bool IsRawCopyable() const;
    };

    // True when the current page of tif is a bilevel strip image whose
    // compressed strips can be written out again unchanged.
    static bool IsRawCopyable(TIFF* tif);

    // The same for every page of a classic TIFF file, read from its
    // directories alone: far quicker than libtiff's full reading of each
    // directory when a merge only needs this answer. False for anything
    // unreadable, and for BigTIFF files.
    static bool AllPagesRawCopyable(const std::string& path);

    // True when test holds for every page of tif and all of them can be read.
    static bool AllPages(TIFF* tif, bool (*test)(TIFF*));

    // True when the current page of tif is already a G3 fax page of our format.
    static bool IsFaxPage(TIFF* tif);

    // The current page of tif as an RGB image, with its resolution set.
    static QImage ReadPageImage(TIFF* tif);
};
