#pragma once

// A console reporter that also prints, once every benchmark has run, the
// ratio of the times of pairs of benchmarks of the same run: ours over the
// peer's. With repetitions the medians are compared, else the single runs.
// Shared by the benchmark programs that compare with a peer library.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quoda_bench {

struct RatioPair {
  std::string ours;  // function name, then "/" and the arguments if any
  std::string peer;  // ("BM_Bvh/Rays/100000"); repetition suffixes left out
  std::string label;
  /// Compare CPU times instead of wall times: for work on one thread, whose
  /// CPU time other processes' load does not stretch.
  bool cpu = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<RatioPair> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      // A median replaces the single runs it summarises.
      // In seconds: the two of a pair may report in different units.
      if (median || !medians_.contains(name)) {
        const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
        times_[name] = r.GetAdjustedRealTime() / unit;
        cpu_times_[name] = r.GetAdjustedCPUTime() / unit;
      }
      if (median) medians_[name] = true;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const RatioPair& p : pairs_) {
      const auto& times = p.cpu ? cpu_times_ : times_;
      const auto a = times.find(p.ours), b = times.find(p.peer);
      if (a == times.end() || b == times.end() || b->second <= 0) continue;
      std::printf("%s: %.2f\n", p.label.c_str(), a->second / b->second);
    }
  }

 private:
  std::vector<RatioPair> pairs_;
  std::map<std::string, double> times_;
  std::map<std::string, double> cpu_times_;
  std::map<std::string, bool> medians_;
};

/// Runs the benchmarks selected on the command line with a `RatioReporter`
/// over `pairs`. With `repetitions` > 0 each benchmark runs that many times
/// by default, ours and the peer's runs in random order, and only their
/// aggregates are printed: on a shared machine the medians of interleaved
/// runs compare best. The command line may override these defaults.
inline int run_with_ratios(int argc, char** argv, std::vector<RatioPair> pairs, int repetitions = 0) {
  std::vector<char*> args(argv, argv + argc);
  std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (repetitions > 0 && !args.empty()) args.insert(args.begin() + 1, {repeat.data(), interleave, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quoda_bench
