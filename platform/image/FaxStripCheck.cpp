#include "FaxStripCheck.h"

#include "FaxTiff.h"
#include "FaxTiffPages.h"

#include <QtEndian>
#include <algorithm>
#include <tiffio.h>
#include <vector>

namespace
{
constexpr int kEndOfLineZeros = 11; // an EOL: eleven zero bits, then a one
constexpr int kLastRowsDecoded = 4;

// The bits of data from bit start on, moved to start at a byte's top bit.
QByteArray BitsFrom(const QByteArray& data, qint64 start)
{
    const qint64 first = start / 8;
    const int shift = int(start % 8);
    QByteArray bits(int(data.size() - first), '\0');
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    for (qint64 i = 0; i < bits.size(); ++i)
    {
        const uchar high = uchar(in[first + i] << shift);
        const uchar low = first + i + 1 < data.size() && shift > 0
                              ? uchar(in[first + i + 1] >> (8 - shift))
                              : uchar(0);
        bits[int(i)] = char(high | low);
    }
    return bits;
}

void PutShort(QByteArray& out, int at, uint16_t value)
{
    qToLittleEndian(value, out.data() + at);
}

void PutLong(QByteArray& out, int at, uint32_t value)
{
    qToLittleEndian(value, out.data() + at);
}

// A classic TIFF of one G3 page in one strip holding bits.
QByteArray OneStripTiff(const QByteArray& bits, int width, int rows, uint32_t t4Options)
{
    struct Entry
    {
        uint16_t tag;
        uint16_t type; // 3 SHORT, 4 LONG
        uint32_t value;
    };
    constexpr int kEntries = 9;
    constexpr int kIfdBytes = 2 + kEntries * 12 + 4;
    const uint32_t dataAt = 8 + kIfdBytes;
    const Entry entries[kEntries] = {
        {TIFFTAG_IMAGEWIDTH, 4, uint32_t(width)},
        {TIFFTAG_IMAGELENGTH, 4, uint32_t(rows)},
        {TIFFTAG_BITSPERSAMPLE, 3, 1},
        {TIFFTAG_COMPRESSION, 3, COMPRESSION_CCITTFAX3},
        {TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISWHITE},
        {TIFFTAG_STRIPOFFSETS, 4, dataAt},
        {TIFFTAG_ROWSPERSTRIP, 4, uint32_t(rows)},
        {TIFFTAG_STRIPBYTECOUNTS, 4, uint32_t(bits.size())},
        {TIFFTAG_GROUP3OPTIONS, 4, t4Options},
    };
    QByteArray tiff(int(dataAt), '\0');
    tiff[0] = 'I';
    tiff[1] = 'I';
    PutShort(tiff, 2, 42);
    PutLong(tiff, 4, 8);
    PutShort(tiff, 8, kEntries);
    for (int i = 0; i < kEntries; ++i)
    {
        const int at = 10 + i * 12;
        PutShort(tiff, at, entries[i].tag);
        PutShort(tiff, at + 2, entries[i].type);
        PutLong(tiff, at + 4, 1);
        if (entries[i].type == 3)
            PutShort(tiff, at + 8, uint16_t(entries[i].value));
        else
            PutLong(tiff, at + 8, entries[i].value);
    }
    return tiff + bits;
}

// The strip as coded, in the top-bit-first order.
bool ReadStrip(TIFF* tif, uint32_t strip, QByteArray* data)
{
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts || counts[strip] == 0 ||
        counts[strip] > uint64_t(FaxTiff::kMaxLibtiffAlloc))
        return false;
    data->resize(int(counts[strip]));
    const tmsize_t read = TIFFReadRawStrip(tif, strip, data->data(), tmsize_t(data->size()));
    if (read != tmsize_t(data->size()))
        return false;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    if (fillOrder == FILLORDER_LSB2MSB)
        TIFFReverseBits(reinterpret_cast<uint8_t*>(data->data()), tmsize_t(data->size()));
    return true;
}
} // namespace

namespace
{
// Notes an EOL that ends with the first one bit of byte, at byte index at.
// zeros: the zero bits just before the byte; after it, those ending it.
inline void ScanByte(unsigned byte, qint64 at, qint64* zeros, std::vector<qint64>* starts)
{
    if (byte == 0)
    {
        *zeros += 8;
        return;
    }
    const int leading = __builtin_clz(byte) - 24;
    // Zero runs inside one byte are shorter than an EOL's.
    if (*zeros + leading >= kEndOfLineZeros)
        starts->push_back(at * 8 + leading - kEndOfLineZeros);
    *zeros = __builtin_ctz(byte);
}

// Whether eight bytes (top bit first) may hold the end of an EOL: a run of
// eleven zero bits inside them, or one that the zeros before them begin.
inline bool MayEndAnEndOfLine(uint64_t word, qint64 zerosBefore)
{
    const int leading = word == 0 ? 64 : __builtin_clzll(word);
    if (zerosBefore + leading >= kEndOfLineZeros)
        return true;
    const uint64_t zero = ~word;
    uint64_t run = zero & (zero << 1); // bits ending a run of 2 zeros
    run &= run << 2;                   // of 4
    run &= run << 4;                   // of 8
    run &= run << 3;                   // of 11
    return run != 0;
}
} // namespace

void FaxStripCheck::FindEndsOfLine(const QByteArray& data, std::vector<qint64>* starts)
{
    starts->clear();
    qint64 zeros = 0; // zero bits just before the byte at hand
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    qint64 i = 0;
    // Most words of a strip hold no EOL: they are passed over whole.
    for (; i + 8 <= size; i += 8)
    {
        const uint64_t word = qFromBigEndian<quint64>(bytes + i);
        if (!MayEndAnEndOfLine(word, zeros))
        {
            zeros = __builtin_ctzll(word); // never 0 here: a zero word may end a run
            continue;
        }
        for (qint64 k = i; k < i + 8; ++k)
            ScanByte(bytes[k], k, &zeros, starts);
    }
    for (; i < size; ++i)
        ScanByte(bytes[i], i, &zeros, starts);
}

bool FaxStripCheck::RowsDecode(const QByteArray& data, qint64 start, int width, int rows,
                               uint32_t t4Options)
{
    const QByteArray tiff = OneStripTiff(BitsFrom(data, start), width, rows, t4Options);
    FaxTiff::Messages messages;
    TIFF* tif = FaxTiff::OpenInMemory(tiff, "last rows", &messages);
    if (!tif)
        return false;
    std::vector<uint8_t> pixels(size_t(TIFFStripSize(tif)));
    const tmsize_t read = TIFFReadEncodedStrip(tif, 0, pixels.data(), tmsize_t(pixels.size()));
    const bool whole = read == tmsize_t(pixels.size()) && messages.errorCount == 0;
    TIFFClose(tif);
    return whole;
}

FaxStripCheck::Verdict FaxStripCheck::Check(TIFF* tif)
{
    uint16_t compression = 0, bits = 1, samples = 1;
    Shape shape;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &shape.t4Options);
    if (compression != COMPRESSION_CCITTFAX3 || bits != 1 || samples != 1 || TIFFIsTiled(tif) ||
        !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &shape.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &shape.height))
        return Verdict::NeedsDecoding;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &shape.rowsPerStrip);
    shape.strips = TIFFNumberOfStrips(tif);
    return CheckStrips(shape, [tif](uint32_t strip, QByteArray* data)
                       { return ReadStrip(tif, strip, data); });
}

FaxStripCheck::Verdict FaxStripCheck::Check(const FaxTiffPages& file, size_t index)
{
    const FaxTiffPages::Page& page = file.Pages().at(index);
    const FaxTiff::PageLayout& layout = page.layout;
    if (layout.compression != COMPRESSION_CCITTFAX3 || layout.bitsPerSample != 1 ||
        layout.samplesPerPixel != 1 || layout.tiled)
        return Verdict::NeedsDecoding;
    Shape shape;
    shape.width = page.width;
    shape.height = page.height;
    shape.rowsPerStrip = page.rowsPerStrip;
    shape.t4Options = page.t4Options;
    shape.strips = uint32_t(page.strips.size());
    return CheckStrips(shape, [&file, index](uint32_t strip, QByteArray* data)
                       { return file.ReadStrip(index, strip, data); });
}

FaxStripCheck::Verdict FaxStripCheck::CheckStrips(Shape shape, const StripReader& readStrip)
{
    if ((shape.t4Options & GROUP3OPT_2DENCODING) || shape.width == 0 || shape.height == 0)
        return Verdict::NeedsDecoding;
    const uint32_t height = shape.height;
    const uint32_t rowsPerStrip = std::min(std::max(shape.rowsPerStrip, 1u), height);
    const uint32_t strips = shape.strips;
    if (strips != (height + rowsPerStrip - 1) / rowsPerStrip)
        return Verdict::NotWhole;
    QByteArray data;
    std::vector<qint64> ends;
    for (uint32_t strip = 0; strip < strips; ++strip)
    {
        const int rows = int(std::min(rowsPerStrip, height - strip * rowsPerStrip));
        if (!readStrip(strip, &data) || data.isEmpty())
            return Verdict::NotWhole;
        FindEndsOfLine(data, &ends);
        if (ends.size() < size_t(rows))
            return Verdict::NotWhole;
        if (strip + 1 == strips)
        {
            const int last = std::min(rows, kLastRowsDecoded);
            // Fill bits only align EOLs, which the moved bits no longer are.
            if (!RowsDecode(data, ends[size_t(rows - last)], int(shape.width), last,
                            shape.t4Options & ~uint32_t(GROUP3OPT_FILLBITS)))
                return Verdict::NotWhole;
        }
    }
    return Verdict::Whole;
}
