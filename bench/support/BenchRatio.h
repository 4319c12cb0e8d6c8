// The benchmarks' console reporter that also keeps the real time per iteration of every run, so that a
// program can print its runs as ratios against a baseline run of the same program.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

// The word that ends a figure's line: "met", or "missed" where the figure is over its goal (scripts/bench.sh
// counts the lines that end in "missed").
inline const char *Verdict(double figure, double atMost) {
  return figure <= atMost ? "met" : "missed";
}

// The line under a goal that says what its figure is set against.
inline void PrintBaseline(const char *text) {
  std::printf("    baseline: %s\n", text);
}

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // A run repeated (--benchmark_repetitions) counts with its median, which comes after its repetitions.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.str();
      Times[name] = run.GetAdjustedRealTime();
      for (const auto &[counterName, counter] : run.counters) Counters[name][counterName] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of `run` as a multiple of the time of `baseline` (names as in Times); false when either of
  // them has no time.
  bool Ratio(const std::string &run, const std::string &baseline, double &ratio) const {
    const auto r = Times.find(run), b = Times.find(baseline);
    if (r == Times.end() || b == Times.end() || b->second <= 0) return false;
    ratio = r->second / b->second;
    return true;
  }
  // Real time per iteration by run name (e.g. "Request/UU/262144/real_time").
  std::map<std::string, double> Times;
  // The user counters of each run by run name and counter name.
  std::map<std::string, std::map<std::string, double>> Counters;
};

// A benchmark program's command line with flags that measure each run `repetitions` times, interleaved
// with the other runs in a random order, and report only the aggregates (the reporter counts the median).
// Flags given on the command line come after them and win.
class TRepeatedRuns {
 public:
  TRepeatedRuns(int argc, char **argv, int repetitions)
      : FRepetitions("--benchmark_repetitions=" + std::to_string(repetitions)) {
    FArgs.assign(argv, argv + argc);
    FArgs.insert(FArgs.begin() + (argc > 0 ? 1 : 0),
                 {FRepetitions.data(), FInterleaving.data(), FAggregatesOnly.data()});
    FCount = static_cast<int>(FArgs.size());
    FArgs.push_back(nullptr);
  }
  int *Count() { return &FCount; }
  char **Args() { return FArgs.data(); }

 private:
  std::string FRepetitions;
  std::string FInterleaving = "--benchmark_enable_random_interleaving=true";
  std::string FAggregatesOnly = "--benchmark_report_aggregates_only=true";
  std::vector<char *> FArgs;
  int FCount = 0;
};

// Runs the registered benchmarks with `reporter`, each `repetitions` times as TRepeatedRuns lays out.
inline void RunRepeated(int argc, char **argv, int repetitions, TRatioReporter &reporter) {
  TRepeatedRuns runs(argc, argv, repetitions);
  benchmark::Initialize(runs.Count(), runs.Args());
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace benchsupport
