#include "TiffFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <tiffio.h>
#include <vector>

namespace
{
bool WriteBilevel(TIFF* tif, const TiffFixture::Page& page, int index)
{
    const int rowBytes = (page.width + 7) / 8;
    std::vector<unsigned char> line(size_t(rowBytes), 0);
    const unsigned char paper = page.minIsBlack ? 0xFF : 0x00;
    for (int row = 0; row < page.height; ++row)
    {
        const bool band =
            row >= TiffFixture::BandTop(index) && row < TiffFixture::BandTop(index) + 10;
        std::fill(line.begin(), line.end(), band ? uchar(~paper) : paper);
        if (TIFFWriteScanline(tif, line.data(), uint32_t(row), 0) < 0)
            return false;
    }
    return true;
}

bool WriteGrey(TIFF* tif, const TiffFixture::Page& page)
{
    std::vector<unsigned char> line(size_t(page.width));
    for (int row = 0; row < page.height; ++row)
    {
        for (int x = 0; x < page.width; ++x)
            line[size_t(x)] = uchar((x * 255) / qMax(1, page.width - 1));
        if (TIFFWriteScanline(tif, line.data(), uint32_t(row), 0) < 0)
            return false;
    }
    return true;
}
} // namespace

bool TiffFixture::Write(const QString& path, const QVector<Page>& pages)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < pages.size(); ++i)
    {
        const Page& page = pages[i];
        const bool bilevel = page.kind == Bilevel;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     bilevel && !page.minIsBlack ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, bilevel ? page.compression : COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(pages.size()));
        if (page.xDpi > 0)
        {
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(page.xDpi));
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(page.yDpi));
        }
        ok = (bilevel ? WriteBilevel(tif, page, i) : WriteGrey(tif, page)) &&
             TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

QList<TiffFixture::Tags> TiffFixture::ReadTags(const QString& path)
{
    QList<Tags> all;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return all;
    do
    {
        Tags tags;
        uint32_t width = 0, height = 0;
        uint16_t compression = 0, photometric = 0, bits = 0, samples = 0, unit = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
            tags.photometric = photometric;
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        tags.width = int(width);
        tags.height = int(height);
        tags.compression = compression;
        tags.bitsPerSample = bits;
        tags.samplesPerPixel = samples;
        tags.hasResolution = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &tags.xResolution) &&
                             TIFFGetField(tif, TIFFTAG_YRESOLUTION, &tags.yResolution);
        if (TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit))
            tags.resolutionUnit = unit;
        all.append(tags);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return all;
}

QByteArray TiffFixture::FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

bool TiffFixture::IsInk(const QImage& page, int x, int y)
{
    return qGray(page.pixel(x, y)) < 128;
}
