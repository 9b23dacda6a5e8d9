#include "FaxStripCheck.h"

#include "FaxPageBounds.h"
#include "FaxRowRuns.h"
#include "FaxTiff.h"
#include "FaxTiffPages.h"

#include <QtEndian>
#include <algorithm>
#include <tiffio.h>
#include <vector>

namespace
{
constexpr int kEndOfLineZeros = 11; // an EOL: eleven zero bits, then a one

void PutShort(QByteArray& out, int at, uint16_t value)
{
    qToLittleEndian(value, out.data() + at);
}

void PutLong(QByteArray& out, int at, uint32_t value)
{
    qToLittleEndian(value, out.data() + at);
}

// A classic TIFF of one fax-coded page in one strip holding bits.
QByteArray OneStripTiff(const QByteArray& bits, uint16_t compression, uint32_t width, uint32_t rows,
                        uint32_t options)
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
        {TIFFTAG_IMAGEWIDTH, 4, width},
        {TIFFTAG_IMAGELENGTH, 4, rows},
        {TIFFTAG_BITSPERSAMPLE, 3, 1},
        {TIFFTAG_COMPRESSION, 3, compression},
        {TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISWHITE},
        {TIFFTAG_STRIPOFFSETS, 4, dataAt},
        {TIFFTAG_ROWSPERSTRIP, 4, rows},
        {TIFFTAG_STRIPBYTECOUNTS, 4, uint32_t(bits.size())},
        {uint16_t(compression == COMPRESSION_CCITTFAX4 ? TIFFTAG_GROUP4OPTIONS
                                                       : TIFFTAG_GROUP3OPTIONS),
         4, options},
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

namespace
{
// libtiff's fax codec hands each decoded row to a fill function as its
// runs. Set as the fill function, CountRow only counts the rows and notes
// one whose runs do not add up to the width; no dot is drawn. It takes no
// context of its own: the check under way on this thread is it.
using FaxFillFunc = void (*)(unsigned char*, uint32_t*, uint32_t*, uint32_t);

struct RowCount
{
    uint32_t rows = 0;
    bool misfit = false;
};
thread_local RowCount* t_pRowCount = nullptr;

void CountRow(unsigned char*, uint32_t* runs, uint32_t* end, uint32_t lastx)
{
    const uint64_t total = FaxRowRuns::CutAtRowEnd(runs, end, lastx);
    if (RowCount* count = t_pRowCount)
    {
        ++count->rows;
        count->misfit = count->misfit || total != lastx;
    }
}
} // namespace

bool FaxStripCheck::RowsDecode(const QByteArray& data, const Shape& shape, uint32_t rows)
{
    // Fill bits only pad ends of line, which the codec finds either way.
    const QByteArray tiff = OneStripTiff(data, shape.compression, shape.width, rows,
                                         shape.options & ~uint32_t(GROUP3OPT_FILLBITS));
    FaxTiff::Messages messages;
    TIFF* tif = FaxTiff::OpenInMemory(tiff, "fax page check", &messages);
    if (!tif)
        return false;
    messages.warningCount = 0;
    bool whole = TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, &CountRow) == 1;
    RowCount count;
    t_pRowCount = &count;
    // The codec wants a row to fill all the same; it stays untouched.
    std::vector<uint8_t> unused(size_t(std::max<tmsize_t>(TIFFScanlineSize(tif), 1)));
    for (uint32_t y = 0; y < rows && whole; ++y)
        whole = TIFFReadScanline(tif, unused.data(), y, 0) >= 0 && count.rows == y + 1 &&
                !count.misfit && messages.warningCount == 0 && messages.errorCount == 0;
    t_pRowCount = nullptr;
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
    shape.compression = compression;
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &shape.options);
    else if (compression == COMPRESSION_CCITTFAX4)
        TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP4OPTIONS, &shape.options);
    if (bits != 1 || samples != 1 || TIFFIsTiled(tif) ||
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
    if (layout.bitsPerSample != 1 || layout.samplesPerPixel != 1 || layout.tiled)
        return Verdict::NeedsDecoding;
    Shape shape;
    shape.compression = layout.compression;
    shape.width = page.width;
    shape.height = page.height;
    shape.rowsPerStrip = page.rowsPerStrip;
    shape.options = layout.compression == COMPRESSION_CCITTFAX4 ? page.t6Options : page.t4Options;
    shape.strips = uint32_t(page.strips.size());
    return CheckStrips(shape, [&file, index](uint32_t strip, QByteArray* data)
                       { return file.ReadStrip(index, strip, data); });
}

FaxStripCheck::Verdict FaxStripCheck::CheckStrips(Shape shape, const StripReader& readStrip)
{
    const bool faxCoded =
        shape.compression == COMPRESSION_CCITTFAX3 || shape.compression == COMPRESSION_CCITTFAX4;
    // A page no reader here takes is refused by the decoding, with its reason.
    if (!faxCoded || !FaxPageBounds::Reads(shape.width, shape.height, true, true))
        return Verdict::NeedsDecoding;
    const bool oneDimensional =
        shape.compression == COMPRESSION_CCITTFAX3 && !(shape.options & GROUP3OPT_2DENCODING);
    const uint32_t height = shape.height;
    const uint32_t rowsPerStrip = std::min(std::max(shape.rowsPerStrip, 1u), height);
    const uint32_t strips = shape.strips;
    if (strips != (height + rowsPerStrip - 1) / rowsPerStrip)
        return Verdict::NotWhole;
    QByteArray data;
    std::vector<qint64> ends;
    for (uint32_t strip = 0; strip < strips; ++strip)
    {
        const uint32_t rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
        if (!readStrip(strip, &data) || data.isEmpty())
            return Verdict::NotWhole;
        if (oneDimensional)
        {
            // Each such row starts with an end of line: a strip with fewer
            // is cut short, which costs no decoding to tell.
            FindEndsOfLine(data, &ends);
            if (ends.size() < size_t(rows))
                return Verdict::NotWhole;
        }
        if (!RowsDecode(data, shape, rows))
            return Verdict::NotWhole;
    }
    return Verdict::Whole;
}
