/*
 * Times repainting a grid of tiles through the layer's shape pipeline, once with nothing changing
 * and once with each tile shifted on every frame. Both benchmarks build their trees and paint a
 * first frame before the timed loop, so iterations measure later frames against a layer that
 * already holds state. That state lives in one LayerShapes, carried from frame to frame.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "toolkit/core/widget.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/draw/renderer/layer_shapes.hpp"
#include "toolkit/draw/tree_draw.hpp"

namespace {

using namespace toolkit;

class Tile : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Tile>(*this); }
  void draw(draw::Painter& p, int) const override {
    p.rect(0, 0, p.node().width, p.node().height,
           draw::BoxStyle{draw::rgba(40, 40, 40, 255), draw::rgba(60, 60, 60, 255), 1024, 256, 0, 0});
  }
};

// A root with `n` painting tiles in a grid of 20 columns, 16 px apart.
core::Node grid(int n, int shift) {
  core::Node root(std::make_unique<Tile>());
  root.layout.size = {1920 * 256, 1080 * 256};
  for (int i = 0; i < n; ++i) {
    core::Node t(std::make_unique<Tile>());
    t.properties.paints = true;
    // Positions are in 1/256 px: with shift 3, tile 25 falls in column 5, row 1, so x = (80 + 3) *
    // 256 and y = 16 * 256.
    t.layout.absolute = {((i % 20) * 16 + shift) * 256, (i / 20) * 16 * 256};
    t.layout.size = {14 * 256, 14 * 256};
    root.children.push_back(std::move(t));
  }
  return root;
}

void paint_frame(draw::LayerShapes& layer, core::Node& root, bool rebuilt) {
  // The layer's scratch buffer is moved into the painter, so nothing may read it until it is
  // filled again.
  draw::Painter painter(std::move(layer.scratch), 1.0f);
  draw::paint_tree(painter, root, std::nullopt);
  draw::ShapeBuffer recording = painter.take_buffer();
  draw::assign_clip_page(layer, recording);
  draw::after_paint(layer, recording, rebuilt, false);
  draw::advance(layer, 0.016, 0.016);
}

void BM_SteadyFrame(benchmark::State& state) {
  core::Node root = grid(static_cast<int>(state.range(0)), 0);
  draw::LayerShapes layer;
  layer.settings.animate_structural = false;
  paint_frame(layer, root, true);
  for (auto _ : state) {
    paint_frame(layer, root, false);
    benchmark::DoNotOptimize(layer.presented.shapes.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SteadyFrame)->Arg(1000)->Arg(10000);

void BM_EveryShapeMoves(benchmark::State& state) {
  core::Node a = grid(static_cast<int>(state.range(0)), 0);
  core::Node b = grid(static_cast<int>(state.range(0)), 3);
  draw::LayerShapes layer;
  paint_frame(layer, a, true);
  // The untimed frame showed a, so starting with b makes even the first timed frame differ from
  // its predecessor, by 3 px per tile.
  bool flip = false;
  for (auto _ : state) {
    paint_frame(layer, flip ? a : b, true);
    flip = !flip;
    benchmark::DoNotOptimize(layer.presented.shapes.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EveryShapeMoves)->Arg(1000)->Arg(10000);

}  // namespace
