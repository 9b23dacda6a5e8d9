/*
 * Builds a little-endian, uncompressed one-bit TIFF in memory. Make lays the pages end to end.
 * Each page is a twelve-entry directory, then its two resolution rationals, then its bitmap as a
 * single strip. Each directory points at the next one, and PageBits draws the page's frame and
 * bars.
 */
#include "FakeFaxImage.h"

#include <QVector>

namespace
{

constexpr int kWidth = 1728;
constexpr int kRows = 392; // two inches at 196 dpi
// 1728 / 8 = 216 bytes per row, so a page strip is 216 * 392 = 84672 bytes.
constexpr int kRowBytes = kWidth / 8;

void Put16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void Put32(QByteArray& out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

void SetBlack(QByteArray& bits, int x, int y)
{
    // Bits run most significant first, so x = 9 sets 0x40 in byte 1 of its row.
    bits[y * kRowBytes + x / 8] = char(uchar(bits[y * kRowBytes + x / 8]) | (0x80 >> (x % 8)));
}

// White is 0: a frame two pixels wide and bars whose lengths follow the pattern.
QByteArray PageBits(int page, int pattern)
{
    QByteArray bits(kRowBytes * kRows, '\0');
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool frame = x < 2 || x >= kWidth - 2 || y < 2 || y >= kRows - 2;
            const int bar = y / 40;
            // Bars fill rows 16 to 23 of 40-row bands 1 to 7. For pattern 0, page 0, bar 1, the
            // length is (5 % 12 + 3) * 100 = 800, covering x from 100 to 899.
            const bool inBar = y % 40 >= 16 && y % 40 < 24 && bar >= 1 && bar <= 7 && x >= 100 &&
                               x < 100 + ((pattern * 7 + page * 3 + bar * 5) % 12 + 3) * 100;
            if (frame || inBar)
                SetBlack(bits, x, y);
        }
    return bits;
}

void PutEntry(QByteArray& out, int tag, int type, quint32 count, quint32 value)
{
    Put16(out, tag);
    Put16(out, type);
    Put32(out, count);
    // A single SHORT fills the first two bytes of the four-byte value field, followed by two zero
    // bytes.
    if (type == 3 && count == 1)
    {
        Put16(out, int(value));
        Put16(out, 0);
    }
    else
    {
        Put32(out, value);
    }
}

} // namespace

QByteArray FakeFaxImage::Make(int pages, int pattern, int yDpi)
{
    enum
    {
        kShort = 3,
        kLong = 4,
        kRational = 5
    };
    constexpr int kEntries = 12;
    // 2 + 144 + 4 + 16 = 166 bytes, and the strip starts right after them.
    constexpr int kIfdSize = 2 + kEntries * 12 + 4 + 16; // entries, next offset, two rationals

    QByteArray tiff("II*\0", 4);
    Put32(tiff, 8);
    for (int page = 0; page < pages; ++page)
    {
        const quint32 ifd = quint32(tiff.size());
        const quint32 strip = ifd + kIfdSize;
        // The next directory follows this page's strip. A value of 0 ends the chain at the last
        // page.
        const quint32 next = page + 1 < pages ? strip + kRowBytes * kRows : 0;
        const quint32 rationals = ifd + 2 + kEntries * 12 + 4;
        Put16(tiff, kEntries);
        PutEntry(tiff, 256, kLong, 1, kWidth);
        PutEntry(tiff, 257, kLong, 1, kRows);
        PutEntry(tiff, 258, kShort, 1, 1);
        PutEntry(tiff, 259, kShort, 1, 1);    // no compression
        PutEntry(tiff, 262, kShort, 1, 0);    // white is zero
        PutEntry(tiff, 273, kLong, 1, strip); // strip offset
        PutEntry(tiff, 277, kShort, 1, 1);
        PutEntry(tiff, 278, kLong, 1, kRows); // one strip per page
        PutEntry(tiff, 279, kLong, 1, kRowBytes * kRows);
        PutEntry(tiff, 282, kRational, 1, rationals);
        PutEntry(tiff, 283, kRational, 1, rationals + 8);
        PutEntry(tiff, 296, kShort, 1, 2); // inches
        Put32(tiff, next);
        // The X resolution is 204/1, written at rationals. The Y resolution is yDpi/1, written at
        // rationals + 8.
        Put32(tiff, 204);
        Put32(tiff, 1);
        Put32(tiff, quint32(yDpi));
        Put32(tiff, 1);
        tiff += PageBits(page, pattern);
    }
    return tiff;
}
