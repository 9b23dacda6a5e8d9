#include "FaxPageScaler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace
{
const QRgb kPaper = qRgb(255, 255, 255);
// A block of page pixels holds at most this many, so that its count of black
// pixels fits in four bits.
constexpr int kMostInBlock = 15;

// Whether bit value 1 is the dark one of a one-bit page's two colours.
bool SetBitIsBlack(const QImage& page)
{
    const QVector<QRgb> table = page.colorTable();
    if (table.size() < 2)
        return true;
    return qGray(table[1]) < qGray(table[0]);
}

// How the pixels of a page row fall into the shown columns, a byte at a
// time. The eight pixels of a byte fall into at most eight shown columns (the
// page is only ever made smaller here), so the black pixels a byte gives each
// of them fit in eight 4-bit counts of one 32-bit word, looked up by the
// byte's value; the words of the rows of a block add up to the block's
// counts. A shown column is written once its last byte is counted: from that
// byte's word and, when it starts in the byte before, from that one's word.
class ByteColumns
{
public:
    ByteColumns(int width, int shownWidth) : m_bytes((width + 7) / 8)
    {
        std::vector<int> columnOf(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x)
            columnOf[size_t(x)] = int(int64_t(x) * shownWidth / width);
        MapBytes(columnOf);
        MapColumns(columnOf, shownWidth);
    }

    int Bytes() const { return m_bytes; }
    // The counts a byte of that value adds, by its columns from its first.
    uint32_t Counts(int byte, uint8_t value) const
    {
        return m_tables[size_t(m_tableOf[size_t(byte)]) * 256 + value];
    }
    // The shown columns whose last pixel lies in the byte: from
    // EndingIn(byte) to EndingIn(byte + 1), not included.
    int EndingIn(int byte) const { return m_endingIn[size_t(byte)]; }

    struct Column
    {
        uint8_t shift;     // of its count in the word of the byte it ends in
        uint8_t prevShift; // of its count in the word of the byte before
        uint8_t prevMask;  // 0xF when it starts in the byte before, else 0
        uint8_t span;      // page pixels across
    };
    const Column& At(int column) const { return m_columns[size_t(column)]; }

private:
    // Each byte's table of counts by value.
    void MapBytes(const std::vector<int>& columnOf)
    {
        const int width = int(columnOf.size());
        m_tableOf.resize(static_cast<size_t>(m_bytes));
        std::map<uint64_t, uint32_t> tableOfPattern;
        for (int byte = 0; byte < m_bytes; ++byte)
        {
            const int first = columnOf[size_t(byte * 8)];
            // Each pixel's column, counted from the byte's first; 8 for the
            // padding after the row's last pixel, which never counts.
            uint64_t pattern = 0;
            for (int bit = 0; bit < 8; ++bit)
            {
                const int x = byte * 8 + bit;
                const int offset = x < width ? columnOf[size_t(x)] - first : 8;
                pattern |= uint64_t(offset) << (8 * bit);
            }
            const auto known = tableOfPattern.find(pattern);
            m_tableOf[size_t(byte)] = known != tableOfPattern.end()
                                          ? known->second
                                          : tableOfPattern[pattern] = AddTable(pattern);
        }
    }

    // Where each shown column ends and where it reads its counts.
    void MapColumns(const std::vector<int>& columnOf, int shownWidth)
    {
        const int width = int(columnOf.size());
        const auto firstOf = [&](int byte) { return columnOf[size_t(byte * 8)]; };
        m_columns.resize(static_cast<size_t>(shownWidth));
        m_endingIn.assign(static_cast<size_t>(m_bytes) + 1, shownWidth);
        for (int x = 0; x < width; ++x)
        {
            const int column = columnOf[size_t(x)];
            Column& entry = m_columns[size_t(column)];
            const int byte = x / 8;
            const bool starts = x == 0 || columnOf[size_t(x - 1)] != column;
            if (starts)
                entry = {uint8_t(4 * (column - firstOf(byte))), 0, 0, 0};
            else if (byte != (x - 1) / 8) // runs on into the next byte
                entry = {uint8_t(4 * (column - firstOf(byte))), entry.shift, 0xF, entry.span};
            ++entry.span;
            const bool ends = x + 1 == width || columnOf[size_t(x + 1)] != column;
            if (ends && m_endingIn[size_t(byte)] == shownWidth)
                m_endingIn[size_t(byte)] = column;
        }
        // A byte in which no column ends gets an empty range: it begins
        // where the next byte's range does.
        for (int byte = m_bytes - 1; byte >= 0; --byte)
            m_endingIn[size_t(byte)] =
                std::min(m_endingIn[size_t(byte)], m_endingIn[size_t(byte) + 1]);
    }

    uint32_t AddTable(uint64_t pattern)
    {
        const uint32_t index = uint32_t(m_tables.size() / 256);
        for (int value = 0; value < 256; ++value)
        {
            uint32_t counts = 0;
            for (int bit = 0; bit < 8; ++bit) // bit 0 is the byte's first pixel, its top bit
            {
                const int offset = int((pattern >> (8 * bit)) & 0xFF);
                if (offset < 8 && (value & (0x80 >> bit)) != 0)
                    counts += 1u << (4 * offset);
            }
            m_tables.push_back(counts);
        }
        return index;
    }

    int m_bytes;
    std::vector<uint32_t> m_tableOf;
    std::vector<uint32_t> m_tables;
    std::vector<int> m_endingIn;
    std::vector<Column> m_columns;
};

// The shown colour of a block by its page pixels across and the black pixels
// in it, for blocks of a number of rows: one table per number of rows, made
// when first needed (a page's blocks come in one or two heights).
class BlockGreys
{
public:
    // Indexed by span * 16 + black; valid while this object lives.
    const QRgb* For(int rows)
    {
        std::vector<QRgb>& colours = m_byRows[size_t(rows)];
        if (colours.empty())
        {
            colours.assign(9 * 16, kPaper);
            for (int span = 1; span <= 8 && span * rows <= kMostInBlock; ++span)
            {
                const int area = span * rows;
                for (int black = 0; black <= area; ++black)
                {
                    const int grey = 255 - (black * 255 + area / 2) / area;
                    colours[size_t(span * 16 + black)] = qRgb(grey, grey, grey);
                }
            }
        }
        return colours.data();
    }

private:
    std::array<std::vector<QRgb>, kMostInBlock + 1> m_byRows;
};

// One shown row made from the page rows of its block, left to right, every
// shown pixel written once.
class BlockRow
{
public:
    BlockRow(const ByteColumns& columns, bool setBitIsBlack)
        : m_columns(columns), m_invert(setBitIsBlack ? 0x00 : 0xFF),
          m_blankWord(setBitIsBlack ? 0 : ~uint64_t(0))
    {
    }

    void Write(const uchar* const* lines, int rows, QRgb* out)
    {
        const QRgb* colours = m_greys.For(rows);
        const int bytes = m_columns.Bytes();
        uint32_t previous = 0;
        for (int byte = 0; byte < bytes;)
        {
            // Paper is most of a fax: eight blank bytes are passed at once.
            if (byte + 8 <= bytes && Blank(lines, rows, byte))
            {
                WriteColumns(byte, 0, previous, colours, out);
                std::fill(out + m_columns.EndingIn(byte + 1), out + m_columns.EndingIn(byte + 8),
                          kPaper);
                previous = 0;
                byte += 8;
                continue;
            }
            uint32_t counts = 0;
            for (int row = 0; row < rows; ++row)
            {
                const uint8_t value = uint8_t(lines[row][byte] ^ m_invert);
                if (value != 0)
                    counts += m_columns.Counts(byte, value);
            }
            WriteColumns(byte, counts, previous, colours, out);
            previous = counts;
            ++byte;
        }
    }

private:
    bool Blank(const uchar* const* lines, int rows, int byte) const
    {
        for (int row = 0; row < rows; ++row)
        {
            uint64_t word;
            std::memcpy(&word, lines[row] + byte, 8);
            if (word != m_blankWord)
                return false;
        }
        return true;
    }

    // The columns that end in the byte, from its counts and the byte before's.
    void WriteColumns(int byte, uint32_t counts, uint32_t previous, const QRgb* colours,
                      QRgb* out) const
    {
        const int end = m_columns.EndingIn(byte + 1);
        int x = m_columns.EndingIn(byte);
        if ((counts | previous) == 0)
        {
            std::fill(out + x, out + end, kPaper);
            return;
        }
        for (; x < end; ++x)
        {
            const ByteColumns::Column& column = m_columns.At(x);
            const uint32_t black = ((counts >> column.shift) & 0xF) +
                                   ((previous >> column.prevShift) & column.prevMask);
            out[x] = colours[column.span * 16 + black];
        }
    }

    const ByteColumns& m_columns;
    const uint8_t m_invert;
    const uint64_t m_blankWord;
    BlockGreys m_greys;
};
} // namespace

bool FaxPageScaler::Scale(const QImage& page, const QSize& size, QImage* shown)
{
    if (page.isNull() || size.isEmpty())
    {
        *shown = QImage();
        return false;
    }
    // The 4-bit counts hold the blocks of a page shown down to a third of its
    // size or so, as fax pages are; smaller than that goes through Qt.
    const bool oneBit =
        page.format() == QImage::Format_Mono || page.format() == QImage::Format_MonoLSB;
    const int tallestBlock = (page.height() + size.height() - 1) / size.height();
    const int widestBlock = (page.width() + size.width() - 1) / size.width();
    if (oneBit && size.width() <= page.width() && size.height() <= page.height() &&
        widestBlock <= 8 && tallestBlock * widestBlock <= kMostInBlock)
    {
        // The picture of the page shown before is written over when it has
        // the size: no fresh memory for every page turned.
        if (shown->size() != size || shown->format() != QImage::Format_RGB32 ||
            !shown->isDetached())
            *shown = QImage(size, QImage::Format_RGB32);
        ScaleBits(page.format() == QImage::Format_Mono ? page
                                                       : page.convertToFormat(QImage::Format_Mono),
                  *shown);
        return true;
    }
    *shown = page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB32);
    return true;
}

void FaxPageScaler::ScaleBits(const QImage& page, QImage& shown)
{
    const int height = page.height();
    const int shownHeight = shown.height();
    const ByteColumns columns(page.width(), shown.width());
    BlockRow block(columns, SetBitIsBlack(page));
    const uchar* lines[kMostInBlock];
    int rows = 0;
    for (int y = 0; y < height; ++y)
    {
        lines[rows++] = page.constScanLine(y);
        const int shownRow = int(int64_t(y) * shownHeight / height);
        if (y + 1 < height && int(int64_t(y + 1) * shownHeight / height) == shownRow)
            continue;
        block.Write(lines, rows, reinterpret_cast<QRgb*>(shown.scanLine(shownRow)));
        rows = 0;
    }
}
