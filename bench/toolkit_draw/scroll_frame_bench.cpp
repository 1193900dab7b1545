// A frame of the interface while a list of 10,000 rows scrolls: the wheel moves a
// scroll container, and the frame places the layer again, paints it (only the
// rows in view draw, the others are culled by the container's clip) and plans the
// shape upload, as the application does each frame. The peer is the steady frame
// of as many shapes in shape_frame_bench.cpp, run in the same program; main.cpp
// prints the ratio.

#include <benchmark/benchmark.h>

#include "bench/toolkit_draw/scroll_list.hpp"

namespace {

void BM_ScrollFrame(benchmark::State& state) {
  toolkit::testing::Harness h;
  h.push_layer(bench_scroll::list_layer(static_cast<int>(state.range(0))));
  h.settle();
  bench_scroll::Scroller scroller;
  for (auto _ : state) scroller.step(h);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["shapes"] = static_cast<double>(h.presented(*h.layer("ui"))->shapes.size());
}
BENCHMARK(BM_ScrollFrame)->Arg(10000);

}  // namespace
