/*
 * Wraps libtiff for fax TIFFs. Every open goes through OptionsFor, which binds per-file handlers
 * that keep error text and count warnings in the caller's Messages, and which caps libtiff's
 * single allocations. A static initializer sends libtiff's global handlers, used by files opened
 * without these options, to a debug logging category. TIFFs held in memory are served by client
 * procedures over a MemoryFile, which libtiff owns once the open succeeds and deletes on close.
 * The remaining functions read the current page's tags through FieldOr, falling back to defaults,
 * to judge whether its strips can be copied raw or whether it already has the fax format.
 */
#include "FaxTiff.h"

#include "FaxPageCutter.h"

#include <QLoggingCategory>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

namespace
{
// Formats into a fixed 512-byte buffer, so longer text is truncated, and prefixes the module name.
// The first error is set once and never overwritten, so later follow-on errors leave the original
// cause for the user. Returning 1 marks the message handled, so libtiff does not also pass it to
// its global handler.
int KeepError(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* messages = static_cast<FaxTiff::Messages*>(userData);
    if (!messages)
        return 1; // handled: nothing reaches stderr
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    messages->lastError = QStringLiteral("%1: %2").arg(QString::fromUtf8(module ? module : ""),
                                                       QString::fromLocal8Bit(text));
    if (messages->firstError.isEmpty())
        messages->firstError = messages->lastError;
    ++messages->errorCount;
    return 1;
}

// Keeps no text, only a count. It returns 1 like KeepError, and with a null userData the warning
// is simply dropped.
int CountWarning(TIFF*, void* userData, const char*, const char*, va_list)
{
    if (auto* messages = static_cast<FaxTiff::Messages*>(userData))
        ++messages->warningCount;
    return 1;
}

// Files opened elsewhere (Qt's image reader) report to libtiff's global
// handlers, which would print every private tag of a fax on standard error.
Q_LOGGING_CATEGORY(lcLibtiff, "tessary.libtiff", QtWarningMsg)

void LogLibraryMessage(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    // The category's minimum level is QtWarningMsg, so these debug lines stay hidden unless Qt's
    // logging rules enable debug output for it.
    qCDebug(lcLibtiff, "%s: %s", module ? module : "", text);
}

// Runs during static initialization of this translation unit and replaces libtiff's process-wide
// handlers; the bool exists only so the lambda has something to initialize.
[[maybe_unused]] const bool kLibraryMessagesLogged = []
{
    TIFFSetWarningHandler(LogLibraryMessage);
    TIFFSetErrorHandler(LogLibraryMessage);
    return true;
}();

// The client procedures of a TIFF read from memory.
struct MemoryFile
{
    // Held by value so the data outlives the caller's array; QByteArray's implicit sharing makes
    // this a shared reference rather than a copy of the bytes.
    QByteArray bytes;
    toff_t position = 0;

    static MemoryFile* Of(thandle_t handle) { return static_cast<MemoryFile*>(handle); }
    toff_t Size() const { return toff_t(bytes.size()); }
};

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryFile* file = MemoryFile::Of(handle);
    // Bytes left after the position, or 0 once a seek has gone past the end, so such a read
    // returns 0 instead of reading beyond the array.
    const toff_t left = file->position < file->Size() ? file->Size() - file->position : 0;
    // A negative request counts as 0. Example: size 100, position 90, request 20 gives count 10.
    const tmsize_t count = tmsize_t(qMin<toff_t>(toff_t(qMax<tmsize_t>(size, 0)), left));
    std::memcpy(buffer, file->bytes.constData() + file->position, size_t(count));
    file->position += toff_t(count);
    return count;
}

// The memory file is opened read-only, so any write reports failure.
tmsize_t WriteNothing(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile* file = MemoryFile::Of(handle);
    // Any whence other than SEEK_CUR or SEEK_END counts as SEEK_SET. The position is not clamped
    // here; ReadMemory copes with a position past the end.
    const toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->Size() : 0;
    file->position = base + offset;
    return file->position;
}

// libtiff calls this from TIFFClose, and this is where the MemoryFile allocated by OpenInMemory is
// freed.
int CloseMemory(thandle_t handle)
{
    delete MemoryFile::Of(handle);
    return 0;
}

toff_t SizeOfMemory(thandle_t handle)
{
    return MemoryFile::Of(handle)->Size();
}

// Hands libtiff the whole array as a mapping, so it can take data straight from memory. The
// pointer stays valid while the MemoryFile lives, which is why unmapping has nothing to release.
int MapMemory(thandle_t handle, void** base, toff_t* size)
{
    MemoryFile* file = MemoryFile::Of(handle);
    *base = const_cast<char*>(file->bytes.constData());
    *size = file->Size();
    return 1;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

// Callers free the options right after opening. The handlers stay bound to messages for the file's
// whole life, so Messages must outlive the TIFF.
TIFFOpenOptions* OptionsFor(FaxTiff::Messages* messages)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, CountWarning, messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, FaxTiff::kMaxLibtiffAlloc);
    return options;
}

// value is preset, so a failed read yields the fallback. T must match libtiff's type for the tag:
// uint16_t for SHORT tags, uint32_t for sizes, float for resolutions.
template <typename T> T FieldOr(TIFF* tif, uint32_t tag, T fallback)
{
    T value = fallback;
    if (TIFFGetField(tif, tag, &value) != 1)
        return fallback;
    return value;
}
} // namespace

// With fd >= 0, libtiff takes that descriptor, as the writer does with its temporary file;
// otherwise the path is opened.
TIFF* FaxTiff::Open(const std::string& path, const char* mode, Messages* messages, int fd)
{
    TIFFOpenOptions* options = OptionsFor(messages);
    TIFF* tif = fd >= 0 ? TIFFFdOpenExt(fd, path.c_str(), mode, options)
                        : TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

TIFF* FaxTiff::OpenInMemory(const QByteArray& bytes, const std::string& name, Messages* messages)
{
    auto* file = new MemoryFile{bytes};
    TIFFOpenOptions* options = OptionsFor(messages);
    TIFF* tif = TIFFClientOpenExt(name.c_str(), "r", file, ReadMemory, WriteNothing, SeekMemory,
                                  CloseMemory, SizeOfMemory, MapMemory, UnmapNothing, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        delete file; // libtiff closes the client's file only once it has opened it
    return tif;
}

void FaxTiff::ReadResolution(TIFF* tif, int* xDpi, int* yDpi)
{
    // Centimetre values are scaled by 2.54. Any other unit, including an absent tag, counts as
    // inches. Example: 80 per cm gives 203.2, rounded to 203 dpi.
    const double perInch =
        FieldOr<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == RESUNIT_CENTIMETER ? 2.54
                                                                                           : 1.0;
    auto toDpi = [perInch](float value)
    {
        const double dpi = double(value) * perInch;
        // NaN, infinities, values below 1 and values above 100000 all report 0, the same as an
        // absent tag.
        if (!std::isfinite(dpi) || dpi < 1.0 || dpi > 100000.0)
            return 0;
        return int(std::lround(dpi));
    };
    float x = 0, y = 0;
    *xDpi = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) ? toDpi(x) : 0;
    *yDpi = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) ? toDpi(y) : 0;
}

// Fills a PageLayout from libtiff's tags, using TIFF's defaults for missing ones. Photometric has
// no default here: a missing tag becomes kNone, which the layout rejects.
bool FaxTiff::IsRawCopyable(TIFF* tif)
{
    PageLayout page;
    page.tiled = TIFFIsTiled(tif) != 0;
    page.bitsPerSample = FieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
    page.samplesPerPixel = FieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    page.compression = FieldOr<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    page.photometric = FieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PageLayout::kNone);
    return page.IsRawCopyable();
}

// Accepts only untiled pages with one 1-bit sample, one of the five listed compressions, and
// white-is-zero or black-is-zero photometry. Example: 8-bit grey, or LZW, returns false.
bool FaxTiff::PageLayout::IsRawCopyable() const
{
    if (tiled || bitsPerSample != 1 || samplesPerPixel != 1)
        return false;
    switch (compression)
    {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_PACKBITS:
        break;
    default:
        return false;
    }
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
}

// Stricter than IsRawCopyable: G3 only, exactly the fax width, a length KeepsFaxPage accepts, both
// resolutions within 1 of 204 x 196, and the unit in inches. A page stated in centimetres fails
// even at the same density.
bool FaxTiff::IsFaxPage(TIFF* tif)
{
    if (!IsRawCopyable(tif))
        return false;
    const uint16_t compression = FieldOr<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (compression != COMPRESSION_CCITTFAX3)
        return false;
    if (FieldOr<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0) != uint32_t(kPageWidth) ||
        !FaxPageCutter::KeepsFaxPage(FieldOr<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0)))
        return false;
    const float x = FieldOr<float>(tif, TIFFTAG_XRESOLUTION, 0.0f);
    const float y = FieldOr<float>(tif, TIFFTAG_YRESOLUTION, 0.0f);
    return std::fabs(x - kXDpi) < 1.0f && std::fabs(y - kYDpi) < 1.0f &&
           FieldOr<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == RESUNIT_INCH;
}

// Example: 204 / 0.0254 = 8031.496, which rounds to 8031; DpiOf in the writer turns 8031 back into
// 204.
int FaxTiff::DotsPerMeter(int dpi)
{
    return int(std::lround(dpi / 0.0254));
}
