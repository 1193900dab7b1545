// Runs the layer inspector's frame and, as its peer, the toolkit's frame of
// a scrolling 10,000-row list, and prints the ratio of the two.
#include "bench/ratio_reporter.hpp"

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_LayerInspectorFrame/500", "BM_ScrollFrame/10000",
        "layer inspector frame, 500 layers (goal under 8 ms) / scroll frame of a 10,000-row list", true}},
      5);
}
