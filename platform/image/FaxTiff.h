#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

typedef struct tiff TIFF;

// Fax TIFF files through libtiff: opening with libtiff's messages caught,
// and what a page's tags say about it. Paths are file-system
// paths (UTF-8 on Linux). libtiff's complaints never reach stderr: a broken
// file shows as a failed call, and its first error text is kept for the user.
class FaxTiff
{
public:
    // What libtiff reported on one open file. Warnings (premature ends of
    // line and the like, which real faxes are full of) are only counted: a
    // page shown may have them, a page checked for sending may not.
    struct Messages
    {
        QString firstError;
        QString lastError;
        int errorCount = 0;
        int warningCount = 0;
    };

    // The fax page format: 1728 dots at 204 x 196 dpi, A4 long.
    static constexpr int kPageWidth = 1728;
    static constexpr int kA4Rows = 2292;
    static constexpr float kXDpi = 204.0f;
    static constexpr float kYDpi = 196.0f;

    // Opens a TIFF; null on failure. libtiff's errors go to messages (kept
    // alive as long as the file is open), or nowhere when it is null. With a
    // file descriptor, that open file is used (and closed by TIFFClose) and
    // path only names it. No single allocation of libtiff's may exceed
    // kMaxLibtiffAlloc, whatever a broken file claims.
    static TIFF* Open(const std::string& path, const char* mode, Messages* messages, int fd = -1);
    static TIFF* OpenQuiet(const std::string& path, const char* mode, int fd = -1)
    {
        return Open(path, mode, nullptr, fd);
    }
    static constexpr int64_t kMaxLibtiffAlloc = 256LL * 1024 * 1024;

    // Opens a TIFF held in memory for reading, as if the file were mapped;
    // the TIFF keeps its own reference to bytes. Null on failure, as Open.
    static TIFF* OpenInMemory(const QByteArray& bytes, const std::string& name, Messages* messages);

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

    // True when the current page of tif is already a G3 fax page of our
    // format, of a length sent as it is (FaxPageCutter::KeepsFaxPage).
    static bool IsFaxPage(TIFF* tif);

    // Qt's dots per metre for dots per inch.
    static int DotsPerMeter(int dpi);

    // Dots per inch the current page of tif states, rounded; 0 for none or
    // for a value no page can have.
    static void ReadResolution(TIFF* tif, int* xDpi, int* yDpi);
};
