// Opening a long fax in the image editor: every page decoded in one pass over
// the file, against selecting each frame and loading the file again (the way
// the editor's image kit was first driven; both now go through the same
// reader, so they cost about the same), on the same file in the same run.
// Also the time to compose and scale one page for the screen. Medians of 5
// repetitions with the fastest and slowest; the file is in the page cache.
#include "CDrawStamp.h"
#include "CImageBase.h"
#include "CxImageLite.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace
{
constexpr int kPages = 100;

// A fax page with lines of "text": short black runs, as a typed letter gives.
QImage LetterPage(int seed)
{
    QImage page(1728, 2200, QImage::Format_Mono);
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    for (int line = 0; line < 60; ++line)
    {
        const int top = 120 + line * 34;
        for (int x = 150; x < 1580; x += 18)
        {
            if (((x * 31 + line * 17 + seed) % 7) == 0)
                continue;
            const int height = 14 + ((x + seed) % 9);
            for (int y = top; y < top + height; ++y)
            {
                uchar* row = page.scanLine(y);
                for (int dx = 0; dx < 10; ++dx)
                    row[(x + dx) / 8] |= uchar(0x80 >> ((x + dx) % 8));
            }
        }
    }
    return page;
}

const QString& LongFax()
{
    static QTemporaryDir dir;
    static const QString path = []
    {
        const QString file = dir.filePath(QStringLiteral("long.tif"));
        QVector<CxImageLite> pages;
        for (int i = 0; i < kPages; ++i)
        {
            CxImageLite page(LetterPage(i), CXIMAGE_FORMAT_TIF);
            page.SetCodecOption(3);
            page.SetXDPI(204);
            page.SetYDPI(196);
            pages.append(page);
        }
        CxImageLite::EncodeMultiPage(file, pages, CXIMAGE_FORMAT_TIF);
        return file;
    }();
    return path;
}

void OpenFaxOnePass(benchmark::State& state)
{
    const QString& fax = LongFax();
    for (auto _ : state)
    {
        int frames = 0, type = 0;
        const QVector<CxImageLite> pages = CxImageLite::LoadFrames(fax, &frames, &type);
        if (pages.size() != kPages)
            state.SkipWithError("not every page loaded");
        benchmark::DoNotOptimize(pages.data());
    }
}

void OpenFaxFrameByFrame(benchmark::State& state)
{
    const QString& fax = LongFax();
    for (auto _ : state)
    {
        CxImageLite first;
        first.Load(fax, 0);
        QVector<CxImageLite> pages{first};
        for (int i = 1; i < first.GetNumFrames(); ++i)
        {
            CxImageLite page;
            if (page.Load(fax, i))
                pages.append(page);
        }
        benchmark::DoNotOptimize(pages.data());
    }
}

void RenderStampedPage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString stampPath = dir.filePath(QStringLiteral("Stamp0"));
    QImage picture(160, 160, QImage::Format_ARGB32);
    picture.fill(QColor(220, 0, 0, 200));
    picture.save(stampPath, "png");
    CImageBase page(LetterPage(1), 204, 196, QPoint(96, 96));
    auto stamp = std::make_unique<CDrawStamp>();
    stamp->LoadStampImage(stampPath, page.GetDisplayScale());
    stamp->MoveBy(600, 900);
    page.AddObject(std::move(stamp));
    const ZoomPair zoom = page.GetDisplayScale();
    const QSize shown(int(1728 * zoom.x), int(2200 * zoom.y));
    for (auto _ : state)
    {
        const QImage screen =
            page.Compose().scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(screen.constBits());
    }
}

BENCHMARK(OpenFaxOnePass)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(OpenFaxFrameByFrame)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(RenderStampedPage)->Unit(benchmark::kMillisecond)->Apply(Repeated);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter keeper; // the medians of the repetitions
    keeper.RunInRounds();
    const double onePass = keeper.Time("OpenFaxOnePass");
    const double byFrame = keeper.Time("OpenFaxFrameByFrame");
    if (onePass > 0 && byFrame > 0)
    {
        std::printf("opening %d pages in one pass is %.2fx as fast as frame by frame\n", kPages,
                    byFrame / onePass);
        std::printf("RATIO open_one_pass_vs_frame_by_frame %.3f\n", onePass / byFrame);
        std::printf("MS render_stamped_page %.3f\n", keeper.Time("RenderStampedPage"));
    }
    keeper.Row("a stamped page drawn, warm", "RenderStampedPage");
    keeper.Row("a 100-page fax opened in one pass, warm (the file in the page cache)",
               "OpenFaxOnePass", "frame by frame", "OpenFaxFrameByFrame");
    keeper.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
