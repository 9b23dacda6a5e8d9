// The business cover page drawn from its template (CoverTemplate::Render:
// fields filled and wrapped, a font chosen per character, the page made
// bilevel), beside plain Qt drawing the same texts in the same boxes with
// the same font onto an A4 fax page and making it bilevel, in the same run.
// A cover is drawn for every fax uploaded with one, so its cost must stay
// close to drawing the text itself.
#include "CoverTemplate.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QMap>
#include <QPainter>

#include <cstdio>

namespace
{
constexpr int kPageWidth = 1728; // an A4 fax page, 204 x 196 dpi
constexpr int kPageRows = 2292;

const CoverTemplate& Business()
{
    static const CoverTemplate cover = []
    {
        QString error;
        CoverTemplate loaded = CoverTemplate::Load(
            QStringLiteral(FAX_SOURCE_DIR "/Resources/Cover/business.xml"), &error);
        if (!loaded.IsValid())
            std::fprintf(stderr, "business.xml: %s\n", qPrintable(error));
        return loaded;
    }();
    return cover;
}

const QMap<QString, QString>& Fields()
{
    static const QMap<QString, QString> fields{
        {QStringLiteral("company"), QStringLiteral("华南贸易公司")},
        {QStringLiteral("to"), QStringLiteral("张经理 <075588123456>")},
        {QStringLiteral("sender"), QStringLiteral("王工 Wang")},
        {QStringLiteral("phone"), QStringLiteral("0755-26881234")},
        {QStringLiteral("account"), QStringLiteral("demo")},
        {QStringLiteral("subject"), QStringLiteral("2024年第三季度报价 Quotation")},
        {QStringLiteral("date"), QStringLiteral("2026-03-09 14:30")},
        {QStringLiteral("pages"), QStringLiteral("4")},
        {QStringLiteral("note"),
         QStringLiteral("请查收。Please find the price list attached.\n谢谢!")},
    };
    return fields;
}

void TemplateRender(benchmark::State& state)
{
    if (!Business().IsValid())
        state.SkipWithError("no template");
    for (auto _ : state)
    {
        const QImage page = Business().Render(Fields());
        benchmark::DoNotOptimize(page.constBits());
    }
}

// The baseline: each field's text drawn where the template puts it, wrapped
// by Qt, then the page made bilevel.
void PlainQtText(benchmark::State& state)
{
    const QFont font = CoverTemplate::BoxFont(12, false);
    for (auto _ : state)
    {
        QImage page(kPageWidth, kPageRows, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setFont(font);
        for (auto field = Fields().cbegin(); field != Fields().cend(); ++field)
            painter.drawText(Business().FieldBox(field.key()), Qt::TextWordWrap, field.value());
        painter.end();
        const QImage bilevel = page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        benchmark::DoNotOptimize(bilevel.constBits());
    }
}

BENCHMARK(TemplateRender)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQtText)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Business().Render(Fields()); // fonts are found and loaded once per run
    RatioReporter reporter;
    reporter.RunInRounds();
    const double cover = reporter.Time("TemplateRender");
    const double plain = reporter.Time("PlainQtText");
    if (cover > 0 && plain > 0)
    {
        std::printf("TemplateRender takes %.2fx the time of PlainQtText\n", cover / plain);
        reporter.AddFigure("RATIO", "cover_vs_plain_text", cover / plain);
        reporter.AddFigure("MS", "cover_page", cover);
    }
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
