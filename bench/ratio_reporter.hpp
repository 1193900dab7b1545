#pragma once

// A console reporter that also prints, once every benchmark has run, the
// ratio of the times of pairs of benchmarks of the same run: ours over the
// peer's. With repetitions the medians are compared, else the single runs.
// A benchmark may also time both sides itself, in turn within each
// iteration so that both meet the same load of the machine, and report
// their ratio as its counter "ratio" (see `kPairedRatio`). Shared by the
// benchmark programs that compare with a peer library.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quoda_bench {

/// The counter in which a benchmark that times both sides reports ours
/// over the peer's.
inline constexpr const char* kPairedRatio = "ratio";

struct RatioPair {
  std::string ours;  // function name, then "/" and the arguments if any
  std::string peer;  // ("BM_Bvh/Rays/100000"); repetition suffixes left out;
                     // empty: `ours` times both and reports `kPairedRatio`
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
        if (const auto ratio = r.counters.find(kPairedRatio); ratio != r.counters.end())
          paired_[name] = ratio->second.value;
      }
      if (median) medians_[name] = true;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const RatioPair& p : pairs_) {
      if (p.peer.empty()) {
        if (const auto r = paired_.find(p.ours); r != paired_.end()) std::printf("%s: %.2f\n", p.label.c_str(), r->second);
        continue;
      }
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
  std::map<std::string, double> paired_;
  std::map<std::string, bool> medians_;
};

/// The calling thread's CPU time, in seconds.
inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// Runs `ours` and then `peer` once in every iteration of `state`, each
/// timed by the calling thread's CPU clock, and reports ours over the
/// peer's summed times as `kPairedRatio`, and the mean time of each per
/// iteration in milliseconds as the counters `ours_name` and `peer_name`.
/// Timed in turn, the two sides meet the same load of the machine, where
/// two benchmarks of their own run seconds apart. For work on one thread.
template <typename Ours, typename Peer>
void time_in_turn(benchmark::State& state, Ours&& ours, Peer&& peer, const char* ours_name, const char* peer_name) {
  double ours_seconds = 0, peer_seconds = 0;
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    ours();
    const double middle = thread_cpu_seconds();
    peer();
    ours_seconds += middle - start;
    peer_seconds += thread_cpu_seconds() - middle;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters[ours_name] = 1e3 * ours_seconds / iterations;
  state.counters[peer_name] = 1e3 * peer_seconds / iterations;
  if (peer_seconds > 0) state.counters[kPairedRatio] = ours_seconds / peer_seconds;
}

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
