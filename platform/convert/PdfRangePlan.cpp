#include "PdfRangePlan.h"

#include <algorithm>

namespace
{
constexpr qint64 kCountFromBytes = 256 * 1024;
// Pictures and scans; text and drawings take far less a page.
constexpr qint64 kHeavyPageBytes = 64 * 1024;
// A Ghostscript's start costs about as much CPU as 32 light pages, or one
// heavy page.
constexpr int kStartInLightPages = 32;
constexpr int kStartInHeavyPages = 1;
// Even without a start a range pays for reading the document: a light PDF
// is split only when it is long, heavy pages pay for a range of two.
constexpr int kLightPagesPerRange = 32;
constexpr int kHeavyPagesPerRange = 2;
// A range that starts a Ghostscript holds at least this many starts' worth
// of pages: Ghostscripts side by side also take more CPU a page each than
// one alone, and the split must still cost little more CPU than one
// Ghostscript for the whole document.
constexpr int kStartsPerColdRange = 8;
} // namespace

bool PdfRangePlan::WorthCounting(qint64 bytes, int jobs)
{
    return jobs > 1 && bytes >= kCountFromBytes;
}

int PdfRangePlan::Ranges(int pages, qint64 bytes, int jobs, size_t waiting)
{
    if (pages <= 1 || jobs <= 1)
        return 1;
    const bool heavy = bytes / pages >= kHeavyPageBytes;
    const int perRange = heavy ? kHeavyPagesPerRange : kLightPagesPerRange;
    const int perColdRange =
        kStartsPerColdRange * (heavy ? kStartInHeavyPages : kStartInLightPages);
    const int ranges = std::max(1, std::min(jobs, pages / perRange));
    const int served = int(std::min<size_t>(waiting, size_t(ranges)));
    if (ranges <= served)
        return ranges;
    // Beyond the waiting ones, every range starts a Ghostscript: fewer,
    // longer ranges, each worth its start.
    return std::max({1, served, std::min(ranges, pages / perColdRange)});
}
