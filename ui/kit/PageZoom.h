#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// How a page view sizes a page, shared by the client's page pane and the
// editor: to the width of the room (the start), whole in the room, or at a
// percentage of its paper size, stepped through the usual percentages; and
// the page a typed page number names.
class PageZoom
{
public:
    enum class Mode
    {
        FitWidth,
        WholePage,
        Percent,
    };

    PageZoom() = default;
    PageZoom(Mode mode, int percent) { Set(mode, percent); }

    // The usual percentages, 25 to 400, which zooming in and out steps through.
    static QList<int> Steps();
    // A zoom box's entries: "适合宽度", "整页", then the percentages ("25%").
    static QStringList Choices();
    // The zoom of a zoom box's entry; false for no entry.
    bool Choose(int index);
    // The entry naming this zoom as shown (a percentage not among the steps
    // has none: -1).
    int ChoiceIndex(const QSizeF& paper, const QSize& room) const;

    void Set(Mode mode, int percent = 100);
    Mode GetMode() const { return m_mode; }

    // The scale of the paper size that shows the page (already turned as
    // it is shown) in the room; a fitting zoom without a room shows it at
    // its paper size. Never more than kMostShownPixels are shown.
    double Scale(const QSizeF& paper, const QSize& room) const;
    // The picture of a page shown is held at four bytes a pixel: whatever
    // its size on paper (a scan of a metre) and however far it is zoomed,
    // it stays within 64 MB.
    static constexpr double kMostShownPixels = 16.0 * 1024 * 1024;
    // scale, or less where the page at paper size shown at scale would be
    // more than kMostShownPixels.
    static double WithinShownPixels(double scale, const QSizeF& paper);
    // The page shown as a percentage of its paper size.
    int PercentShown(const QSizeF& paper, const QSize& room) const;
    // The next larger or smaller usual percentage than shown; false at the
    // end (nothing changes).
    bool ZoomIn(const QSizeF& paper, const QSize& room);
    bool ZoomOut(const QSizeF& paper, const QSize& room);

    // The 0-based page of a typed page number, "57" or "57/100" as a page
    // field shows it with the first number changed; a number beyond the
    // pages names the last; -1 for a text that names no page.
    static int TypedPage(const QString& text, int pageCount);

private:
    double WantedScale(const QSizeF& paper, const QSize& room) const;

    Mode m_mode = Mode::FitWidth;
    int m_nPercent = 100;
};
