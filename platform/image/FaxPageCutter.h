#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>

// How content longer than a fax page goes onto fax pages, for pictures and
// for TIFF pages alike, at full width: never shrunk to a strip. Up to a
// third longer than A4 (a letter or legal page, a phone screenshot) it is
// shrunk onto one page, still legible; longer, it is cut into A4-long pages
// that overlap by a quarter inch, so that a line of text cut at the end of
// one page stands whole at the top of the next, unless a blank row within
// the overlap lets the cut fall between two lines. How many pages that
// makes depends on the length alone: it is known before anything is decoded.
//
// The content comes a row at a time, top to bottom, and only one page's
// rows are held: a roll of metres costs a page.
class FaxPageCutter
{
public:
    // Rows of one page shared by the next; a quarter inch at 196 lines an
    // inch, taller than a line of text.
    static constexpr int kOverlapRows = 49;
    // The shortest page: 2 inches (about 5 cm) at 196 lines an inch. A small
    // piece keeps its size, on a page a fax machine prints and a reader can
    // hold, not a strip of a few millimetres.
    static constexpr int kMinPageRows = 392;

    // Whether content of that many fax rows at its width goes on one page,
    // shrunk onto it when it is longer than A4.
    static bool OnOnePage(double faxRows);
    // Whether a page already in the fax format, rows long, goes out as it
    // is: up to the length content goes on one page at (a letter or legal
    // page, which a fax machine prints whole). A longer one is cut into A4
    // pages as any other content is, so that the page limit counts it as
    // the pages it prints on.
    static bool KeepsFaxPage(uint32_t rows) { return rows > 0 && OnOnePage(double(rows)); }
    // The fax pages content of that many fax rows takes.
    static int PageCount(double faxRows);

    // Each page made, bilevel (QImage::Format_Mono, 1728 dots wide at 204 x
    // 196 dpi); false stops the cutting.
    using PageSink = std::function<bool(const QImage& page)>;

    // Content of source pixels whose rows are laid width dots wide (centred
    // on the page), each row faxRowsPerRow fax rows tall; it must be longer
    // than one page takes (OnOnePage false).
    FaxPageCutter(const QSize& source, int width, double faxRowsPerRow, PageSink sink);

    // The next row of the content, source width pixels of RGB32 laid on
    // white paper. False once a page could not be handed on.
    bool AddRow(const QRgb* row);
    // Whether every row came and every page was handed on.
    bool IsComplete() const { return m_nNextRow == m_source.height() && !m_bFailed; }

    // A piece of content (RGB32 on white) scaled to width dots and rows fax
    // rows, centred across a fax page at least kMinPageRows long, made
    // bilevel.
    static QImage LayPiece(const QImage& piece, int width, int rows);

private:
    // Source rows at which page `page` may start at the earliest, and where
    // it must end at the latest.
    int WindowTop(int page) const;
    int WindowEnd(int page) const;
    // The current page made of the rows held from m_nStart to end, and the
    // rows from next on kept for the next page.
    bool MakePage(int end, int next);
    // Just after the lowest blank row held in the overlap with the next
    // page; -1 when there is none.
    int QuietCut() const;
    bool IsQuietRow(int row) const;

    const QSize m_source;
    const int m_nWidth;
    const double m_dRowsPerRow;
    const PageSink m_sink;
    const int m_nPages;
    QImage m_held; // source rows from m_nHeldTop on
    int m_nHeldTop = 0;
    int m_nHeldRows = 0;
    int m_nPage = 0;  // the page being gathered
    int m_nStart = 0; // its first source row
    int m_nNextRow = 0;
    bool m_bFailed = false;
};
