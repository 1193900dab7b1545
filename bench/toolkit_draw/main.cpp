// Runs the toolkit's frame benchmarks and prints the frame of the scrolling
// 10,000-row list against the steady frame of 10,000 shapes.
#include "bench/ratio_reporter.hpp"

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_ScrollFrame/10000", "BM_SteadyFrame/10000",
        "scroll frame of a 10,000-row list (target under 2 ms) / steady frame of 10,000 shapes", true}},
      5);
}
