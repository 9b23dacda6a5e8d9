/*
 * Decodes a PNG through libpng row by row into a BoxScaler, which shrinks it to the asked size.
 * Decode opens the file, sets the error jump point and calls DecodeRows. Read then takes the
 * scaler's image with its resolution, while ReadRows passes each scaled row to the sink and
 * reports whether every row was made. ReadHeader reads only the chunks before the image data. A
 * libpng error longjmps back to the setjmp in Decode or ReadHeader, which is why what the decode
 * builds lives in a heap-held Decoded.
 */
#include "ScaledPngReader.h"

#include "BoxScaler.h"

#include <QFile>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <png.h>
#include <vector>

namespace
{
// Owns the FILE and libpng structures, so each return path, including after a jump, frees whatever
// was created, the info struct with the read struct when it exists.
struct PngFile
{
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    // Jumps back to the setjmp of the current read; this handler must not return to libpng.
    longjmp(png_jmpbuf(png), 1);
}

// Warnings are dropped so the read goes on.
void OnPngWarning(png_structp, png_const_charp) {}

// Every layout read as 8-bit RGBA.
void AskForRgba(png_structp png, png_infop info)
{
    // Palettes and low-bit grey expand to 8 bits and 16-bit samples are cut to 8. Grey becomes
    // RGB, and an opaque alpha is added when there is neither an alpha channel nor a tRNS chunk
    // (which the expansion turns into alpha). Each row is then four bytes per pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) &&
        !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Updates info so that png_get_rowbytes gives the transformed row length.
    png_read_update_info(png, info);
}

// The image's resolution, scaled with it (only the proportion matters to
// the fax layout).
void CopyResolution(png_structp png, png_infop info, double scale, QImage& image)
{
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // Only metre units with positive values count; an unknown-unit pHYs is ignored.
    if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0)
    {
        // Both axes are scaled by the same factor, so the proportion stays: 2835 x 5670 at scale
        // 0.5 becomes 1417 x 2835.
        image.setDotsPerMeterX(std::max(1, int(x * scale)));
        image.setDotsPerMeterY(std::max(1, int(y * scale)));
    }
}

// What the reading makes, kept on the heap: a libpng error jumps out of the
// reading, past everything on the stack.
struct Decoded
{
    QImage image;
    std::unique_ptr<BoxScaler> scaler;
    std::vector<png_byte> row;
    bool complete = false;
};

// Reads the rows of an opened PNG into decoded->image, at most size, or
// hands them to sink as they are made.
void DecodeRows(png_structp png, png_infop info, const QSize& size,
                const ScaledPngReader::RowSink& sink, Decoded* decoded)
{
    png_read_info(png, info);
    const int sourceWidth = int(png_get_image_width(png, info));
    const int sourceHeight = int(png_get_image_height(png, info));
    // Interlaced or zero-size images leave decoded null and incomplete.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || sourceWidth <= 0 ||
        sourceHeight <= 0)
        return;
    AskForRgba(png, info);
    // With a sink, the scaler hands rows on as they are made; without one it builds the image that
    // Image() returns.
    decoded->scaler = sink ? std::make_unique<BoxScaler>(QSize(sourceWidth, sourceHeight), size,
                                                         BoxScaler::RowSink(sink))
                           : std::make_unique<BoxScaler>(QSize(sourceWidth, sourceHeight), size);
    // A scaler not ready for these sizes ends the decode with nothing.
    if (!decoded->scaler->IsReady())
        return;
    decoded->row.resize(png_get_rowbytes(png, info));
    for (int y = 0; y < sourceHeight; ++y)
    {
        // A damaged or missing row makes libpng call OnPngError, which jumps out of this loop.
        png_read_row(png, decoded->row.data(), nullptr);
        decoded->scaler->AddStraightRow(decoded->row.data());
    }
    // complete is reached only when every source row went through without a jump.
    decoded->complete = decoded->scaler->IsComplete();
    if (sink)
        return;
    QImage image = decoded->scaler->Image();
    CopyResolution(png, info, double(image.width()) / sourceWidth, image);
    decoded->image = image;
}

// The file opened for libpng; false when it cannot be.
bool OpenPng(const QString& path, PngFile& file)
{
    // encodeName gives the path in the file system's byte encoding.
    file.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file.file)
        return false;
    file.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    // If the info struct cannot be made, info stays null and PngFile frees the read struct alone.
    return file.png && (file.info = png_create_info_struct(file.png));
}

// The picture read through DecodeRows into decoded.
void Decode(const QString& path, const QSize& size, const ScaledPngReader::RowSink& sink,
            Decoded* decoded)
{
    PngFile file;
    // An empty target size skips opening the file, so decoded stays null and incomplete.
    if (size.isEmpty() || !OpenPng(path, file))
        return;
    // Returns nonzero when OnPngError jumps back. The reset leaves the heap-held Decoded empty,
    // and PngFile's destructor runs on return.
    if (setjmp(png_jmpbuf(file.png)))
    {
        // Damaged or cut short.
        decoded->complete = false;
        decoded->image = QImage();
        return;
    }
    png_init_io(file.png, file.file);
    DecodeRows(file.png, file.info, size, sink, decoded);
}
} // namespace

QImage ScaledPngReader::Read(const QString& path, const QSize& size)
{
    // On the heap, not in a stack frame that a libpng jump may pass over.
    const auto decoded = std::make_unique<Decoded>();
    Decode(path, size, RowSink(), decoded.get());
    return decoded->image;
}

bool ScaledPngReader::ReadRows(const QString& path, const QSize& size, const RowSink& row)
{
    const auto decoded = std::make_unique<Decoded>();
    Decode(path, size, row, decoded.get());
    // True only when every scaled row reached the sink.
    return decoded->complete;
}

bool ScaledPngReader::ReadHeader(const QString& path, Header* header)
{
    PngFile file;
    if (!OpenPng(path, file))
        return false;
    // A header libpng cannot parse jumps back here and counts as unreadable.
    if (setjmp(png_jmpbuf(file.png)))
        return false;
    png_init_io(file.png, file.file);
    png_read_info(file.png, file.info);
    header->size = QSize(int(png_get_image_width(file.png, file.info)),
                         int(png_get_image_height(file.png, file.info)));
    header->interlaced = png_get_interlace_type(file.png, file.info) != PNG_INTERLACE_NONE;
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    const bool stated = png_get_pHYs(file.png, file.info, &x, &y, &unit) &&
                        unit == PNG_RESOLUTION_METER && x > 0 && y > 0;
    header->dotsPerMeterX = stated ? int(x) : 0;
    header->dotsPerMeterY = stated ? int(y) : 0;
    // A zero width or height counts as unreadable too.
    return !header->size.isEmpty();
}
