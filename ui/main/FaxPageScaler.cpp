/*
 * Shrinks fax pages for display, averaging one-bit pages into grey straight from their runs of
 * black dots and leaving other pages to QImage scaling. A scaler built for one page size and shown
 * size first maps each page dot to its shown column, and records each column's first dot and span.
 * Each page row fed to Row adds its black runs into per-column counts. Once all page rows of a
 * shown row are in, WriteRow turns the counts into grey pixels through a lookup table kept per
 * block height, then resets them. Rows must arrive in order from 0.
 */
#include "FaxPageScaler.h"

#include "FaxRowRuns.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr QRgb kPaper = 0xFFFFFFFFu;

// Whether bit value 1 is the dark one of a one-bit page's two colours.
bool SetBitIsBlack(const QImage& page)
{
    const QVector<QRgb> table = page.colorTable();
    // A table without two entries is taken to have the set bit as black.
    if (table.size() < 2)
        return true;
    return qGray(table[1]) < qGray(table[0]);
}

// Where dot (or row) i of length falls when it is shown at shown length.
int ShownIndex(int i, int length, int shown)
{
    // Floor of i * shown / length, in 64 bits so the product cannot overflow int; a page 1728 wide
    // shown at 500 puts dot 1727 in column 499 and dot 3 in column 0.
    return int(int64_t(i) * shown / length);
}
} // namespace

bool FaxPageScaler::AveragesBits(const QSize& page, const QSize& size)
{
    if (page.isEmpty() || size.isEmpty() || size.width() > page.width() ||
        size.height() > page.height())
        return false;
    // Ceiling divisions: the most page rows and dots one shown pixel can cover. A 1728x2200 page
    // at 432x550 gives blocks of 4x4 = 16 dots, within kMostInBlock.
    const int tallestBlock = (page.height() + size.height() - 1) / size.height();
    const int widestBlock = (page.width() + size.width() - 1) / size.width();
    return tallestBlock * widestBlock <= kMostInBlock;
}

// The picture of the page shown before is written over when it has the
// size: no fresh memory for every page turned.
void FaxPageScaler::MakePicture(const QSize& size, QImage* shown)
{
    // A QImage sharing its data with another copy would copy itself on the first write, so only an
    // unshared one is reused.
    if (shown->size() != size || shown->format() != QImage::Format_RGB32 || !shown->isDetached())
        *shown = QImage(size, QImage::Format_RGB32);
}

bool FaxPageScaler::Scale(const QImage& page, const QSize& size, QImage* shown)
{
    if (page.isNull() || size.isEmpty())
    {
        *shown = QImage();
        return false;
    }
    const bool oneBit =
        page.format() == QImage::Format_Mono || page.format() == QImage::Format_MonoLSB;
    if (oneBit && AveragesBits(page.size(), size))
    {
        // A MonoLSB page is converted to Mono before its scan lines are read as runs.
        const QImage bits =
            page.format() == QImage::Format_Mono ? page : page.convertToFormat(QImage::Format_Mono);
        const bool setBitIsBlack = SetBitIsBlack(bits);
        FaxPageScaler scaler(bits.size(), size, shown);
        FaxRowRuns runs;
        for (int y = 0; y < bits.height(); ++y)
        {
            const std::vector<uint32_t>& row =
                runs.Of(bits.constScanLine(y), bits.width(), setBitIsBlack);
            // Rows take the same path a decoder's rows would, in order from 0, so every shown row
            // has been written when the loop ends.
            scaler.Row(y, row.data(), int(row.size()));
        }
        return true;
    }
    *shown = page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB32);
    return true;
}

FaxPageScaler::FaxPageScaler(const QSize& page, const QSize& size, QImage* shown)
    : m_page(page), m_pShown(shown)
{
    MakePicture(size, shown);
    const int width = page.width();
    const int columns = size.width();
    m_columnOf.resize(size_t(width));
    m_columnStart.assign(size_t(columns) + 1, width);
    // Walking right to left leaves each column's start at its lowest dot. Width 5 into 2 columns
    // maps dots 0-2 to column 0 and dots 3-4 to column 1, giving starts 0 and 3 and the end 5.
    for (int x = width - 1; x >= 0; --x)
    {
        const int column = ShownIndex(x, width, columns);
        m_columnOf[size_t(x)] = column;
        m_columnStart[size_t(column)] = x;
    }
    for (int column = 0; column < columns; ++column)
        m_nMostSpan =
            std::max(m_nMostSpan, m_columnStart[size_t(column) + 1] - m_columnStart[size_t(column)]);
    // Smallest bit count that holds the widest span. Spans 3 and 2 need 2 bits, so a count keeps
    // the span in its low 2 bits and the black dots above them.
    while ((1 << m_nSpanBits) <= m_nMostSpan)
        ++m_nSpanBits;
    m_empty.resize(size_t(columns));
    m_full.resize(size_t(columns));
    for (int column = 0; column < columns; ++column)
    {
        const int span = m_columnStart[size_t(column) + 1] - m_columnStart[size_t(column)];
        m_empty[size_t(column)] = span;
        // A column all black in one row adds its span of dots above the span bits: 3 becomes 12, 2
        // becomes 8.
        m_full[size_t(column)] = span << m_nSpanBits;
    }
    m_count = m_empty;
    m_nFirstInked = columns;
    m_nNextShownRowStart = FirstRowAfter(0);
}

bool FaxPageScaler::Start(const QSize& page)
{
    // Only a page of the size the tables were built for is accepted.
    return page == m_page;
}

int FaxPageScaler::FirstRowAfter(int row) const
{
    // The first y with y * shown height / height >= row + 1.
    const int64_t shownHeight = m_pShown->height();
    // Ceiling of (row + 1) * height / shown height: a 2200-row page shown 550 high gives 4, so
    // page rows 0 to 3 make shown row 0.
    return int(((row + 1) * int64_t(m_page.height()) + shownHeight - 1) / shownHeight);
}

void FaxPageScaler::Row(int y, const uint32_t* runs, int count)
{
    // A row out of order or past the page is dropped, and since m_nNextRow does not move, every
    // later row is dropped too.
    if (y != m_nNextRow || y >= m_page.height())
        return;
    AddBlackRuns(runs, count);
    ++m_nRowsTaken;
    // The block is written once the next page row starts another shown row or the page has ended,
    // so the last rows are always flushed.
    if (++m_nNextRow < m_nNextShownRowStart && m_nNextRow < m_page.height())
        return;
    WriteRow(m_nShownRow);
    m_nNextShownRowStart = FirstRowAfter(++m_nShownRow);
}

// The counts live in locals here: the compiler could not otherwise tell
// that adding to a count changes none of the members it reads.
void FaxPageScaler::AddBlackRuns(const uint32_t* runs, int count)
{
    const uint32_t width = uint32_t(m_page.width());
    const int* const columnOf = m_columnOf.data();
    const int* const columnStart = m_columnStart.data();
    const int* const full = m_full.data();
    int* const counts = m_count.data();
    const int spanBits = m_nSpanBits;
    int firstInked = -1;
    int lastInked = -1;
    uint32_t x = 0;
    // Pairs of a white run and the black run after it.
    for (int i = 0; i + 1 < count && x < width; i += 2)
    {
        // Runs are clipped to the row width, so an overlong run ends the row instead of reaching
        // past the column tables.
        x += std::min(runs[i], width - x);
        const uint32_t end = x + std::min(runs[i + 1], width - x);
        if (end == x)
            continue;
        const int from = int(x);
        const int to = int(end);
        const int first = columnOf[from];
        const int last = columnOf[to - 1];
        if (firstInked < 0)
            firstInked = first;
        lastInked = last;
        // Most runs of a text page lie within a column or two, and whether
        // one does cannot be foreseen: the end column is counted without a
        // branch, adding nothing when it is the first.
        counts[first] += (std::min(to, columnStart[first + 1]) - from) << spanBits;
        for (int column = first + 1; column < last; ++column)
            counts[column] += full[column];
        // The mask is 0 when the run lies in one column, whose dots the line above already
        // counted, and all ones otherwise.
        counts[last] += ((to - std::max(from, columnStart[last])) << spanBits) & -int(last != first);
        x = end;
    }
    if (firstInked < 0)
        return;
    m_nFirstInked = std::min(m_nFirstInked, firstInked);
    m_nLastInked = std::max(m_nLastInked, lastInked);
}

void FaxPageScaler::WriteRow(int row)
{
    auto* out = reinterpret_cast<QRgb*>(m_pShown->scanLine(row));
    const int columns = m_pShown->width();
    // With no ink, first is the column count and last is -1: the first fill paints the whole row
    // white and the last fill is empty.
    const int first = std::min(m_nFirstInked, columns);
    const int last = m_nLastInked;
    std::fill(out, out + first, kPaper);
    if (last >= first)
    {
        const QRgb* const pixels = Pixels();
        const int* const counts = m_count.data();
        for (int column = first; column <= last; ++column)
            out[column] = pixels[counts[column]];
        // Only the inked range is reset; columns outside it were never added to and still hold
        // their empty counts. Inked-range columns with no black of their own read white, as their
        // black part is 0.
        std::copy(m_empty.begin() + first, m_empty.begin() + last + 1, m_count.begin() + first);
    }
    std::fill(out + std::max(first, last + 1), out + columns, kPaper);
    m_nFirstInked = columns;
    m_nLastInked = -1;
    m_nRowsTaken = 0;
}

const QRgb* FaxPageScaler::Pixels()
{
    const int rows = m_nRowsTaken;
    // One table per block height, kept for the scaler's life, so every later block of that height
    // reuses it. The height is at least 1, since WriteRow follows a taken row, and at most
    // kMostInBlock when AveragesBits holds.
    std::vector<QRgb>& pixels = m_pixelsByRows[size_t(rows)];
    if (pixels.empty())
    {
        // Sized past the top index, whose black part is at most the widest span times rows.
        // Entries for no real span stay paper.
        pixels.assign(size_t(m_nMostSpan * rows + 1) << m_nSpanBits, kPaper);
        for (int span = 1; span <= m_nMostSpan; ++span)
        {
            const int area = span * rows;
            for (int black = 0; black <= area; ++black)
            {
                // Grey is paper's share of the block, rounded: span 3 over 4 rows is 12 dots, and
                // 6 black dots give 255 - 128 = 127.
                const int grey = 255 - (black * 255 + area / 2) / area;
                pixels[(size_t(black) << m_nSpanBits) | size_t(span)] = qRgb(grey, grey, grey);
            }
        }
    }
    return pixels.data();
}
