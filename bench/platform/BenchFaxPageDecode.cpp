// One A4 fine-resolution G3 fax page (1728 x 2292) decoded through the
// fax-image layer (FaxImageFile::ReadPage on a file held open), beside plain
// libtiff decoding the same page of the same file in the same run: row by
// row (TIFFReadScanline) and as one strip (TIFFReadEncodedStrip). The page
// view turns pages through the layer, so its decoding must stay close to
// libtiff's own. Also the layer's page scaled for a 96-dpi screen, the rest
// of what showing a page costs.
#include "FaxImageFile.h"
#include "FaxTiffWriter.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kWidth = 1728;
constexpr int kRows = 2292;

// A typed letter: lines of short black runs.
QImage LetterPage()
{
    QImage page(kWidth, kRows, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int line = 0; line < 64; ++line)
    {
        const int top = 120 + line * 34;
        for (int x = 150; x < 1580; x += 18)
        {
            if (((x * 31 + line * 17) % 7) == 0)
                continue;
            for (int y = top; y < top + 14 + (x % 9); ++y)
            {
                uchar* row = page.scanLine(y);
                for (int dx = 0; dx < 10; ++dx)
                    row[(x + dx) / 8] |= uchar(0x80 >> ((x + dx) % 8));
            }
        }
    }
    page.setDotsPerMeterX(8031); // 204 dpi
    page.setDotsPerMeterY(7717); // 196 dpi
    return page;
}

const QString& FaxFile()
{
    static QTemporaryDir dir;
    static const QString path = []
    {
        const QString file = dir.filePath(QStringLiteral("page.tif"));
        FaxTiffWriter writer(QFile::encodeName(file).toStdString());
        if (!writer.AddImagePage(LetterPage()) || !writer.Commit())
            std::fprintf(stderr, "cannot write the fax page\n");
        return file;
    }();
    return path;
}

void LayerReadPage(benchmark::State& state)
{
    FaxImageFile file;
    if (!file.Open(FaxFile()))
        state.SkipWithError("cannot open");
    for (auto _ : state)
    {
        const FaxImagePage page = file.ReadPage(0);
        if (!page.IsValid())
            state.SkipWithError("page does not decode");
        benchmark::DoNotOptimize(page.image.constBits());
    }
}

void LibtiffScanlines(benchmark::State& state)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(FaxFile()).constData(), "rm");
    std::vector<unsigned char> rows(size_t(TIFFScanlineSize(tif)) * kRows);
    for (auto _ : state)
    {
        for (uint32_t row = 0; row < kRows; ++row)
            if (TIFFReadScanline(tif, rows.data() + row * (kWidth / 8), row, 0) < 0)
                state.SkipWithError("scanline does not decode");
        benchmark::DoNotOptimize(rows.data());
    }
    TIFFClose(tif);
}

void LibtiffEncodedStrip(benchmark::State& state)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(FaxFile()).constData(), "rm");
    std::vector<unsigned char> strip(size_t(TIFFStripSize(tif)));
    for (auto _ : state)
    {
        if (TIFFReadEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())) < 0)
            state.SkipWithError("strip does not decode");
        benchmark::DoNotOptimize(strip.data());
    }
    TIFFClose(tif);
}

void LayerReadPageScaledFor96Dpi(benchmark::State& state)
{
    FaxImageFile file;
    if (!file.Open(FaxFile()))
        state.SkipWithError("cannot open");
    const QSize shown(kWidth * 96 / 204, kRows * 96 / 196);
    for (auto _ : state)
    {
        const QImage screen =
            file.ReadPage(0).image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(screen.constBits());
    }
}

BENCHMARK(LayerReadPage)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(LibtiffScanlines)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(LibtiffEncodedStrip)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(LayerReadPageScaledFor96Dpi)->Unit(benchmark::kMillisecond)->Apply(Repeated);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    const double layer = reporter.Time("LayerReadPage");
    for (const char* baseline : {"LibtiffScanlines", "LibtiffEncodedStrip"})
        if (layer > 0 && reporter.Time(baseline) > 0)
        {
            std::printf("LayerReadPage takes %.2fx the time of %s\n",
                        layer / reporter.Time(baseline), baseline);
            reporter.AddFigure("RATIO", std::string("read_page_vs_") + baseline,
                               layer / reporter.Time(baseline));
        }
    reporter.Row("a fax page decoded, warm (file held open)", "LayerReadPage",
                 "libtiff's own scanline read", "LibtiffScanlines");
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
