#include "FaxPageDecoder.h"

#include "BoxScaler.h"
#include "FaxPicture.h"
#include "FaxRowRuns.h"
#include "FaxTiff.h"
#include "TiffField.h"
#include "TiffRowReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tiffio.h>
#include <utility>
#include <vector>

namespace
{
void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool MinIsBlack(TIFF* tif)
{
    return TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) ==
           PHOTOMETRIC_MINISBLACK;
}

void Invert(QImage& image)
{
    const int rowBytes = (image.width() + 7) / 8;
    for (int row = 0; row < image.height(); ++row)
    {
        uchar* line = image.scanLine(row);
        for (int i = 0; i < rowBytes; ++i)
            line[i] = uchar(~line[i]);
    }
}

// The page's width and height from its directory, within what any page has.
bool ReadSize(TIFF* tif, uint32_t* width, uint32_t* height, QString* error)
{
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, height) != 1 || *width == 0 || *height == 0 ||
        *width > uint32_t(FaxPageBounds::kMaxScaledWidth) ||
        *height > uint32_t(FaxPageBounds::kMaxScaledHeight))
    {
        SetError(error, QStringLiteral("the page has no valid size"));
        return false;
    }
    return true;
}

// held: whether the page is held whole, or taken a row at a time.
bool BilevelSizeAllowed(uint32_t width, uint32_t height, bool held, QString* error)
{
    if (held ? FaxPageBounds::Holds(width, height, true)
             : FaxPageBounds::Reads(width, height, true, true))
        return true;
    SetError(error, QStringLiteral("page of %1 x %2 dots is too large").arg(width).arg(height));
    return false;
}

void SetDamaged(QString* error)
{
    SetError(error, QStringLiteral("the page's image data is damaged or cut short"));
}

bool ReadScanlines(TIFF* tif, QImage& image)
{
    for (int row = 0; row < image.height(); ++row)
        if (TIFFReadScanline(tif, image.scanLine(row), uint32_t(row), 0) < 0)
            return false;
    return true;
}

bool IsFaxCodec(TIFF* tif)
{
    const uint16_t compression = TiffFieldOr<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// libtiff's fax codecs decode a row into its runs and hand them to a fill
// function, which turns them into bits. Set as the fill function, RunsOut
// hands the runs to the page's receiver instead: the bits are never made.
// The function takes no context of its own: the decode under way on this
// thread is it.
using FaxFillFunc = void (*)(unsigned char*, uint32_t*, uint32_t*, uint32_t);

struct RunsDecode
{
    FaxPageRows* rows = nullptr;
    bool invert = false;
    int nextRow = 0;
    std::vector<uint32_t> inverted;
};
thread_local RunsDecode* t_pRunsDecode = nullptr;

void RunsOut(unsigned char*, uint32_t* runs, uint32_t* end, uint32_t lastx)
{
    RunsDecode* decode = t_pRunsDecode;
    FaxRowRuns::CutAtRowEnd(runs, end, lastx);
    if (decode == nullptr)
        return;
    int count = int(end - runs);
    const uint32_t* shown = runs;
    if (decode->invert)
    {
        // The dots the codec calls black are white on this page.
        decode->inverted.assign(1, 0);
        decode->inverted.insert(decode->inverted.end(), runs, end);
        shown = decode->inverted.data();
        ++count;
    }
    decode->rows->Row(decode->nextRow++, shown, count);
}

// Every row of a fax-coded page as the codec's runs.
bool ReadFaxRuns(TIFF* tif, int height, FaxPageRows& rows)
{
    FaxFillFunc previous = nullptr;
    if (TIFFGetField(tif, TIFFTAG_FAXFILLFUNC, &previous) != 1 ||
        TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, &RunsOut) != 1)
        return false;
    RunsDecode decode;
    decode.rows = &rows;
    decode.invert = MinIsBlack(tif);
    t_pRunsDecode = &decode;
    // The codec still wants a row to fill; it stays untouched.
    std::vector<uchar> unused(size_t(TIFFScanlineSize(tif)));
    bool read = true;
    for (int y = 0; y < height && read; ++y)
        // Each row is one call of the fill function.
        read = TIFFReadScanline(tif, unused.data(), uint32_t(y), 0) >= 0 && decode.nextRow == y + 1;
    t_pRunsDecode = nullptr;
    TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, previous);
    return read;
}

// Every row of any other page, its bits turned into runs.
bool ReadBitRuns(TIFF* tif, int width, int height, FaxPageRows& rows)
{
    const bool setBitIsBlack = !MinIsBlack(tif);
    std::vector<uchar> row(size_t(TIFFScanlineSize(tif)));
    FaxRowRuns runs;
    for (int y = 0; y < height; ++y)
    {
        if (TIFFReadScanline(tif, row.data(), uint32_t(y), 0) < 0)
            return false;
        const std::vector<uint32_t>& found = runs.Of(row.data(), width, setBitIsBlack);
        rows.Row(y, found.data(), int(found.size()));
    }
    return true;
}

// Rows packed as the file packs them, the image's rows padded to 32 bits: a
// strip can go straight into the image only when the two are the same.
bool ReadStripsInPlace(TIFF* tif, QImage& image)
{
    const uint32_t height = uint32_t(image.height());
    uint32_t rowsPerStrip = TiffFieldOr<uint32_t>(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    const tmsize_t rowBytes = image.bytesPerLine();
    for (uint32_t top = 0; top < height; top += rowsPerStrip)
    {
        const uint32_t rows = qMin(rowsPerStrip, height - top);
        const tmsize_t wanted = tmsize_t(rows) * rowBytes;
        const tstrip_t strip = TIFFComputeStrip(tif, top, 0);
        if (TIFFReadEncodedStrip(tif, strip, image.scanLine(int(top)), wanted) != wanted)
            return false;
    }
    return true;
}

QImage DecodeBilevel(TIFF* tif, uint32_t width, uint32_t height, QImage reuse, QString* error)
{
    if (!BilevelSizeAllowed(width, height, true, error))
        return QImage();
    // Every row is written whole: the memory of a page read before serves.
    const bool reusable = reuse.format() == QImage::Format_Mono &&
                          reuse.size() == QSize(int(width), int(height)) && reuse.isDetached();
    QImage image =
        reusable ? std::move(reuse) : QImage(int(width), int(height), QImage::Format_Mono);
    if (image.isNull() || TIFFScanlineSize(tif) > image.bytesPerLine())
    {
        SetError(error,
                 QStringLiteral("no memory for a page of %1 x %2 dots").arg(width).arg(height));
        return QImage();
    }
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const bool inPlace = TIFFScanlineSize(tif) == image.bytesPerLine() && TIFFStripSize(tif) > 0;
    if (!(inPlace ? ReadStripsInPlace(tif, image) : ReadScanlines(tif, image)))
    {
        SetDamaged(error);
        return QImage();
    }
    if (MinIsBlack(tif))
        Invert(image);
    return image;
}

QImage NewPicture(uint32_t width, uint32_t height, QImage::Format format, QString* error)
{
    QImage image(int(width), int(height), format);
    if (image.isNull())
        SetError(error,
                 QStringLiteral("no memory for a page of %1 x %2 pixels").arg(width).arg(height));
    return image;
}

// libtiff's RGBA reader puts the columns of a 16-bit grey tile that reaches
// past the page's right edge in the wrong place: grey tiles are read here.
bool IsTiledGrey(TIFF* tif)
{
    const uint16_t bits = TiffFieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
    const uint16_t photometric = TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0xffff);
    return TIFFIsTiled(tif) && TiffFieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
           (bits == 8 || bits == 16) &&
           (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
}

// One tile's samples into the image, as many as lie on the page.
void PutGreyTile(const std::vector<uint8_t>& tile, uint32_t tileWidth, uint32_t tileLength,
                 bool wide, bool minIsWhite, QImage& image, uint32_t left, uint32_t top)
{
    const uint32_t columns = qMin(tileWidth, uint32_t(image.width()) - left);
    const uint32_t rows = qMin(tileLength, uint32_t(image.height()) - top);
    for (uint32_t y = 0; y < rows; ++y)
    {
        uchar* line = image.scanLine(int(top + y)) + left;
        for (uint32_t x = 0; x < columns; ++x)
        {
            const size_t at = size_t(y) * tileWidth + x;
            int value = tile[at];
            if (wide)
            {
                uint16_t sample = 0;
                std::memcpy(&sample, &tile[at * 2], 2);
                value = (sample * 255 + 32767) / 65535;
            }
            line[x] = uchar(minIsWhite ? 255 - value : value);
        }
    }
}

QImage DecodeTiledGrey(TIFF* tif, uint32_t width, uint32_t height, QString* error)
{
    const uint32_t tileWidth = TiffFieldOr<uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
    const uint32_t tileLength = TiffFieldOr<uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
    const bool wide = TiffFieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 8) == 16;
    const tmsize_t tileBytes = TIFFTileSize(tif);
    if (tileWidth == 0 || tileLength == 0 || tileBytes <= 0 ||
        tileBytes != tmsize_t(tileWidth) * tileLength * (wide ? 2 : 1) ||
        tileBytes > FaxTiff::kMaxLibtiffAlloc)
    {
        SetError(error, QStringLiteral("the page's tiles have no valid size"));
        return QImage();
    }
    QImage image = NewPicture(width, height, QImage::Format_Grayscale8, error);
    if (image.isNull())
        return image;
    const bool minIsWhite =
        TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0) == PHOTOMETRIC_MINISWHITE;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (uint32_t top = 0; top < height; top += tileLength)
        for (uint32_t left = 0; left < width; left += tileWidth)
        {
            if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), tile.data(),
                                    tileBytes) != tileBytes)
            {
                SetError(error, QStringLiteral("the page's image data is damaged or cut short"));
                return QImage();
            }
            PutGreyTile(tile, tileWidth, tileLength, wide, minIsWhite, image, left, top);
        }
    return image;
}

// libtiff's RGBA reader drops a CMYK page's alpha, printing its
// transparent parts in whatever ink they hold: such pages are read here,
// laid on white.
QImage DecodeCmykWithAlpha(TIFF* tif, uint32_t width, uint32_t height, QString* error)
{
    if (TIFFScanlineSize(tif) != tmsize_t(width) * 5)
    {
        SetError(error, QStringLiteral("the page's rows are not of its width"));
        return QImage();
    }
    QImage image = NewPicture(width, height, QImage::Format_RGB32, error);
    if (image.isNull())
        return image;
    std::vector<uint8_t> line(size_t(width) * 5);
    std::vector<uint8_t> rgba(size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y)
    {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
        {
            SetDamaged(error);
            return QImage();
        }
        TiffRowReader::CmykWithAlphaToRgba(line.data(), width, rgba.data());
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* p = &rgba[size_t(x) * 4];
            // Laid on white paper by its alpha.
            const int paper = 255 - p[3];
            out[x] = qRgb(p[0] + paper, p[1] + paper, p[2] + paper);
        }
    }
    return image;
}

// A page read as premultiplied RGBA, as grey or colour as the page is.
// Transparent parts are paper: every colour model with alpha (grey, RGB,
// CMYK) is laid on white before its alpha goes, never on black.
QImage OnPaper(TIFF* tif, const QImage& rgba)
{
    const uint16_t photometric = TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Extra samples are a count and an array: two values, never one.
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    const bool alpha =
        TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0;
    if (alpha)
        return FaxPicture::OnWhite(rgba, grey);
    return rgba.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
}

QImage DecodeColour(TIFF* tif, uint32_t width, uint32_t height, QString* error)
{
    char message[1024] = "";
    if (!FaxPageBounds::Holds(width, height, false))
    {
        SetError(error,
                 QStringLiteral("page of %1 x %2 pixels is too large").arg(width).arg(height));
        return QImage();
    }
    if (IsTiledGrey(tif))
        return DecodeTiledGrey(tif, width, height, error);
    if (TiffRowReader::IsCmykWithAlpha(tif))
        return DecodeCmykWithAlpha(tif, width, height, error);
    if (!TIFFRGBAImageOK(tif, message))
    {
        SetError(error, QString::fromLocal8Bit(message));
        return QImage();
    }
    // libtiff packs each pixel as A<<24|B<<16|G<<8|R: byte order R, G, B, A,
    // which is Qt's RGBA8888, so it writes straight into the image. Its colours
    // come multiplied by alpha, unassociated alpha included, but for grey.
    QImage rgba = NewPicture(width, height, QImage::Format_RGBA8888_Premultiplied, error);
    if (rgba.isNull())
        return rgba;
    if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(rgba.bits()),
                                   ORIENTATION_TOPLEFT, 1))
    {
        SetDamaged(error);
        return QImage();
    }
    if (TiffRowReader::HasUnmultipliedGrey(tif))
        TiffRowReader::Premultiply(rgba.bits(), size_t(width) * height);
    return OnPaper(tif, rgba);
}
} // namespace

bool FaxPageDecoder::IsBilevel(TIFF* tif)
{
    const uint16_t photometric = TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0xffff);
    return TiffFieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1) == 1 &&
           TiffFieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 && !TIFFIsTiled(tif) &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
}

QImage FaxPageDecoder::Decode(TIFF* tif, QString* error, QImage reuse)
{
    uint32_t width = 0, height = 0;
    if (!ReadSize(tif, &width, &height, error))
        return QImage();
    return IsBilevel(tif) ? DecodeBilevel(tif, width, height, std::move(reuse), error)
                          : DecodeColour(tif, width, height, error);
}

bool FaxPageDecoder::DecodeRows(TIFF* tif, FaxPageRows& rows, QString* error)
{
    uint32_t width = 0, height = 0;
    if (!ReadSize(tif, &width, &height, error))
        return false;
    if (!IsBilevel(tif))
    {
        SetError(error, QStringLiteral("the page is not bilevel"));
        return false;
    }
    if (!BilevelSizeAllowed(width, height, false, error))
        return false;
    if (TIFFScanlineSize(tif) != tmsize_t((width + 7) / 8))
    {
        SetError(error, QStringLiteral("the page's rows are not packed a bit a dot"));
        return false;
    }
    if (!rows.Start(QSize(int(width), int(height))))
    {
        SetError(error, QStringLiteral("the page is not of the size it was taken for"));
        return false;
    }
    const bool read = IsFaxCodec(tif) ? ReadFaxRuns(tif, int(height), rows)
                                      : ReadBitRuns(tif, int(width), int(height), rows);
    if (!read)
        SetDamaged(error);
    return read;
}

bool FaxPageDecoder::IsStoredTurned(TIFF* tif)
{
    return TiffFieldOr<uint16_t>(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) !=
           ORIENTATION_TOPLEFT;
}

bool FaxPageDecoder::ReadsInRows(TIFF* tif)
{
    return TiffRowReader(tif).IsSupported();
}

namespace
{
// The size a page is read scaled at (at most its own), with what is wrong
// when it cannot be.
bool ScaledSize(TIFF* tif, const QSize& size, QSize* whole, QSize* scaled, QString* error)
{
    uint32_t width = 0, height = 0;
    if (!ReadSize(tif, &width, &height, error))
        return false;
    *whole = QSize(int(width), int(height));
    *scaled = size.boundedTo(*whole);
    if (scaled->isEmpty())
    {
        SetError(error, QStringLiteral("no size to read the page at"));
        return false;
    }
    return true;
}

// Every row of the page through rows into scaler, which must be ready.
bool ScaleRows(TIFF* tif, TiffRowReader& rows, BoxScaler& scaler, QString* error)
{
    uint32_t width = 0, height = 0;
    ReadSize(tif, &width, &height, nullptr);
    if (!FaxPageBounds::Reads(width, height, FaxPageDecoder::IsBilevel(tif), true))
    {
        SetError(error,
                 QStringLiteral("page of %1 x %2 pixels is too large").arg(width).arg(height));
        return false;
    }
    if (!scaler.IsReady())
    {
        SetError(error, QStringLiteral("no memory for the page scaled"));
        return false;
    }
    while (!scaler.IsComplete())
    {
        const uint8_t* row = rows.NextRow();
        if (!row)
        {
            SetDamaged(error);
            return false;
        }
        scaler.AddPremultipliedRow(row);
    }
    return true;
}

// A page larger than one read whole, in a layout not read a strip at a time
// (FaxPageBounds::DecodesWhole): decoded whole as RGBA, each of its rows
// averaged into the scaled page; laid on paper. The whole page's pixels are
// the only large buffer: nothing else of its size is made.
QImage DecodeWholeScaled(TIFF* tif, const QSize& whole, const QSize& scaled, QString* error)
{
    if (!FaxPageBounds::DecodesWhole(whole.width(), whole.height()) ||
        FaxPageDecoder::IsStoredTurned(tif))
    {
        SetError(error, QStringLiteral("page of %1 x %2 pixels is too large")
                            .arg(whole.width())
                            .arg(whole.height()));
        return QImage();
    }
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message))
    {
        SetError(error, QString::fromLocal8Bit(message));
        return QImage();
    }
    std::vector<uint32_t> pixels;
    try
    {
        pixels.resize(size_t(whole.width()) * size_t(whole.height()));
    }
    catch (const std::bad_alloc&)
    {
        SetError(error, QStringLiteral("no memory for a page of %1 x %2 pixels")
                            .arg(whole.width())
                            .arg(whole.height()));
        return QImage();
    }
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(whole.width()), uint32_t(whole.height()),
                                   pixels.data(), ORIENTATION_TOPLEFT, 1))
    {
        SetDamaged(error);
        return QImage();
    }
    const bool unmultiplied = TiffRowReader::HasUnmultipliedGrey(tif);
    BoxScaler scaler(whole, scaled);
    if (!scaler.IsReady())
    {
        SetError(error, QStringLiteral("no memory for the page scaled"));
        return QImage();
    }
    for (int y = 0; y < whole.height() && !scaler.IsComplete(); ++y)
    {
        uint8_t* row = reinterpret_cast<uint8_t*>(&pixels[size_t(y) * size_t(whole.width())]);
        if (unmultiplied)
            TiffRowReader::Premultiply(row, size_t(whole.width()));
        scaler.AddPremultipliedRow(row);
    }
    return OnPaper(tif, scaler.Image());
}

// A page whose layout is not read a strip at a time: read whole within the
// whole page's limits, or decoded whole within FaxPageBounds::DecodesWhole,
// then scaled.
QImage DecodeWholeThenScale(TIFF* tif, const QSize& whole, const QSize& scaled, QString* error)
{
    if (!FaxPageBounds::Holds(whole.width(), whole.height(), FaxPageDecoder::IsBilevel(tif)))
        return DecodeWholeScaled(tif, whole, scaled, error);
    const QImage page = FaxPageDecoder::Decode(tif, error);
    if (page.isNull())
        return page;
    return page.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

QImage FaxPageDecoder::DecodeScaled(TIFF* tif, const QSize& size, QString* error)
{
    QSize whole, scaled;
    if (!ScaledSize(tif, size, &whole, &scaled, error))
        return QImage();
    TiffRowReader rows(tif);
    if (!rows.IsSupported())
        return DecodeWholeThenScale(tif, whole, scaled, error);
    BoxScaler scaler(whole, scaled);
    if (!ScaleRows(tif, rows, scaler, error))
        return QImage();
    return OnPaper(tif, scaler.Image());
}

bool FaxPageDecoder::DecodeScaledRows(TIFF* tif, const QSize& size, const ScaledRowSink& sink,
                                      QString* error)
{
    QSize whole, scaled;
    if (!ScaledSize(tif, size, &whole, &scaled, error))
        return false;
    std::vector<QRgb> onPaper(size_t(scaled.width()));
    TiffRowReader rows(tif);
    if (!rows.IsSupported())
    {
        const QImage page = DecodeWholeThenScale(tif, whole, scaled, error);
        if (page.isNull())
            return false;
        const QImage shown = FaxPicture::OnWhite(page).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y)
            sink(reinterpret_cast<const QRgb*>(shown.constScanLine(y)));
        return true;
    }
    BoxScaler scaler(whole, scaled,
                     [&](const QRgb* row)
                     {
                         BoxScaler::OnWhite(row, scaled.width(), onPaper.data());
                         sink(onPaper.data());
                     });
    return ScaleRows(tif, rows, scaler, error);
}
