#pragma once

#include <QtGlobal>
#include <cstddef>

// How many page ranges a PDF is printed in side by side, each by a
// Ghostscript of its own, from what is known before anything prints: its
// size, its pages, the Ghostscripts the machine gives it and the kept ones
// that wait for work. A range a waiting Ghostscript takes pays no start; a
// range beyond those starts a Ghostscript cold, which pays only when its
// pages clearly outweigh that start and the CPU that runs side by side cost
// besides. A document one Ghostscript can do gets no second one.
class PdfRangePlan
{
public:
    // Whether a PDF of bytes is worth a page count (a Ghostscript's work)
    // to learn whether it is split: a small one never is.
    static bool WorthCounting(qint64 bytes, int jobs);

    // The ranges for a PDF of pages in bytes; jobs: Ghostscripts it may use
    // at once; waiting: kept Ghostscripts that wait for work now.
    static int Ranges(int pages, qint64 bytes, int jobs, size_t waiting);
};
