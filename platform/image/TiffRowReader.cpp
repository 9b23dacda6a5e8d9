/*
 * Hands out the current page of a TIFF one row at a time as premultiplied RGBA. The constructor
 * decides whether the page can be read that way; it needs a width, a height and top-left
 * orientation. 8-bit CMYK with alpha in strips goes through its own conversion. Every other page
 * goes through libtiff's RGBA image and its contiguous put routine, a scanline or a row of tiles
 * at a time. NextRow serves rows from m_rgba in order and refills it when the next row lies
 * outside the band held. A failed read stops the page for good.
 */
#include "TiffRowReader.h"

#include "FaxTiff.h"
#include "TiffField.h"

#include <algorithm>

namespace
{
// A row of tiles held as RGBA beyond this is no saving over the whole page.
constexpr uint64_t kMaxBandBytes = 64ull * 1024 * 1024;
} // namespace

TiffRowReader::TiffRowReader(TIFF* tif) : m_pTiff(tif)
{
    // libtiff's RGBA calls write their error text into a buffer of 1024 chars.
    char message[1024] = "";
    // Returning here leaves m_bSupported false, so NextRow returns null at once.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &m_nWidth) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &m_nHeight) || m_nWidth == 0 || m_nHeight == 0 ||
        TiffFieldOr<uint16_t>(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT)
        return;
    if (IsCmykWithAlpha(tif))
    {
        // The scanline must be exactly 5 bytes a pixel; for a width of 1728 that is 8640 bytes.
        // Anything else is not read here.
        m_bCmykWithAlpha = TIFFScanlineSize(tif) == tmsize_t(m_nWidth) * 5;
        m_bSupported = m_bCmykWithAlpha;
        m_samples.resize(m_bSupported ? size_t(m_nWidth) * 5 : 0);
        m_rgba.resize(m_bSupported ? m_nWidth : 0);
        return;
    }
    if (!TIFFRGBAImageOK(tif, message) || TIFFRGBAImageBegin(&m_image, tif, 1, message) != 1)
        return;
    // Set as soon as the image is begun, so the destructor ends it even when a later check leaves
    // the page unsupported.
    m_bBegun = true;
    m_bUnmultipliedGrey = HasUnmultipliedGrey(tif);
    // Subsampled YCbCr comes in blocks of rows; JPEG's YCbCr is RGB by now.
    if (!m_image.isContig || !m_image.put.contig || m_image.photometric == PHOTOMETRIC_YCBCR)
        return;
    if (TIFFIsTiled(tif))
    {
        m_nTileWidth = TiffFieldOr<uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
        m_nTileLength = TiffFieldOr<uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
        const tmsize_t tileBytes = TIFFTileSize(tif);
        // Computed in 64 bits: a tile length of 256 and a width of 10000 give 10,240,000 bytes,
        // within kMaxBandBytes.
        const uint64_t bandBytes = uint64_t(m_nTileLength) * m_nWidth * 4;
        if (m_nTileWidth == 0 || m_nTileLength == 0 || tileBytes <= 0 ||
            tileBytes > FaxTiff::kMaxLibtiffAlloc || bandBytes > kMaxBandBytes ||
            TIFFTileRowSize(tif) <= 0)
            return;
        m_samples.resize(size_t(tileBytes));
        // Holds a full-width band, tile length rows deep.
        m_rgba.resize(size_t(m_nTileLength) * m_nWidth);
    }
    else
    {
        const tmsize_t rowBytes = TIFFScanlineSize(tif);
        if (rowBytes <= 0 || rowBytes > FaxTiff::kMaxLibtiffAlloc)
            return;
        m_samples.resize(size_t(rowBytes));
        m_rgba.resize(m_nWidth);
    }
    m_bSupported = true;
}

TiffRowReader::~TiffRowReader()
{
    if (m_bBegun)
        TIFFRGBAImageEnd(&m_image);
}

bool TiffRowReader::IsCmykWithAlpha(TIFF* tif)
{
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    // A missing SamplesPerPixel counts as 1 and so fails; there must be exactly one extra sample,
    // and of a known type.
    return TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0) == PHOTOMETRIC_SEPARATED &&
           TiffFieldOr<uint16_t>(tif, TIFFTAG_INKSET, INKSET_CMYK) == INKSET_CMYK &&
           TiffFieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 8) == 8 &&
           TiffFieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 5 &&
           TiffFieldOr<uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ==
               PLANARCONFIG_CONTIG &&
           !TIFFIsTiled(tif) &&
           TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 &&
           extraCount == 1 && extraTypes[0] != EXTRASAMPLE_UNSPECIFIED;
}

void TiffRowReader::CmykWithAlphaToRgba(const uint8_t* cmyka, uint32_t width, uint8_t* rgba)
{
    for (uint32_t x = 0; x < width; ++x, cmyka += 5, rgba += 4)
    {
        const int alpha = cmyka[4];
        // The ink's colour, multiplied by its alpha.
        for (int channel = 0; channel < 3; ++channel)
            rgba[channel] = uint8_t((255 - cmyka[channel]) * (255 - cmyka[3]) / 255 * alpha / 255);
        rgba[3] = uint8_t(alpha);
    }
}

bool TiffRowReader::HasUnmultipliedGrey(TIFF* tif)
{
    const uint16_t photometric = TiffFieldOr<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    return (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
           TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 &&
           extraCount > 0 && extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
}

void TiffRowReader::Premultiply(uint8_t* rgba, size_t pixels)
{
    // Adding 127 rounds: 200 with alpha 128 gives (25600+127)/255 = 100.
    for (size_t i = 0; i < pixels; ++i, rgba += 4)
        for (int channel = 0; channel < 3; ++channel)
            rgba[channel] = uint8_t((rgba[channel] * rgba[3] + 127) / 255);
}

bool TiffRowReader::ReadStripRow()
{
    // Scanlines are asked for in order, since NextRow moves on one row at a time.
    if (TIFFReadScanline(m_pTiff, m_samples.data(), m_nNextRow, 0) < 0)
        return false;
    uint8_t* rgba = reinterpret_cast<uint8_t*>(m_rgba.data());
    if (m_bCmykWithAlpha)
        CmykWithAlphaToRgba(m_samples.data(), m_nWidth, rgba);
    else
        m_image.put.contig(&m_image, m_rgba.data(), 0, m_nNextRow, m_nWidth, 1, 0, 0,
                           m_samples.data());
    if (m_bUnmultipliedGrey)
        Premultiply(rgba, m_nWidth);
    m_nBandTop = m_nNextRow;
    m_nBandRows = 1;
    return true;
}

// The rows of the next row of tiles, tile by tile. Each of a tile's rows is
// converted on its own: libtiff's skipping over a tile's columns past the
// page's edge is wrong for 16-bit samples.
bool TiffRowReader::ReadTileBand()
{
    const tmsize_t tileBytes = tmsize_t(m_samples.size());
    const tmsize_t tileRowBytes = TIFFTileRowSize(m_pTiff);
    const uint32_t top = m_nNextRow;
    // The last band may be short: a height of 1000 with a tile length of 256 leaves 232 rows at
    // top 768.
    const uint32_t rows = std::min(m_nTileLength, m_nHeight - top);
    for (uint32_t left = 0; left < m_nWidth; left += m_nTileWidth)
    {
        if (TIFFReadEncodedTile(m_pTiff, TIFFComputeTile(m_pTiff, left, top, 0, 0),
                                m_samples.data(), tileBytes) != tileBytes)
            return false;
        // Clipped at the right edge in the same way. Each tile row is taken at a stride of
        // TIFFTileRowSize, so the tile's padding columns are skipped.
        const uint32_t columns = std::min(m_nTileWidth, m_nWidth - left);
        for (uint32_t row = 0; row < rows; ++row)
            m_image.put.contig(&m_image, &m_rgba[size_t(row) * m_nWidth + left], left, top + row,
                               columns, 1, 0, 0, &m_samples[size_t(row) * size_t(tileRowBytes)]);
    }
    if (m_bUnmultipliedGrey)
        Premultiply(reinterpret_cast<uint8_t*>(m_rgba.data()), size_t(rows) * m_nWidth);
    m_nBandTop = top;
    m_nBandRows = rows;
    return true;
}

const uint8_t* TiffRowReader::NextRow()
{
    if (!m_bSupported || m_nNextRow >= m_nHeight)
        return nullptr;
    // The band starts empty (0 rows), so the first call always reads.
    const bool inBand = m_nNextRow >= m_nBandTop && m_nNextRow < m_nBandTop + m_nBandRows;
    // m_nTileLength is set only for tiled pages, so it picks the path.
    if (!inBand && !(m_nTileLength > 0 ? ReadTileBand() : ReadStripRow()))
    {
        m_bSupported = false; // nothing more comes from a page that broke
        return nullptr;
    }
    const uint32_t* row = &m_rgba[size_t(m_nNextRow - m_nBandTop) * m_nWidth];
    ++m_nNextRow;
    return reinterpret_cast<const uint8_t*>(row);
}
