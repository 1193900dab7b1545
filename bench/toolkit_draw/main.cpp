// Runs the toolkit's frame benchmarks, then prints the frame of the scrolling
// 10,000-row list against the steady frame of 10,000 shapes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The console report, keeping each run's real time per iteration in seconds.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto scroll = reporter.seconds.find("BM_ScrollFrame/10000");
  const auto steady = reporter.seconds.find("BM_SteadyFrame/10000");
  if (scroll != reporter.seconds.end() && steady != reporter.seconds.end()) {
    std::printf("scroll frame of 10,000 rows: %.3f ms (target under 2 ms); steady frame of 10,000 shapes: %.3f ms; "
                "ratio %.2f\n",
                scroll->second * 1e3, steady->second * 1e3, scroll->second / steady->second);
  }
  return 0;
}
