#include "ScaledPngReader.h"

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

// The sums of the picture's pixels that fall on one row of output pixels,
// premultiplied by their alpha.
class RowAverager
{
public:
    RowAverager(int sourceWidth, int width)
        : m_sums(size_t(width) * 4), m_counts(size_t(width)), m_columnOf(size_t(sourceWidth))
    {
        for (int x = 0; x < sourceWidth; ++x)
            m_columnOf[size_t(x)] = int(int64_t(x) * width / sourceWidth);
    }

    // One source row of RGBA pixels.
    void Add(const png_byte* rgba)
    {
        for (size_t x = 0; x < m_columnOf.size(); ++x, rgba += 4)
        {
            const size_t column = size_t(m_columnOf[x]);
            const uint32_t alpha = rgba[3];
            uint64_t* sum = &m_sums[column * 4];
            sum[0] += rgba[0] * alpha;
            sum[1] += rgba[1] * alpha;
            sum[2] += rgba[2] * alpha;
            sum[3] += alpha;
            ++m_counts[column];
        }
    }

    // Writes the averages into an ARGB32_Premultiplied row and starts anew.
    void Emit(QRgb* out)
    {
        for (size_t column = 0; column < m_counts.size(); ++column)
        {
            const uint64_t count = std::max<uint64_t>(1, m_counts[column]);
            const uint64_t* sum = &m_sums[column * 4];
            out[column] = qRgba(int(sum[0] / (255 * count)), int(sum[1] / (255 * count)),
                                int(sum[2] / (255 * count)), int(sum[3] / count));
        }
        std::fill(m_sums.begin(), m_sums.end(), 0);
        std::fill(m_counts.begin(), m_counts.end(), 0);
    }

private:
    std::vector<uint64_t> m_sums;
    std::vector<uint64_t> m_counts;
    std::vector<int> m_columnOf;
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
    bool complete = false;
    std::unique_ptr<RowAverager> averager;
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
    const int width = std::min(size.width(), sourceWidth);
    const int height = std::min(size.height(), sourceHeight);
    QImage& image = decoded->image;
    image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    CopyResolution(png, info, double(width) / sourceWidth, image);
    decoded->averager = std::make_unique<RowAverager>(sourceWidth, width);
    decoded->row.resize(png_get_rowbytes(png, info));
    int outRow = 0;
    for (int y = 0; y < sourceHeight; ++y)
    {
        png_read_row(png, decoded->row.data(), nullptr);
        decoded->averager->Add(decoded->row.data());
        // The last source row of this output row.
        if (int(int64_t(y + 1) * height / sourceHeight) > outRow)
            decoded->averager->Emit(reinterpret_cast<QRgb*>(image.scanLine(outRow++)));
    }
    decoded->complete = true;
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
    return decoded->complete ? decoded->image : QImage();
}
