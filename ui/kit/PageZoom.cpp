/*
 * Works out the scale at which a page is drawn, from a zoom mode and, in percent mode, a stored
 * percentage, and maps between that zoom and the entries of a zoom box. Scale takes the wanted
 * scale and caps it by pixel count. PercentShown, ChoiceIndex, ZoomIn and ZoomOut all start from
 * that capped scale, so a zoom the cap holds back is read as what is actually shown.
 */
#include "PageZoom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kFitWidthChoice = 0;
constexpr int kWholePageChoice = 1;
// Zoom box entries 0 and 1 are the fitting modes, then one entry per step from index 2, so index 5
// is 100%.
constexpr int kFirstPercentChoice = 2;
} // namespace

QList<int> PageZoom::Steps()
{
    return {25, 50, 75, 100, 125, 150, 200, 300, 400};
}

QStringList PageZoom::Choices()
{
    QStringList choices{QStringLiteral("适合宽度"), QStringLiteral("整页")};
    for (int percent : Steps())
        choices << QStringLiteral("%1%").arg(percent);
    return choices;
}

bool PageZoom::Choose(int index)
{
    if (index == kFitWidthChoice)
        Set(Mode::FitWidth);
    else if (index == kWholePageChoice)
        Set(Mode::WholePage);
    else if (index >= kFirstPercentChoice && index - kFirstPercentChoice < Steps().size())
        Set(Mode::Percent, Steps().at(index - kFirstPercentChoice));
    else
        return false;
    return true;
}

int PageZoom::ChoiceIndex(const QSizeF& paper, const QSize& room) const
{
    if (m_mode == Mode::FitWidth)
        return kFitWidthChoice;
    if (m_mode == Mode::WholePage)
        return kWholePageChoice;
    // A fitted or capped scale that falls between steps, 87% say, matches no entry.
    const int step = Steps().indexOf(PercentShown(paper, room));
    return step < 0 ? -1 : kFirstPercentChoice + step;
}

void PageZoom::Set(Mode mode, int percent)
{
    m_mode = mode;
    // The percent is clamped to 25..400 in every mode, the fitting modes included.
    m_nPercent = std::clamp(percent, Steps().first(), Steps().last());
}

double PageZoom::Scale(const QSizeF& paper, const QSize& room) const
{
    return WithinShownPixels(WantedScale(paper, room), paper);
}

double PageZoom::WantedScale(const QSizeF& paper, const QSize& room) const
{
    if (m_mode == Mode::Percent)
        return m_nPercent / 100.0;
    if (room.isEmpty() || paper.isEmpty())
        return 1.0;
    // With a room of 800x600 and paper of 400x600, across is 2 and down is 1, so fit width gives
    // 2.0 and whole page gives 1.0.
    const double across = room.width() / paper.width();
    const double down = room.height() / paper.height();
    return m_mode == Mode::FitWidth ? across : std::min(across, down);
}

double PageZoom::WithinShownPixels(double scale, const QSizeF& paper)
{
    const double paperPixels = paper.width() * paper.height();
    // Paper of 4000x4000 is 16,000,000 pixels: scale 1 passes, but scale 2 would need 64,000,000
    // and gives sqrt(16,777,216 / 16,000,000), about 1.024. An empty paper passes the scale
    // through unchanged.
    if (paperPixels <= 0 || paperPixels * scale * scale <= kMostShownPixels)
        return scale;
    return std::sqrt(kMostShownPixels / paperPixels);
}

int PageZoom::PercentShown(const QSizeF& paper, const QSize& room) const
{
    return int(std::lround(100.0 * Scale(paper, room)));
}

bool PageZoom::ZoomIn(const QSizeF& paper, const QSize& room)
{
    const int now = PercentShown(paper, room);
    // Strictly above what is shown, so a fitted view at 87% goes to 100%.
    for (int step : Steps())
        if (step > now)
        {
            Set(Mode::Percent, step);
            return true;
        }
    return false;
}

bool PageZoom::ZoomOut(const QSizeF& paper, const QSize& room)
{
    const int now = PercentShown(paper, room);
    const QList<int> steps = Steps();
    for (auto it = steps.crbegin(); it != steps.crend(); ++it)
        if (*it < now)
        {
            Set(Mode::Percent, *it);
            return true;
        }
    return false;
}

int PageZoom::TypedPage(const QString& text, int pageCount)
{
    bool isNumber = false;
    // Only the text before the first '/' counts: "57/100" gives 56 and "150" with 100 pages gives
    // 99, while "", "abc" and "0" give -1.
    const int typed = text.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&isNumber);
    if (!isNumber || typed <= 0 || pageCount <= 0)
        return -1;
    return std::min(typed, pageCount) - 1;
}
