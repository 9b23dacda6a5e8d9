#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

// The console report, keeping each benchmark's time per iteration so that
// main can print a ratio against an anchor measured in the same run.
//
// RunInRounds runs every benchmark once a round, round after round (5, or
// BENCH_ROUNDS): a figure and its anchor, registered side by side, run one
// right after the other in every round, so that whatever the machine does
// meanwhile falls on both, never on one block of repetitions alone. A
// benchmark's figure is the median of its rounds, with the fastest and the
// slowest round beside it. Benchmarks repeated by Google Benchmark itself
// (Repetitions(N) with aggregates) keep their median as before.
// Benchmarks are named "Function" or "Function/args".
//
// Rows of the figures table (Row) are printed as
//   FIGURE what | value (min-max) | anchor value (min-max) | ratio | goal
// which scripts/figures gathers into the README; the machine's load over the
// run is printed as "LOAD before after" and the rounds as "ROUNDS n".
// What a row must reach: a ratio to its anchor at most, or a time under
// a bound (on the median).
struct FigureGoal
{
    enum Kind
    {
        None,
        RatioAtMost,
        MsUnder,
    };
    Kind kind = None;
    double limit = 0;

    static FigureGoal AtMost(double ratio) { return {RatioAtMost, ratio}; }
    static FigureGoal Under(double ms) { return {MsUnder, ms}; }
    // "≤ 1.30x: met", "under 50 ms: missed"; empty without a goal.
    std::string Verdict(double ratio, double ms) const
    {
        char text[64] = "";
        if (kind == RatioAtMost)
            std::snprintf(text, sizeof text, "≤ %.2fx: %s", limit,
                          ratio <= limit ? "met" : "missed");
        else if (kind == MsUnder)
            std::snprintf(text, sizeof text, "under %.0f ms: %s", limit,
                          ms < limit ? "met" : "missed");
        return text;
    }
};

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
            else if (medians.count(name) == 0 && !run.error_occurred)
            {
                samples[name].push_back(ms);
                const Spread spread = SpreadOfSamples(samples[name]);
                spreads[name] = spread;
                times[name] = spread.median * 1e-3 * benchmark::GetTimeUnitMultiplier(run.time_unit);
                for (const auto& [counter, value] : run.counters)
                {
                    std::vector<double>& values = counterSamples[name + '\n' + counter];
                    values.push_back(value.value);
                    const Spread counted = SpreadOfSamples(values);
                    counters[name + '\n' + counter] = counted.median;
                    counters[name + '\n' + counter + "\nmin"] = counted.min;
                    counters[name + '\n' + counter + "\nmax"] = counted.max;
                }
            }
        }
    }

    // Every benchmark once a round, rounds times (at least 5 unless
    // BENCH_ROUNDS asks for fewer, for a quick look).
    size_t RunInRounds(int rounds = RoundsWanted())
    {
        const double loadBefore = MachineLoad();
        size_t ran = 0;
        for (int round = 0; round < rounds; ++round)
            ran = benchmark::RunSpecifiedBenchmarks(this);
        std::snprintf(loadText, sizeof loadText, "%.2f %.2f", loadBefore, MachineLoad());
        roundsRun = rounds;
        return ran;
    }
    static int RoundsWanted()
    {
        const char* wanted = std::getenv("BENCH_ROUNDS");
        const int rounds = wanted != nullptr ? std::atoi(wanted) : 5;
        return rounds > 0 ? rounds : 5;
    }
    // The 1-minute load average, as uptime shows it.
    static double MachineLoad()
    {
        std::ifstream file("/proc/loadavg");
        double load = 0;
        file >> load;
        return load;
    }
    static Spread SpreadOfSamples(std::vector<double> values)
    {
        if (values.empty())
            return Spread();
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        return {median, values.front(), values.back()};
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
    using Goal = FigureGoal;

    void Row(const std::string& what, const std::string& ours, const std::string& anchorText = {},
             const std::string& anchor = {}, const std::string& ratioName = {},
             const Goal& goal = Goal())
    {
        const Spread mine = SpreadOf(ours);
        if (mine.median <= 0)
            return;
        if (anchor.empty())
            return RawRow(what, Text(mine), anchorText, std::string(),
                          goal.Verdict(0, mine.median));
        const Spread base = SpreadOf(anchor);
        if (base.median <= 0)
            return;
        const double ratio = mine.median / base.median;
        char ratioText[32];
        std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
        RawRow(what, Text(mine), anchorText + ", " + Text(base), ratioText,
               goal.Verdict(ratio, mine.median));
        if (!ratioName.empty())
            AddFigure("RATIO", ratioName, ratio);
    }
    // A row whose texts the benchmark made itself.
    void RawRow(const std::string& what, const std::string& value, const std::string& anchor,
                const std::string& ratio, const std::string& goal = {})
    {
        rows.push_back("FIGURE " + what + " | " + value + " | " + anchor + " | " + ratio + " | " +
                       goal);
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
        if (roundsRun > 0)
            std::printf("ROUNDS %d\nLOAD %s\n", roundsRun, loadText);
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
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, std::vector<double>> counterSamples;
    int roundsRun = 0;
    char loadText[64] = "";
};

// A benchmark run once in each round of RunInRounds: the rounds make its
// median, fastest and slowest. BENCHMARK(name)->Apply(Repeated).
inline void Repeated(benchmark::internal::Benchmark* bench)
{
    bench->Repetitions(1);
}
