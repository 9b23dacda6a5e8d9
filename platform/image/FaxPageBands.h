#pragma once

#include "FaxPageRows.h"

#include <QImage>
#include <QSize>
#include <functional>

// Takes a bilevel page row by row as its runs (FaxPageRows) and hands it on
// a band of rows at a time, as bits (QImage::Format_Mono, index 0 white,
// index 1 black): a page of any size costs one band. Each band may go
// through a filter (stamps burnt into it) before its rows are handed on.
class FaxPageBands final : public FaxPageRows
{
public:
    // What a band goes through: the band and the page row of its first row;
    // it returns the band to hand on, of the same size and format.
    using Filter = std::function<QImage(const QImage& band, int top)>;
    // Where each row goes, with its page row; false stops the page.
    using RowSink = std::function<bool(const uchar* row, int y)>;

    static constexpr int kBandRows = 256;

    // A page of that size; filter may be empty.
    FaxPageBands(const QSize& page, Filter filter, RowSink sink);

    bool Start(const QSize& page) override;
    void Row(int y, const uint32_t* runs, int count) override;
    // Whether every row of the page was handed on.
    bool IsComplete() const { return m_nRowsHanded == m_page.height() && !m_bFailed; }

private:
    // The rows gathered so far handed on.
    void Flush();

    const QSize m_page;
    const Filter m_filter;
    const RowSink m_sink;
    QImage m_band;
    int m_nTop = 0;      // page row of the band's first row
    int m_nGathered = 0; // rows in the band
    int m_nRowsHanded = 0;
    bool m_bFailed = false;
};
