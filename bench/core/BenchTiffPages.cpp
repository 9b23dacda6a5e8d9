// The page count of a fax TIFF as the client takes it (FreeImage's multipage
// interface, CExFun::CountTiffPages) against walking the file's directories
// with libtiff alone, on the same 30-page fax in the same run.
#include "CExFun.h"
#include "GbkCodec.h"
#include "RatioReporter.h"
#include "TiffFixture.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace
{
// The same count is both written into the file and expected back from each counting method.
constexpr int kPages = 30;

// Function-local statics create the directory, the path and the file once, on the first call. The
// directory lives until exit, so every benchmark reads the same file. A failed write is ignored
// here and shows up as "wrong page count".
const QString& FaxFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + QStringLiteral("/fax.tif");
    static const bool written =
        TiffFixture::Write(path, QVector<TiffFixture::Page>(kPages, TiffFixture::Fax()));
    (void)written;
    return path;
}

void CountWithFreeImage(benchmark::State& state)
{
    // Each side gets the path in its own encoding, converted once outside the timed loop.
    const std::string path = GbkCodec::PathToGbk(FaxFile());
    for (auto _ : state)
        if (CExFun::CountTiffPages(path) != kPages)
            state.SkipWithError("wrong page count");
}

void CountWithLibtiff(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(FaxFile());
    for (auto _ : state)
    {
        TIFF* tiff = TIFFOpen(path.constData(), "r");
        // A failed open counts as zero pages, so it reports an error instead of dereferencing a
        // null handle.
        const int pages = tiff ? TIFFNumberOfDirectories(tiff) : 0;
        if (tiff)
            TIFFClose(tiff);
        if (pages != kPages)
            state.SkipWithError("wrong page count");
    }
}

BENCHMARK(CountWithFreeImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountWithLibtiff)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    // operator[] yields 0 for a name that never ran, and the check below rejects that value.
    const double ours = reporter.times["CountWithFreeImage"];
    const double baseline = reporter.times["CountWithLibtiff"];
    if (ours > 0 && baseline > 0)
    {
        // The figure is a time ratio: 300 µs against 100 µs prints 3.00x.
        std::printf("CountWithFreeImage takes %.2fx the time of CountWithLibtiff\n",
                    ours / baseline);
        std::printf("RATIO count_pages_vs_libtiff %f\n", ours / baseline);
    }
    benchmark::Shutdown();
    return 0;
}
