// Runs the layer inspector's frame and, as its peer, the toolkit's frame of
// a scrolling 10,000-row list, and prints the ratio of the two.
#include <malloc.h>

#include "bench/ratio_reporter.hpp"

int main(int argc, char** argv) {
  // The allocator's thresholds stay fixed: by default glibc moves them as
  // large blocks are freed, and the scroll frame, run after the layer frame,
  // then paid for the heap the layer frame left (returned to the system and
  // faulted in again each frame: 3 to 7 times its time run alone), so the
  // ratio depended on the order the two ran in.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_LayerInspectorFrame/500", "BM_ScrollFrame/10000",
        "layer inspector frame, 500 layers (goal under 8 ms) / scroll frame of a 10,000-row list", true}},
      5);
}
