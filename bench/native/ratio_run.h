// What the native benchmarks share: a console reporter that also keeps each benchmark's time
// by name, so that a program can print ratios of figures measured in the same run, and the run
// itself, which prints those ratios after the usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ratio_run {

class SecondsReporter : public benchmark::ConsoleReporter {
public:
    SecondsReporter() : ConsoleReporter(OO_None) {}

    // Keeps the seconds of each benchmark's single run or, when it is repeated, of its fastest
    // repetition (the aggregate named "min").
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "min"))
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

    // The seconds of the benchmark registered under `name`, 0 when it did not run.
    double Seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> seconds_;
};

// Runs the registered benchmarks as the command line selects, then hands their seconds to
// `printRatios`.
inline int RunAndPrintRatios(int argc, char** argv,
                             const std::function<void(const SecondsReporter&)>& printRatios) {
    benchmark::Initialize(&argc, argv);
    SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace ratio_run
