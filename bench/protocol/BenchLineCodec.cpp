// Pack and unpack of the fax information an upload announces: one segment
// with 32 destination numbers, beside a plain memcpy of the same bytes.
// Prints messages per second for both and their ratio.

#include "LineCodec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace
{

// Builds the one fixed message both benchmarks use: a first segment with a subject, a caller, 32
// destination numbers, pages and size, so the codec and the copy see the same content.
LINE_MSG_Fax_Up_Info MakeFaxInfo()
{
    LINE_MSG_Fax_Up_Info msg;
    Vexo_Line_Set_Head(7, LINE_PRO_FAX, 1, 1, 1, 0, LINE_MSG_Fax_Up_Info::kMsgType, &msg.head);
    Vexo_Line_Set_Segment(LINE_SEGMENT_FIRST, &msg.segment_ind);
    Vexo_Line_Set_Fax_Ind(1, 1, 1, 0, 1, 0, &msg.fax_ind);
    const std::string subject = "Quarterly price list";
    Vexo_Line_Set_Fax_Subject(int32_t(subject.size()), subject.data(), &msg.fax_subject);
    Vexo_Line_Set_Fax_Marks(0, 0, &msg.fax_marks);
    Vexo_Line_Set_Caller(12, "075526880000", &msg.caller);
    for (int i = 0; i < 32; ++i)
    {
        // Each number is "0215" followed by seven digits: i = 31 gives 1000000 + 31 * 7919 =
        // 1245489, so every number has 11 characters.
        const std::string number = "0215" + std::to_string(1000000 + i * 7919);
        msg.called.emplace_back();
        Vexo_Line_Set_Called(int32_t(number.size()), number.data(), &msg.called.back());
    }
    Vexo_Line_Set_Fax_Pages(3, &msg.fax_pages);
    Vexo_Line_Set_Fax_Size(48213, &msg.fax_size);
    return msg;
}

void PackUnpack(benchmark::State& state)
{
    const LINE_MSG_Fax_Up_Info msg = MakeFaxInfo();
    LINE_MSG_Fax_Up_Info received;
    uint8_t buffer[LINE_PACK_CAPACITY];
    // Each iteration is one pack and one unpack of exactly the packed length; received is reused,
    // and ClobberMemory keeps the writes to buffer and received from being dropped.
    for (auto _ : state)
    {
        const int32_t length = Vexo_Line_Pack_Msg(buffer, LINE_PACK_CAPACITY, &msg);
        benchmark::DoNotOptimize(Vexo_Line_Unpack_Msg(buffer, length, &received));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // One more pack, after the timed loop, only to report the packed size.
    state.counters["bytes"] = Vexo_Line_Pack_Msg(buffer, LINE_PACK_CAPACITY, &msg);
}
BENCHMARK(PackUnpack)->Repetitions(5)->ReportAggregatesOnly(true);

// The floor: copying the packed bytes out and back.
void MemcpyBaseline(benchmark::State& state)
{
    const LINE_MSG_Fax_Up_Info msg = MakeFaxInfo();
    uint8_t packed[LINE_PACK_CAPACITY];
    uint8_t copy[LINE_PACK_CAPACITY];
    // Packed once, before the loop, so only the copying is timed.
    const int32_t length = Vexo_Line_Pack_Msg(packed, LINE_PACK_CAPACITY, &msg);
    for (auto _ : state)
    {
        // The copy out and back counts as one item, matching one pack+unpack pair; each
        // ClobberMemory stops the two copies from being merged or removed.
        std::memcpy(copy, packed, size_t(length));
        benchmark::ClobberMemory();
        std::memcpy(packed, copy, size_t(length));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = length;
}
BENCHMARK(MemcpyBaseline)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the rates of the run to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Console output comes first; then each run's items_per_second is kept by function name.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median of repeated runs, never the last repetition.
        for (const Run& run : runs)
        {
            const auto rate = run.counters.find("items_per_second");
            const std::string name = run.run_name.function_name;
            if (rate == run.counters.end())
                continue;
            // A median aggregate always overwrites a stored rate, while a single iteration's rate
            // is stored only until that name has a median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                m_rates[name] = rate->second;
                m_medians.insert(name);
            }
            else if (run.run_type == Run::RT_Iteration && m_medians.count(name) == 0)
            {
                m_rates[name] = rate->second;
            }
        }
    }

    // Prints nothing unless both rates were recorded. The ratio is the copy rate over the codec
    // rate: for example, 50,000,000 copies and 1,000,000 pairs per second give 50.0.
    void PrintRatio() const
    {
        const auto codec = m_rates.find("PackUnpack");
        const auto copy = m_rates.find("MemcpyBaseline");
        if (codec == m_rates.end() || copy == m_rates.end())
            return;
        std::printf("\npack+unpack of a fax information message with 32 numbers: %.0f per "
                    "second\nmemcpy of the same bytes, out and back: %.0f per second\n"
                    "codec takes %.1f times as long as the copy (target: at least 1000000 "
                    "pack+unpack pairs per second: %s)\n",
                    codec->second.value, copy->second.value,
                    copy->second.value / codec->second.value,
                    codec->second.value >= 1e6 ? "met" : "missed");
        std::printf("RATIO codec_vs_memcpy %.3f\n", copy->second.value / codec->second.value);
    }

private:
    std::map<std::string, benchmark::Counter> m_rates;
    std::set<std::string> m_medians;
};

} // namespace

// PrintRatio runs only after RunSpecifiedBenchmarks has returned, so both benchmarks' rates are
// already in the reporter.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
