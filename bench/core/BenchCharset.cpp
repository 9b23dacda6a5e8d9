// GBK <-> UTF-8 conversion of the stores against converting through Qt's
// codec (GBK to QString to UTF-8 and back), on the same text in the same run.
#include "Charset.h"
#include "GbkCodec.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <map>

namespace
{
// A contact row's worth of mixed text: names, a company, numbers, a note.
std::string SampleGbk()
{
    // The text mixes Chinese characters with ASCII digits and punctuation, plus a middle dot, so
    // the conversions meet both single-byte and double-byte GBK sequences.
    const QString text = QStringLiteral("张三,深圳市某某科技有限公司,0755-12345678,"
                                        "传真号码已确认 · 周一至周五 9:00-18:00 (Fax)");
    std::string gbk;
    // Eight copies of the same row make the input eight times the GBK length of one row, so each
    // timed call works on a larger buffer.
    for (int i = 0; i < 8; ++i)
        gbk += GbkCodec::FromUnicode(text);
    return gbk;
}

void GbkToUtf8Tables(benchmark::State& state)
{
    // The input is built once, before the loop, so only the conversion itself is timed.
    const std::string gbk = SampleGbk();
    for (auto _ : state)
        benchmark::DoNotOptimize(AnsiToUtf8(gbk));
    // Throughput counts input bytes, so the UTF-8 pair below is measured on the UTF-8 length,
    // which differs from the GBK length of the same text.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gbk.size()));
}

void GbkToUtf8Codec(benchmark::State& state)
{
    const std::string gbk = SampleGbk();
    // The baseline does two conversions plus a copy into a std::string inside the timed loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(GbkCodec::ToUnicode(gbk).toUtf8().toStdString());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gbk.size()));
}

void Utf8ToGbkTables(benchmark::State& state)
{
    // The UTF-8 input comes from the table converter itself, so both UTF-8 benchmarks get
    // identical bytes.
    const std::string utf8 = AnsiToUtf8(SampleGbk());
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToAnsi(utf8));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}

void Utf8ToGbkCodec(benchmark::State& state)
{
    const std::string utf8 = AnsiToUtf8(SampleGbk());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            GbkCodec::FromUnicode(QString::fromUtf8(utf8.data(), int(utf8.size()))));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}

BENCHMARK(GbkToUtf8Tables);
BENCHMARK(GbkToUtf8Codec);
BENCHMARK(Utf8ToGbkTables);
BENCHMARK(Utf8ToGbkCodec);

// Nothing is printed or recorded if either name is missing or our time is not positive. The
// printed figure is baseline over ours, but the recorded figure is its inverse: with 2 against 6,
// it prints 3.00x and records 0.333.
void PrintRatio(RatioReporter& reporter, const char* ours, const char* baseline)
{
    const auto a = reporter.times.find(ours);
    const auto b = reporter.times.find(baseline);
    if (a == reporter.times.end() || b == reporter.times.end() || a->second <= 0)
        return;
    std::printf("%s is %.2fx as fast as %s\n", ours, b->second / a->second, baseline);
    reporter.AddFigure("RATIO", ours, a->second / b->second);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.RunInRounds();
    // The ratios read the reporter's times, so they come after the rounds have run.
    PrintRatio(reporter, "GbkToUtf8Tables", "GbkToUtf8Codec");
    PrintRatio(reporter, "Utf8ToGbkTables", "Utf8ToGbkCodec");
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
