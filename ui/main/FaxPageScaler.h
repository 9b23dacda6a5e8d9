#pragma once

#include "FaxPageRows.h"

#include <QImage>
#include <QSize>
#include <array>
#include <vector>

// Scales a page to the size it is shown at. A one-bit page is averaged into
// grey, each shown pixel the share of paper among the page dots of the block
// it covers, from the page's runs of black dots: the page is never expanded
// to a byte or more per dot, and paper, most of a fax, costs almost nothing.
// Such a page can be taken row by row as it is decoded (as FaxPageRows), so
// that it is never held at all. Other pages, and pages shown larger, go
// through Qt's smooth scaling.
class FaxPageScaler final : public FaxPageRows
{
public:
    // Whether a one-bit page of that size is averaged to that size: shown no
    // larger, and its blocks no larger than kMostInBlock dots.
    static bool AveragesBits(const QSize& page, const QSize& size);
    static constexpr int kMostInBlock = 255;

    // The page at that size into *shown (RGB32, which painting copies as it
    // is), written over in place when it has the size already. False, and a
    // null image, for a null page or an empty size.
    static bool Scale(const QImage& page, const QSize& size, QImage* shown);

    // Takes a one-bit page of that size (AveragesBits must hold) row by row
    // into *shown at size, as Scale would make it. *shown is written as the
    // rows come in, and must outlive this object.
    FaxPageScaler(const QSize& page, const QSize& size, QImage* shown);
    bool Start(const QSize& page) override;
    void Row(int y, const uint32_t* runs, int count) override;

private:
    static void MakePicture(const QSize& size, QImage* shown);
    // The black runs of a row into the counts.
    void AddBlackRuns(const uint32_t* runs, int count);
    // The shown row of the rows taken, from the black dots counted.
    void WriteRow(int row);
    // The first page row of the shown row after row.
    int FirstRowAfter(int row) const;
    // The shown pixels of a block of the rows taken, by its count as held
    // in m_count.
    const QRgb* Pixels();

    const QSize m_page;
    QImage* const m_pShown;
    std::vector<int> m_columnOf;    // page dot -> shown column
    std::vector<int> m_columnStart; // shown column -> its first dot; one more: the width
    // Each shown column's count: the black dots of the block taken so far,
    // shifted up by m_nSpanBits, above the column's span (dots across), so
    // that one look-up gives the pixel. m_empty holds the counts of no dots.
    int m_nSpanBits = 0;
    int m_nMostSpan = 0;
    std::vector<int> m_count;
    std::vector<int> m_empty;
    std::vector<int> m_full; // the count of a column all black in one row
    // The shown columns with black dots in the block.
    int m_nFirstInked = 0;
    int m_nLastInked = -1;
    int m_nRowsTaken = 0;
    int m_nNextRow = 0;
    int m_nShownRow = 0;
    int m_nNextShownRowStart = 0;
    std::array<std::vector<QRgb>, kMostInBlock + 1> m_pixelsByRows;
};
