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
    longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Every layout read as 8-bit RGBA.
void AskForRgba(png_structp png, png_infop info)
{
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) &&
        !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
}

// The image's resolution, scaled with it (only the proportion matters to
// the fax layout).
void CopyResolution(png_structp png, png_infop info, double scale, QImage& image)
{
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0)
    {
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
};

// Reads the rows of an opened PNG into decoded->image, at most size.
void DecodeRows(png_structp png, png_infop info, const QSize& size, Decoded* decoded)
{
    png_read_info(png, info);
    const int sourceWidth = int(png_get_image_width(png, info));
    const int sourceHeight = int(png_get_image_height(png, info));
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || sourceWidth <= 0 ||
        sourceHeight <= 0)
        return;
    AskForRgba(png, info);
    decoded->scaler = std::make_unique<BoxScaler>(QSize(sourceWidth, sourceHeight), size);
    if (!decoded->scaler->IsReady())
        return;
    decoded->row.resize(png_get_rowbytes(png, info));
    for (int y = 0; y < sourceHeight; ++y)
    {
        png_read_row(png, decoded->row.data(), nullptr);
        decoded->scaler->AddStraightRow(decoded->row.data());
    }
    QImage image = decoded->scaler->Image();
    CopyResolution(png, info, double(image.width()) / sourceWidth, image);
    decoded->image = image;
}
} // namespace

QImage ScaledPngReader::Read(const QString& path, const QSize& size)
{
    if (size.isEmpty())
        return QImage();
    PngFile file;
    file.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file.file)
        return QImage();
    file.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!file.png || !(file.info = png_create_info_struct(file.png)))
        return QImage();
    const auto decoded = std::make_unique<Decoded>();
    if (setjmp(png_jmpbuf(file.png)))
        return QImage(); // damaged or cut short
    png_init_io(file.png, file.file);
    DecodeRows(file.png, file.info, size, decoded.get());
    return decoded->image;
}
