#pragma once

#include <QString>
#include <cstdint>
#include <tiffio.h>
#include <vector>

// Reads the current page of an open TIFF from top to bottom a row at a time,
// as 8-bit R, G, B, A bytes with the colours multiplied by alpha (libtiff's
// RGBA layout), holding no more of the page than a row of its strips or a
// row of its tiles. Every colour model libtiff's RGBA reader knows is read
// (grey, palette, RGB, CMYK, 1 to 16 bits, any codec), in contiguous strips
// or tiles stored top row first; other layouts (planes stored apart,
// subsampled YCbCr, turned or mirrored pages) are left to whole-page
// decoding.
class TiffRowReader
{
public:
    explicit TiffRowReader(TIFF* tif);
    ~TiffRowReader();
    TiffRowReader(const TiffRowReader&) = delete;
    TiffRowReader& operator=(const TiffRowReader&) = delete;

    // Whether the page's layout is read here.
    bool IsSupported() const { return m_bSupported; }
    // The next row of the page, width pixels; null when the page's data does
    // not decode there or every row was read.
    const uint8_t* NextRow();

    // Whether the current page is 8-bit CMYK with an alpha sample in strips,
    // whose alpha libtiff's RGBA reader drops.
    static bool IsCmykWithAlpha(TIFF* tif);
    // One row of such a page (C, M, Y, K, A bytes) as premultiplied R, G, B,
    // A bytes.
    static void CmykWithAlphaToRgba(const uint8_t* cmyka, uint32_t width, uint8_t* rgba);

    // Whether the current page is grey with an unassociated alpha sample:
    // libtiff's RGBA reader hands its grey out not multiplied by alpha, as it
    // does for no other colour model.
    static bool HasUnmultipliedGrey(TIFF* tif);
    // Multiplies R, G and B bytes of pixels by their alpha, in place.
    static void Premultiply(uint8_t* rgba, size_t pixels);

private:
    bool ReadStripRow();
    bool ReadTileBand();

    TIFF* m_pTiff;
    TIFFRGBAImage m_image{};
    bool m_bBegun = false;
    bool m_bSupported = false;
    bool m_bCmykWithAlpha = false;
    bool m_bUnmultipliedGrey = false;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nNextRow = 0;
    uint32_t m_nTileWidth = 0;
    uint32_t m_nTileLength = 0;
    std::vector<uint8_t> m_samples; // a row of a strip, or one tile, as stored
    std::vector<uint32_t> m_rgba;   // one row, or the rows of a row of tiles
    uint32_t m_nBandTop = 0;        // page row of m_rgba's first row
    uint32_t m_nBandRows = 0;       // rows held in m_rgba
};
