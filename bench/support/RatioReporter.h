#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

// The console report, keeping each benchmark's time per iteration so that
// main can print a ratio against a baseline measured in the same run: the
// median of the runs when they are repeated (Apply(Repeated), Repetitions(N) or
// --benchmark_repetitions=N), never the last repetition, with the fastest
// and slowest repetition beside it. Benchmarks are named "Function" or
// "Function/args".
//
// Rows of the figures table (Row) are printed as
//   FIGURE what | value (min-max) | anchor value (min-max) | ratio
// which scripts/figures gathers into the README.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Milliseconds: the median and the spread of the repetitions.
    struct Spread
    {
        double median = 0;
        double min = 0;
        double max = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = NameOf(run);
            const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                {
                    times[name] = run.GetAdjustedRealTime();
                    KeepCounters(name, run);
                    spreads[name].median = ms;
                    medians.insert(name);
                }
                else if (run.aggregate_name == "min")
                {
                    spreads[name].min = ms;
                    KeepCounters(name, run, "\nmin");
                }
                else if (run.aggregate_name == "max")
                {
                    spreads[name].max = ms;
                    KeepCounters(name, run, "\nmax");
                }
            }
            else if (medians.count(name) == 0)
            {
                times[name] = run.GetAdjustedRealTime();
                spreads[name] = {ms, ms, ms};
                KeepCounters(name, run);
            }
        }
    }
    // 0 when the benchmark did not run.
    double Time(const std::string& name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }
    // In milliseconds; all 0 when the benchmark did not run.
    Spread SpreadOf(const std::string& name) const
    {
        const auto it = spreads.find(name);
        return it == spreads.end() ? Spread() : it->second;
    }

    // A user counter of a benchmark (the median when repeated); 0 when none.
    double Counter(const std::string& name, const std::string& counter) const
    {
        const auto it = counters.find(name + '\n' + counter);
        return it == counters.end() ? 0.0 : it->second;
    }

    // A user counter's median, fastest and slowest repetition.
    Spread CounterSpread(const std::string& name, const std::string& counter) const
    {
        const auto find = [&](const std::string& key)
        {
            const auto it = counters.find(key);
            return it == counters.end() ? 0.0 : it->second;
        };
        const std::string key = name + '\n' + counter;
        return {find(key), find(key + "\nmin"), find(key + "\nmax")};
    }

    std::map<std::string, double> times;

    // Keeps a figure for the lines the program ends with, one per figure
    // ("RATIO name value", "MS name value", "MB name value"), for scripts.
    void AddFigure(const char* kind, const std::string& name, double value)
    {
        figures.push_back(std::string(kind) + " " + name + " " + std::to_string(value));
    }
    // A row of the figures table: ours against anchor (benchmark names),
    // the ratio of their medians. An empty anchor: a figure of its own.
    // Kept for the end, and also a RATIO line named ratioName.
    void Row(const std::string& what, const std::string& ours, const std::string& anchorText = {},
             const std::string& anchor = {}, const std::string& ratioName = {})
    {
        const Spread mine = SpreadOf(ours);
        if (mine.median <= 0)
            return;
        if (anchor.empty())
            return RawRow(what, Text(mine), anchorText, std::string());
        const Spread base = SpreadOf(anchor);
        if (base.median <= 0)
            return;
        const double ratio = mine.median / base.median;
        char ratioText[32];
        std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
        RawRow(what, Text(mine), anchorText + ", " + Text(base), ratioText);
        if (!ratioName.empty())
            AddFigure("RATIO", ratioName, ratio);
    }
    // A row whose texts the benchmark made itself.
    void RawRow(const std::string& what, const std::string& value, const std::string& anchor,
                const std::string& ratio)
    {
        rows.push_back("FIGURE " + what + " | " + value + " | " + anchor + " | " + ratio);
    }
    // "12.3 ms (11.9-13.0)", or one value when the run was not repeated;
    // the spread in the median's unit.
    static std::string Text(const Spread& spread)
    {
        const double scale = spread.median >= 1000 ? 1000 : 1;
        const char* unit = scale > 1 ? " s" : " ms";
        char text[96];
        if (spread.min > 0 && spread.max > 0 && spread.max > spread.min)
            std::snprintf(text, sizeof text, "%s%s (%s-%s)", Number(spread.median / scale).c_str(),
                          unit, Number(spread.min / scale).c_str(),
                          Number(spread.max / scale).c_str());
        else
            std::snprintf(text, sizeof text, "%s%s", Number(spread.median / scale).c_str(), unit);
        return text;
    }
    // Milliseconds as read best: "0.360 ms", "107 ms", "2.10 s".
    static std::string Ms(double ms)
    {
        return ms >= 1000 ? Number(ms / 1000) + " s" : Number(ms) + " ms";
    }
    // Three digits or so: "0.360", "12.3", "107".
    static std::string Number(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 1 ? "%.3g" : "%.3f",
                      value);
        return text;
    }
    void PrintFigures() const
    {
        for (const std::string& figure : figures)
            std::printf("%s\n", figure.c_str());
        for (const std::string& row : rows)
            std::printf("%s\n", row.c_str());
    }

private:
    void KeepCounters(const std::string& name, const Run& run, const char* which = "")
    {
        for (const auto& [counter, value] : run.counters)
            counters[name + '\n' + counter + which] = value.value;
    }

    std::vector<std::string> figures;
    std::map<std::string, double> counters;
    std::vector<std::string> rows;
    static std::string NameOf(const Run& run)
    {
        return run.run_name.function_name +
               (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
    }
    std::set<std::string> medians;
    std::map<std::string, Spread> spreads;
};

// Repeats a benchmark 5 times and reports the median with the fastest and
// the slowest repetition: a busy machine shows in the spread instead of
// moving the figure. BENCHMARK(name)->Apply(Repeated).
inline void Repeated(benchmark::internal::Benchmark* bench)
{
    bench->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v)
                            { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v)
                            { return *std::max_element(v.begin(), v.end()); });
}
