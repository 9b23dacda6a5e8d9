#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

// The console report, keeping each benchmark's time per iteration so that
// main can print a ratio against a baseline measured in the same run: the
// median of the runs when they are repeated (Repetitions(N) or
// --benchmark_repetitions=N), never the last repetition. Benchmarks are
// named "Function" or "Function/args".
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = NameOf(run);
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                {
                    times[name] = run.GetAdjustedRealTime();
                    medians.insert(name);
                }
            }
            else if (medians.count(name) == 0)
            {
                times[name] = run.GetAdjustedRealTime();
            }
        }
    }
    // 0 when the benchmark did not run.
    double Time(const std::string& name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> times;

    // Keeps a figure for the lines the program ends with, one per figure
    // ("RATIO name value", "MS name value", "MB name value"), for scripts.
    void AddFigure(const char* kind, const std::string& name, double value)
    {
        figures.push_back(std::string(kind) + " " + name + " " + std::to_string(value));
    }
    void PrintFigures() const
    {
        for (const std::string& figure : figures)
            std::printf("%s\n", figure.c_str());
    }

private:
    std::vector<std::string> figures;
    static std::string NameOf(const Run& run)
    {
        return run.run_name.function_name +
               (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
    }
    std::set<std::string> medians;
};
