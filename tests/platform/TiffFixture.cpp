/*
 * Builds and inspects TIFF files for tests through libtiff. Write turns a list of Page
 * descriptions into one multi-page file: SetTags sets each directory's tags, and WritePixels fills
 * it with banded bilevel rows or gradient and alpha pictures, in strips or tiles. Pages flagged
 * with keptData, cutBytes or claimedWidth instead get raw strips copied from a scratch encode, cut
 * short or stored under a false size. WriteSamples writes one page straight from sample settings.
 * ReadTags, ReadPages, FileHash and ChangeStripBytes read or damage files that already exist.
 */
#include "TiffFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <vector>

namespace
{
// Writes a one-bit page row by row. Paper is all zero bits for MINISWHITE pages and all one bits
// when minIsBlack, and rows BandTop(index) to BandTop(index)+9 get the opposite value, so each
// page carries a band at its own height. A page with ink replaces each row by the ink bits XORed
// with paper, which keeps ink black under either photometric. A width of 1728 gives 216 bytes a
// row.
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
        if (!page.ink.isNull())
            for (int i = 0; i < rowBytes; ++i)
                line[size_t(i)] = uchar(page.ink.constScanLine(row)[i] ^ paper);
        // A negative result from libtiff stops the page and makes Write report failure.
        if (TIFFWriteScanline(tif, line.data(), uint32_t(row), 0) < 0)
            return false;
    }
    return true;
}

// One row of a grey or colour page, eight bits a sample: grey and red run
// from dark on the left to light on the right, green from the top down.
int SamplesOf(TiffFixture::Kind kind)
{
    // Alpha adds one sample to its colour space, giving 2 for grey, 4 for RGB and 5 for CMYK.
    // Bilevel and Grey fall to the default of 1.
    switch (kind)
    {
    case TiffFixture::Colour:
        return 3;
    case TiffFixture::ColourAlpha:
    case TiffFixture::RgbAlphaCutOut:
        return 4;
    case TiffFixture::GreyAlphaCutOut:
        return 2;
    case TiffFixture::CmykAlphaCutOut:
        return 5;
    default:
        return 1;
    }
}

bool IsCutOut(TiffFixture::Kind kind)
{
    return kind == TiffFixture::GreyAlphaCutOut || kind == TiffFixture::RgbAlphaCutOut ||
           kind == TiffFixture::CmykAlphaCutOut;
}

// Black ink, transparent on the left half: grey and RGB 0, CMYK's K full.
std::vector<unsigned char> CutOutRow(const TiffFixture::Page& page)
{
    const size_t samples = size_t(SamplesOf(page.kind));
    std::vector<unsigned char> line(size_t(page.width) * samples, 0);
    for (int x = 0; x < page.width; ++x)
    {
        unsigned char* pixel = &line[size_t(x) * samples];
        // Only CMYK needs a set sample for black, its K at index 3. The last sample is alpha: 0
        // for x below width/2, e.g. x < 160 on a 320-wide page, and 255 elsewhere.
        if (page.kind == TiffFixture::CmykAlphaCutOut)
            pixel[3] = 255;
        pixel[samples - 1] = x < page.width / 2 ? 0 : 255;
    }
    return line;
}

std::vector<unsigned char> PictureRow(const TiffFixture::Page& page, int row)
{
    // Cut-out pages are the same in every row, so the row number matters only for gradient pages.
    if (IsCutOut(page.kind))
        return CutOutRow(page);
    const size_t samples = size_t(SamplesOf(page.kind));
    std::vector<unsigned char> line(size_t(page.width) * samples);
    for (int x = 0; x < page.width; ++x)
    {
        unsigned char* pixel = &line[size_t(x) * samples];
        // Red or grey rises from 0 to 255 across the row; for example, x = 160 of 320 gives
        // 160*255/319 = 127. qMax keeps a one-pixel-wide page from dividing by zero.
        pixel[0] = uchar((x * 255) / qMax(1, page.width - 1));
        if (samples == 1)
            continue;
        // Green follows the row the same way, blue is fixed at 128, and a fourth (alpha) sample is
        // 128.
        pixel[1] = uchar((row * 255) / qMax(1, page.height - 1));
        pixel[2] = 128;
        if (samples == 4)
            pixel[3] = 128;
    }
    return line;
}

// The row's samples as the page stores them: sixteen-bit ones are the same
// values times 257, in the host's byte order as libtiff takes them.
QByteArray StoredRow(const TiffFixture::Page& page, int row)
{
    const std::vector<unsigned char> line = PictureRow(page, row);
    if (page.bitsPerSample != 16)
        return QByteArray(reinterpret_cast<const char*>(line.data()), int(line.size()));
    QByteArray wide(int(line.size()) * 2, '\0');
    for (size_t i = 0; i < line.size(); ++i)
    {
        // Each 8-bit value is spread over the full 16-bit range, e.g. 200 * 257 = 51400, and
        // copied in host byte order.
        const uint16_t value = uint16_t(line[i] * 257);
        std::memcpy(wide.data() + i * 2, &value, 2);
    }
    return wide;
}

// The page in tiles.
bool WriteTiles(TIFF* tif, const TiffFixture::Page& page)
{
    // All rows are built first because a tile spans several rows; TiffFixture::WriteTiles then
    // cuts them into squares.
    QVector<QByteArray> rows;
    for (int row = 0; row < page.height; ++row)
        rows.append(StoredRow(page, row));
    return TiffFixture::WriteTiles(tif, rows, page.width, page.tileSize);
}

bool WritePicture(TIFF* tif, const TiffFixture::Page& page)
{
    // Tiled pages go through WriteTiles; all other pages get one scanline written per row.
    if (page.tileSize > 0)
        return WriteTiles(tif, page);
    for (int row = 0; row < page.height; ++row)
    {
        QByteArray line = StoredRow(page, row);
        if (TIFFWriteScanline(tif, line.data(), uint32_t(row), 0) < 0)
            return false;
    }
    return true;
}

// CCITT codecs take bilevel pages only: other pages asking for one (the
// default) are written uncompressed.
int CompressionOf(const TiffFixture::Page& page)
{
    // The range covers libtiff's three CCITT schemes, from modified Huffman through Group 4.
    const bool ccitt =
        page.compression >= COMPRESSION_CCITTRLE && page.compression <= COMPRESSION_CCITTFAX4;
    return page.kind != TiffFixture::Bilevel && ccitt ? COMPRESSION_NONE : page.compression;
}

void SetTags(TIFF* tif, const TiffFixture::Page& page, int index, int count)
{
    const bool bilevel = page.kind == TiffFixture::Bilevel;
    const bool alpha = page.kind == TiffFixture::ColourAlpha || IsCutOut(page.kind);
    const bool colour = page.kind == TiffFixture::Colour || page.kind == TiffFixture::ColourAlpha ||
                        page.kind == TiffFixture::RgbAlphaCutOut;
    const int compression = CompressionOf(page);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    // Bilevel pages are always one bit, whatever bitsPerSample holds.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : page.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(SamplesOf(page.kind)));
    if (alpha)
    {
        // The last sample is declared as unassociated alpha.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (colour && compression == COMPRESSION_JPEG)
    {
        // JPEG pages are YCbCr inside; libtiff converts from RGB rows.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    else if (page.kind == TiffFixture::CmykAlphaCutOut)
    {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    }
    else
    {
        // Bilevel pages are MINISWHITE unless minIsBlack is set. Every other page that is neither
        // RGB nor CMYK, the grey cut-out included, is MINISBLACK.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     colour                        ? PHOTOMETRIC_RGB
                     : bilevel && !page.minIsBlack ? PHOTOMETRIC_MINISWHITE
                                                   : PHOTOMETRIC_MINISBLACK);
    }
    // Group 3 options are written only for Group 3 pages, and only when they are non-zero.
    if (compression == COMPRESSION_CCITTFAX3 && page.group3Options)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(page.group3Options));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const int rowsPerStrip = page.rowsPerStrip > 0 ? page.rowsPerStrip : page.height;
    // Bilevel pages ignore tileSize and always get strips, matching WriteBilevel, which writes
    // them by scanline.
    if (page.tileSize > 0 && !bilevel)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(page.tileSize));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(page.tileSize));
    }
    else
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     uint32_t(compression == COMPRESSION_JPEG ? (rowsPerStrip + 15) / 16 * 16
                                                              : rowsPerStrip));
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // Pages are numbered from 0 together with the page count, since Write passes its loop index.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
    // Resolution tags appear only for a positive xDpi, and yDpi is written as given.
    if (page.xDpi > 0)
    {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(page.xDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(page.yDpi));
    }
}

bool WritePixels(TIFF* tif, const TiffFixture::Page& page, int index)
{
    switch (page.kind)
    {
    case TiffFixture::Bilevel:
        return WriteBilevel(tif, page, index);
    case TiffFixture::Grey:
    case TiffFixture::Colour:
    case TiffFixture::ColourAlpha:
    case TiffFixture::GreyAlphaCutOut:
    case TiffFixture::RgbAlphaCutOut:
    case TiffFixture::CmykAlphaCutOut:
        return WritePicture(tif, page);
    }
    // Reached only for a kind outside the switch, which counts as a write failure.
    return false;
}

// The compressed strips of the page as libtiff encodes it, through a file of
// its own.
QVector<QByteArray> EncodedStrips(const TiffFixture::Page& page, int index, int count)
{
    QVector<QByteArray> strips;
    // The scratch folder and its file are removed when dir goes out of scope, after the strips
    // have been copied out.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("page.tif")));
    TIFF* tif = TIFFOpen(path.constData(), "w");
    if (!tif)
        return strips;
    SetTags(tif, page, index, count);
    const bool ok = WritePixels(tif, page, index) && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    // The file is reopened for reading only if writing succeeded; any failure returns an empty
    // list, which WriteRawPage treats as an error.
    tif = ok ? TIFFOpen(path.constData(), "r") : nullptr;
    if (!tif)
        return strips;
    for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip)
    {
        // Each strip is copied exactly as stored, so the bytes are what the codec produced.
        QByteArray bytes(int(TIFFRawStripSize(tif, strip)), '\0');
        TIFFReadRawStrip(tif, strip, bytes.data(), bytes.size());
        strips.append(bytes);
    }
    TIFFClose(tif);
    return strips;
}

// The page's compressed data with only the kept part of it written, or a
// tiny page's data under a size the directory claims.
bool WriteRawPage(TIFF* tif, const TiffFixture::Page& page, int index, int count)
{
    // With claimedWidth set, only an 8 x 8 page is encoded, while the tags below declare
    // claimedWidth x claimedHeight in a single strip. The stored data are therefore far smaller
    // than the page they claim to be.
    TiffFixture::Page encoded = page;
    if (page.claimedWidth > 0)
    {
        encoded.width = 8;
        encoded.height = 8;
    }
    const QVector<QByteArray> strips = EncodedStrips(encoded, index, count);
    if (strips.isEmpty())
        return false;
    TiffFixture::Page claimed = page;
    if (page.claimedWidth > 0)
    {
        claimed.width = page.claimedWidth;
        claimed.height = page.claimedHeight;
        claimed.rowsPerStrip = page.claimedHeight;
    }
    SetTags(tif, claimed, index, count);
    // A claimed page keeps only its first strip; any other page keeps all of them.
    const int keptStrips = page.claimedWidth > 0 ? 1 : strips.size();
    for (int i = 0; i < keptStrips; ++i)
    {
        QByteArray bytes = strips[i];
        if (i == keptStrips - 1)
        {
            // Only the last kept strip is cut: first to the keptData fraction, then by cutBytes,
            // never below one byte. For example, 200 bytes with keptData 0.5 and cutBytes 10 leave
            // 90.
            bytes.truncate(qMax(1, int(bytes.size() * page.keptData)));
            bytes.chop(qMin(page.cutBytes, bytes.size() - 1));
        }
        // A short write from libtiff counts as failure.
        if (TIFFWriteRawStrip(tif, uint32_t(i), bytes.data(), bytes.size()) != bytes.size())
            return false;
    }
    return true;
}
} // namespace

bool TiffFixture::WriteTiles(TIFF* tif, const QVector<QByteArray>& rows, int width, int side)
{
    // Bytes per pixel come from the first row, e.g. 960 bytes over 320 pixels gives 3, and every
    // row must share that layout.
    const int pixelBytes = rows[0].size() / width;
    QByteArray tile(int(TIFFTileSize(tif)), '\0');
    for (int top = 0; top < rows.size(); top += side)
        for (int left = 0; left < width; left += side)
        {
            // The tile is cleared each time, so tiles that hang over the right or bottom edge are
            // padded with zero bytes.
            tile.fill('\0');
            const int columns = qMin(side, width - left);
            // Rows are copied into the tile at side * pixelBytes spacing, and only the columns up
            // to the page's edge are copied.
            for (int y = 0; y < side && top + y < rows.size(); ++y)
                std::memcpy(tile.data() + y * side * pixelBytes,
                            rows[top + y].constData() + left * pixelBytes,
                            size_t(columns * pixelBytes));
            if (TIFFWriteTile(tif, tile.data(), uint32_t(left), uint32_t(top), 0, 0) < 0)
                return false;
        }
    return true;
}

bool TiffFixture::Write(const QString& path, const QVector<Page>& pages)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < pages.size(); ++i)
    {
        const Page& page = pages[i];
        // Pages asking for damaged or misreported data take the raw path, and all others are
        // encoded normally.
        if (page.keptData < 1.0 || page.cutBytes > 0 || page.claimedWidth > 0)
        {
            // continue still rechecks ok, so a failed raw page ends the loop as well.
            ok = WriteRawPage(tif, page, i, pages.size()) && TIFFWriteDirectory(tif);
            continue;
        }
        SetTags(tif, page, i, pages.size());
        ok = WritePixels(tif, page, i) && TIFFWriteDirectory(tif);
    }
    // The file is closed even after a failure and keeps the pages written so far.
    TIFFClose(tif);
    return ok;
}

bool TiffFixture::WriteSamples(const QString& path, const Samples& page)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    // A compression this libtiff build cannot encode is set to none while writing. The data then
    // go out raw under the requested tag.
    const bool known = TIFFIsCODECConfigured(uint16_t(page.compression));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(page.bitsPerSample));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(page.samplesPerPixel));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(page.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(page.planar));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(page.sampleFormat));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(known ? page.compression : COMPRESSION_NONE));
    const bool separate = page.planar == PLANARCONFIG_SEPARATE;
    // One strip a plane, or one for the page.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
    // Separate planes give one strip per sample with one sample per pixel; contiguous data give
    // one strip. For example, width 10, 8 bits and 3 samples contiguous give 30 bytes a row.
    const int planes = separate ? page.samplesPerPixel : 1;
    const int rowBytes =
        page.width * page.bitsPerSample / 8 * (separate ? 1 : page.samplesPerPixel);
    bool ok = true;
    for (int plane = 0; ok && plane < planes; ++plane)
    {
        QByteArray strip(rowBytes * page.height, '\0');
        // Byte values rise in steps with their position: i * 7 / height.
        for (int i = 0; i < strip.size(); ++i)
            strip[i] = char(i * 7 / page.height);
        if (page.keptData < 1.0 || !known)
        {
            // Encoded elsewhere, or not at all: the bytes go as they are.
            if (!known)
                TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(page.compression));
            QByteArray raw = strip;
            // With keptData below 1, only plane 0 is written, through the codec, and the loop
            // stops.
            if (page.keptData < 1.0)
            {
                // A strip made by the codec, then cut.
                ok = TIFFWriteEncodedStrip(tif, uint32_t(plane), strip.data(), strip.size()) >= 0;
                break;
            }
            ok = TIFFWriteRawStrip(tif, uint32_t(plane), raw.data(), raw.size()) == raw.size();
        }
        else
            ok = TIFFWriteEncodedStrip(tif, uint32_t(plane), strip.data(), strip.size()) ==
                 strip.size();
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    // After closing, the tail of strip 0 past the keptData fraction is overwritten with 0xA5
    // filler while the directory keeps the full byte count. For example, 1000 bytes at 0.25 keep
    // 250 and overwrite 750.
    if (ok && page.keptData < 1.0)
    {
        // The strip's bytes end early, its count unchanged: a file cut short.
        QFile file(path);
        ok = file.open(QIODevice::ReadWrite);
        TIFF* again = TIFFOpen(QFile::encodeName(path).constData(), "r");
        // The strip's position is read back through libtiff because the writer chose it, and a
        // zero offset makes the function fail.
        const uint64_t offset = again ? TIFFGetStrileOffset(again, 0) : 0;
        const uint64_t bytes = again ? TIFFGetStrileByteCount(again, 0) : 0;
        if (again)
            TIFFClose(again);
        ok = ok && offset > 0 && file.seek(qint64(offset + bytes * page.keptData));
        ok = ok && file.write(QByteArray(int(bytes - bytes * page.keptData), '\xA5')) > 0;
    }
    return ok;
}

QList<TiffFixture::Tags> TiffFixture::ReadTags(const QString& path)
{
    // Returns one entry per directory, in file order; an unreadable file gives an empty list.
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
        // Compression, bits and samples fall back to libtiff's defaults when absent. Photometric,
        // resolution unit and resolution are set only when present.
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
        // hasResolution needs both the X and the Y resolution.
        tags.hasResolution = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &tags.xResolution) &&
                             TIFFGetField(tif, TIFFTAG_YRESOLUTION, &tags.yResolution);
        if (TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit))
            tags.resolutionUnit = unit;
        all.append(tags);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return all;
}

// XORs count bytes of the first strip of directory index with 0x5a. The bytes start at offset at
// from the strip's start, or from its end when at is negative.
bool TiffFixture::ChangeStripBytes(const QString& path, int index, int at, int count)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before;
    if (stat(name.constData(), &before) != 0)
        return false;
    TIFF* tif = TIFFOpen(name.constData(), "r");
    uint64_t* offsets = nullptr;
    uint64_t* sizes = nullptr;
    const bool found = tif && TIFFSetDirectory(tif, tdir_t(index)) == 1 &&
                       TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
                       TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes) == 1;
    const qint64 start = found ? qint64(offsets[0]) : 0;
    const qint64 size = found ? qint64(sizes[0]) : 0;
    if (tif)
        TIFFClose(tif);
    // For a 100-byte strip, at = -4 starts at byte 96: a count of 4 fits, while 5 would run past
    // the end and is refused.
    const qint64 from = start + (at >= 0 ? at : size + at);
    if (!found || from < start || from + count > start + size)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(from))
        return false;
    QByteArray bytes = file.read(count);
    for (char& byte : bytes)
        byte = char(byte ^ 0x5a);
    if (!file.seek(from) || file.write(bytes) != count)
        return false;
    file.close();
    // Access and modification times are put back as they were, so only the content differs.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

QByteArray TiffFixture::FileHash(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty hash.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QImage TiffFixture::MixedInk(int width, int height)
{
    QImage page(width, height, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    // The seed depends only on the size, so the same width and height always give the same
    // pattern.
    QRandomGenerator random(quint32(width * 7919 + height));
    constexpr int kTile = 24;
    for (int top = 0; top < height; top += kTile)
        for (int left = 0; left < width; left += kTile)
        {
            // Each 24 x 24 tile gets its own ink density from 0 to 1000 per mille, and each pixel
            // is inked with that chance. Edge tiles are clipped to the page.
            const quint32 inkPerMille = random.bounded(1001u);
            for (int y = top; y < qMin(height, top + kTile); ++y)
                for (int x = left; x < qMin(width, left + kTile); ++x)
                    if (random.bounded(1000u) < inkPerMille)
                        page.setPixel(x, y, 1);
        }
    return page;
}

bool TiffFixture::IsInk(const QImage& page, int x, int y)
{
    // Ink is any pixel darker than mid-grey.
    return qGray(page.pixel(x, y)) < 128;
}

QList<QImage> TiffFixture::ReadPages(const QString& path)
{
    QList<QImage> pages;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return pages;
    // whole turns false on a page that is not one bit, has zero width or fails to read, and the
    // whole result is then discarded.
    bool whole = true;
    do
    {
        uint32_t width = 0, height = 0;
        // Without a photometric tag, the page is read as MINISWHITE.
        uint16_t bits = 0, photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        if (bits != 1 || width == 0)
        {
            whole = false;
            break;
        }
        QImage page(int(width), int(height), QImage::Format_Mono);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < height && whole; ++y)
        {
            whole = TIFFReadScanline(tif, row.data(), y) >= 0;
            uchar* line = page.scanLine(int(y));
            for (size_t i = 0; i < row.size() && i < size_t(page.bytesPerLine()); ++i)
                line[i] = photometric == PHOTOMETRIC_MINISBLACK ? uchar(~row[i]) : row[i];
        }
        pages.append(page);
    } while (whole && TIFFReadDirectory(tif));
    TIFFClose(tif);
    return whole ? pages : QList<QImage>();
}
