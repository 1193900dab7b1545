// Runs the asset browser's frame benchmark beside the toolkit's scrolling
// list frame and prints their ratio.
#include "bench/ratio_reporter.hpp"

int main(int argc, char** argv) {
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_AssetBrowserFrame/10000", "BM_ScrollFrame/10000",
        "frame with the docked asset browser over 10,000 assets searching \"bk\" (target under 8 ms) / "
        "scroll frame of a 10,000-row list",
        true}},
      5);
}
