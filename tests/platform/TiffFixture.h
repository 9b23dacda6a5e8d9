#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

typedef struct tiff TIFF;

// Writes fax and picture TIFF files for tests straight through libtiff, so the
// image kit is checked against files it did not write itself, and reads back
// the tags the kit wrote.
class TiffFixture
{
public:
    enum Kind
    {
        Bilevel,     // one bit, white paper with a black band identifying the page
        Grey,        // eight-bit grey gradient
        Colour,      // eight-bit RGB gradient
        ColourAlpha, // the RGB gradient with an unassociated alpha sample, half opaque
        // Black ink whose left half is fully transparent, the right half
        // opaque, in three colour models with an unassociated alpha sample.
        GreyAlphaCutOut,
        RgbAlphaCutOut,
        CmykAlphaCutOut,
    };
    struct Page
    {
        int width = 1728;
        int height = 1143;
        int xDpi = 204; // 0 writes no resolution at all
        int yDpi = 98;
        Kind kind = Bilevel;
        int compression = 3;   // CCITT Group 3 for bilevel pages; none for grey
        int group3Options = 0; // 1: two-dimensional G3
        int rowsPerStrip = 0;  // 0: the whole page in one strip
        // Below 1: only that part of the page's compressed data is written,
        // as in a file cut short (the directory still names the whole page).
        double keptData = 1.0;
        // Bytes taken off the end of the last strip's compressed data (a page
        // cut inside its last rows), the directory counting what is left.
        int cutBytes = 0;
        // A size the directory claims, while the data is that of a tiny
        // page; 0 claims the real size.
        int claimedWidth = 0;
        int claimedHeight = 0;
        // 1: zero is black. An int: GCC 12 warns falsely on copies with a bool here.
        int minIsBlack = 0;
        // A bilevel page's dots (Format_Mono of the page's size, bit value 1
        // ink) in place of the band; null: the band.
        QImage ink = QImage();
        // Grey and colour pages: 8 or 16 bits a sample (the same gradient),
        // and square tiles of this side instead of strips when above 0.
        int bitsPerSample = 8;
        int tileSize = 0;
    };
    struct Tags
    {
        int width = 0;
        int height = 0;
        int compression = 0;
        int photometric = -1;
        int bitsPerSample = 0;
        int samplesPerPixel = 0;
        bool hasResolution = false;
        float xResolution = 0;
        float yResolution = 0;
        int resolutionUnit = 0;
    };

    // A fax page: the band of page n (0-based) covers rows BandTop(n) to
    // BandTop(n) + 9, the whole width.
    static int BandTop(int pageIndex) { return 20 + 30 * pageIndex; }

    static bool Write(const QString& path, const QVector<Page>& pages);
    // A page of a kind Page does not write: any photometric, bits,
    // samples, planes, sample format and compression, its samples a ramp,
    // one strip a plane. A compression libtiff has no codec for is written
    // as raw bytes.
    struct Samples
    {
        int photometric = 2; // RGB
        int bitsPerSample = 8;
        int samplesPerPixel = 3;
        int planar = 1;       // contiguous; 2: planes apart
        int sampleFormat = 1; // unsigned; 3: floating point
        int compression = 5;  // LZW
        int width = 64;
        int height = 48;
        double keptData = 1.0; // below 1: the strip's bytes after that part garbled
    };
    static bool WriteSamples(const QString& path, const Samples& page);
    // Rows of samples as a page stores them (every row alike in size),
    // written in square tiles of side into the open page of tif; the parts
    // of the edge tiles beyond the page are zero.
    static bool WriteTiles(TIFF* tif, const QVector<QByteArray>& rows, int width, int side);
    static Page Fax(int xDpi = 204, int yDpi = 98) { return Page{1728, 1143, xDpi, yDpi}; }
    static Page Picture(Kind kind, int compression, int width = 320, int height = 240)
    {
        Page page{width, height, 150, 150, kind, compression};
        return page;
    }
    static QList<Tags> ReadTags(const QString& path);

    // Every page decoded to one bit per pixel, ink as 1 whatever the file's
    // photometric; empty when the file cannot be read whole.
    static QList<QImage> ReadPages(const QString& path);
    // Changes count bytes of page index's first strip in place, from at
    // bytes after its start (before its end when at is negative), each
    // XORed with 0x5a, the file's times put back: damage its directories
    // and its size do not show.
    static bool ChangeStripBytes(const QString& path, int index, int at, int count);
    // SHA-256 of a file's bytes; empty when it cannot be read.
    static QByteArray FileHash(const QString& path);
    // A one-bit page (index 0 white, 1 black) of tiles of paper, of solid ink
    // and of scattered dots of every density: rows of many runs, long and
    // short, and blocks of every share of ink wherever a page is scaled.
    static QImage MixedInk(int width, int height);
    // Whether a pixel of a page is ink rather than paper.
    static bool IsInk(const QImage& page, int x, int y);
};
