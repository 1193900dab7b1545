// A frame of the interface while a list of 10,000 rows scrolls: the wheel moves a
// scroll container, and the frame lays the layer out, places it, paints it (only
// the rows in view draw, the others are culled by the container's clip) and
// plans the shape upload, as the application does each frame. The peer is the
// steady frame of as many shapes in shape_frame_bench.cpp, run in the same
// program; main.cpp prints the ratio.

#include <benchmark/benchmark.h>

#include <string>

#include "toolkit/core/layout.hpp"
#include "toolkit/testing/harness.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace {

using namespace toolkit;

// An 800 x 600 window showing one scroll container over `rows` rows, each a
// panel box 24 px high with a label "Row <n>".
core::Layer list_layer(int rows) {
  return testing::layer_of("ui", [rows] {
    auto list = std::make_unique<core::Flexbox>(std::uint8_t{1});
    core::Node column = core::Node(std::move(list)).with_grow(true, false);
    column.children.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      core::Node label = core::Node::of<widget::Label>(widget::Label::create("Row " + std::to_string(i)));
      core::Node row = core::Node::of<widget::StyledBox>(core::StyleSpec{3, 0, {}}, core::LengthSpec{0, 64})
                           .with_child(std::move(label))
                           .with_grow(true, false);
      row.layout.min_override = core::LuPair{0, 24 * core::kLuPixel};
      column.children.push_back(std::move(row));
    }
    core::Node scroll = core::Node::of<widget::ScrollContainer>(std::uint8_t{1}).with_child(std::move(column));
    scroll.layout.preferred_override = scroll.layout.min_override = core::LuPair{800 * core::kLuPixel, 600 * core::kLuPixel};
    std::vector<core::Node> v;
    v.push_back(std::move(scroll));
    return v;
  });
}

void BM_ScrollFrame(benchmark::State& state) {
  testing::Harness h;
  h.push_layer(list_layer(static_cast<int>(state.range(0))));
  h.settle();
  float step = -1;
  int at = 0;
  for (auto _ : state) {
    // Back and forth over the first 400 notches (16,000 px).
    if (at == 400) step = 1;
    if (at == 0) step = -1;
    at -= static_cast<int>(step);
    h.wheel(400, 300, 0, step);
    h.frame();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["shapes"] = static_cast<double>(h.presented(*h.layer("ui"))->shapes.size());
}
BENCHMARK(BM_ScrollFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
