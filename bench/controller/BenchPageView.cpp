// The main window's page view against plain libtiff, in the same run: one
// 1728 x 2292 G3 page of text shown (decoded, scaled to the view, painted)
// beside a plain libtiff decode of the same page (open, decode, close); and
// turning to the next page of a 100-page fax beside a plain decode of a page
// of a file libtiff holds open.
//
// Every benchmark runs once a round beside its anchor, five rounds (see
// RatioReporter); the ratios use the medians.
#include "CdlgImgwidget.h"
#include "FaxImageFile.h"
#include "FaxPageScaler.h"
#include "FaxTiffWriter.h"
#include "GbkCodec.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace
{
constexpr int kWidth = 1728;
constexpr int kHeight = 2292;
constexpr int kLongFaxPages = 100;

// A page of text as a fax carries it: lines of Chinese and digits.
QImage TextPage(int number)
{
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(34);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 48; ++line)
        painter.drawText(120, 180 + line * 44,
                         QStringLiteral("第%1页 报价单 传真：0755-26789012 收件人王经理 No.%2 "
                                        "数量 1200 单价 35.50 合计 42600.00")
                             .arg(number)
                             .arg(line));
    painter.end();
    QImage fax = page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    fax.setDotsPerMeterX(qRound(204 / 0.0254));
    fax.setDotsPerMeterY(qRound(196 / 0.0254));
    return fax;
}

bool WriteFax(const QString& path, int pages)
{
    FaxTiffWriter writer(GbkCodec::PathToGbk(path));
    for (int i = 0; i < pages; ++i)
        if (!writer.AddImagePage(TextPage(i + 1)))
            return false;
    return writer.Commit();
}

struct Files
{
    QTemporaryDir dir;
    QString onePage = dir.filePath(QStringLiteral("one.tif"));
    QString longFax = dir.filePath(QStringLiteral("long.tif"));
    bool made = WriteFax(onePage, 1) && WriteFax(longFax, kLongFaxPages);
};

Files* g_pFiles = nullptr;

// The view as a window shows it: painted into the window's backing store.
struct View
{
    CdlgImgwidget view;
    View()
    {
        view.SetScreenDpi(QPoint(96, 96));
        view.resize(900, 1200);
        view.show();
        // Painted only once the window system shows it.
        QElapsedTimer waited;
        waited.start();
        while (!view.windowHandle()->isExposed() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    void Paint() { view.repaint(); }
};

// Every row of the current directory's page, a strip at a time: libtiff's
// quickest way through a page, read without mapping the file (mapping costs
// more than it saves on a file this small).
bool DecodeRows(TIFF* tif, std::vector<uint8_t>& rows)
{
    rows.resize(size_t(TIFFStripSize(tif)));
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t strip = 0; strip < strips; ++strip)
        if (TIFFReadEncodedStrip(tif, strip, rows.data(), tmsize_t(rows.size())) < 0)
            return false;
    return true;
}

void BM_ShowPage(benchmark::State& state)
{
    View shown;
    for (auto _ : state)
    {
        shown.view.ShowImage(g_pFiles->onePage);
        shown.Paint();
    }
    if (!shown.view.IsLoaded())
        state.SkipWithError("the page did not load");
}

void BM_PlainDecodePage(benchmark::State& state)
{
    const std::string path = g_pFiles->onePage.toStdString();
    std::vector<uint8_t> row;
    for (auto _ : state)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "rm");
        if (tif == nullptr || !DecodeRows(tif, row))
            state.SkipWithError("libtiff did not decode the page");
        TIFFClose(tif);
        benchmark::DoNotOptimize(row.data());
    }
}

void BM_TurnPage(benchmark::State& state)
{
    View shown;
    shown.view.ShowImage(g_pFiles->longFax);
    for (auto _ : state)
    {
        if (!shown.view.NextPage())
        {
            state.PauseTiming();
            shown.view.ShowImage(g_pFiles->longFax);
            state.ResumeTiming();
            continue;
        }
        shown.Paint();
    }
    if (shown.view.GetPageCount() != kLongFaxPages)
        state.SkipWithError("the long fax did not load");
}

// The next page of a file libtiff keeps open: its directory, then its rows.
void BM_PlainDecodeNextPage(benchmark::State& state)
{
    TIFF* tif = TIFFOpen(g_pFiles->longFax.toStdString().c_str(), "rm");
    std::vector<uint8_t> row;
    for (auto _ : state)
    {
        if (!TIFFReadDirectory(tif))
        {
            state.PauseTiming();
            TIFFSetDirectory(tif, 0);
            state.ResumeTiming();
            continue;
        }
        DecodeRows(tif, row);
        benchmark::DoNotOptimize(row.data());
    }
    TIFFClose(tif);
}

// Where the time of showing a page goes: the decode through the fax-image
// layer, the scaling into the shown picture, the painting.
void BM_StepDecode(benchmark::State& state)
{
    FaxImageFile file;
    file.Open(g_pFiles->onePage);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.ReadPage(0).image.constBits());
}

void BM_StepDecodeLong(benchmark::State& state)
{
    FaxImageFile file;
    file.Open(g_pFiles->longFax);
    int page = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(file.ReadPage(page++ % kLongFaxPages).image.constBits());
}

void BM_StepScale(benchmark::State& state)
{
    FaxImageFile file;
    file.Open(g_pFiles->onePage);
    const QImage page = file.ReadPage(0).image;
    QImage shown;
    for (auto _ : state)
        FaxPageScaler::Scale(page, QSize(813, 1122), &shown);
}

// Decoded row by row into the scaler, as the view shows a fax page.
void BM_StepDecodeScale(benchmark::State& state)
{
    FaxImageFile file;
    file.Open(g_pFiles->onePage);
    QImage shown;
    for (auto _ : state)
    {
        FaxPageScaler scaler(QSize(kWidth, kHeight), QSize(813, 1122), &shown);
        file.ReadPageRows(0, scaler);
    }
}

void BM_StepTurnNoPaint(benchmark::State& state)
{
    CdlgImgwidget view;
    view.SetScreenDpi(QPoint(96, 96));
    view.ShowImage(g_pFiles->longFax);
    for (auto _ : state)
        if (!view.NextPage())
            view.ShowImage(g_pFiles->longFax);
}

void BM_StepPaint(benchmark::State& state)
{
    View shown;
    shown.view.ShowImage(g_pFiles->onePage);
    for (auto _ : state)
        shown.Paint();
}

BENCHMARK(BM_ShowPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecodeNextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepDecodeLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepDecodeScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepTurnNoPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepPaint)->Unit(benchmark::kMillisecond);

void PrintRatio(RatioReporter& reporter, const char* what, const char* mine, const char* plain,
                double target)
{
    const double a = reporter.Time(mine);
    const double b = reporter.Time(plain);
    if (a <= 0 || b <= 0)
        return;
    std::printf("%-34s %6.2f ms, %5.2f x plain libtiff (target below %.1f x)\n", what, a, a / b,
                target);
    reporter.AddFigure("RATIO", mine, a / b);
    reporter.AddFigure("MS", mine, a);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Files files;
    if (!files.made)
    {
        std::fprintf(stderr, "could not write the fax files\n");
        return 1;
    }
    g_pFiles = &files;
    RatioReporter reporter;
    reporter.RunInRounds();
    std::printf("\n");
    PrintRatio(reporter, "a 1728 x 2292 G3 page shown:", "BM_ShowPage", "BM_PlainDecodePage", 1.5);
    PrintRatio(reporter, "the next page of 100:", "BM_TurnPage", "BM_PlainDecodeNextPage", 1.5);
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
