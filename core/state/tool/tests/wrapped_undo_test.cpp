// Undo after painting through UVs that lie outside [0, 1): the tools wrap
// every texel they write into the layer (column mod width, row mod height),
// so the undo tiles they save first must be the tiles of those wrapped
// texels, also on layers whose sides are not whole numbers of tiles.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "application/history/history_entry.hpp"
#include "commit_tools_fixtures.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/history/tests/history_test_support.hpp"
#include "core/state/tool/fill.hpp"
#include "core/state/tool/stroke.hpp"
#include "stroke_fixtures.hpp"

namespace core::state::tool {
namespace {

using application::history::HistoryEntry;
using fixture::Tri;
using mathlib::IVec2;
using mathlib::Vec2;
using model::layer::CanvasStorage;
using model::layer::PixelKind;

// The two triangles of the unit square z = 0 (as `fixture::grid(1, 0)` lays
// them), their UVs the rectangle from `lo` of `size`.
std::vector<Tri> quad_over(Vec2 lo, Vec2 size) {
  std::vector<Tri> tris = fixture::grid(1, 0.0f);
  for (Tri& t : tris)
    for (Vec2& uv : t.uv) uv = {lo.x + uv.x * size.x, lo.y + uv.y * size.y};
  return tris;
}

// Every byte of the canvas set to a pattern, so that a texel left painted
// or wrongly restored shows.
void fill_pattern(CanvasStorage& canvas) {
  std::size_t n = 0;
  for (std::size_t page = 0; page < canvas.page_count(); ++page)
    for (std::byte& b : canvas.page_bytes_mut(page)) b = static_cast<std::byte>((n++ * 37 + 11) & 0xff);
}

std::size_t differing_texels(const CanvasStorage& a, const CanvasStorage& b) {
  std::size_t n = 0;
  for (std::uint64_t y = 0; y < a.height(); ++y)
    for (std::uint64_t x = 0; x < a.width(); ++x) n += a.get_pixel(x, y) != b.get_pixel(x, y);
  return n;
}

// Undoes `recorded` in `model` (its texture set 0 holding the painted layer
// as layer 0) and checks that the colour canvas is `before` again.
void expect_undone(const history::HistoryRecorder& recorded, model::Model& model, const CanvasStorage& before) {
  history::HistoryTarget target{model};
  (void)recorded.restore(HistoryEntry::make("undo"), target);
  const CanvasStorage& after = *model.texture_sets[0].layers[0].domain_storages[1].canvas();
  EXPECT_EQ(differing_texels(after, before), 0u);
  EXPECT_EQ(after, before);
}

struct Layout {
  IVec2 layer;
  Vec2 uv_lo;
  Vec2 uv_size;
};

std::string describe(const Layout& l) {
  return std::to_string(l.layer.x) + " x " + std::to_string(l.layer.y) + " layer, UVs from (" +
         std::to_string(l.uv_lo.x) + ", " + std::to_string(l.uv_lo.y) + ") of (" + std::to_string(l.uv_size.x) +
         ", " + std::to_string(l.uv_size.y) + ")";
}

// Layers whose sides are whole numbers of 256-texel undo tiles and layers
// whose sides are not, each with UV rectangles past the right edge, below
// zero, across an edge, past the top, and more than a whole turn away.
std::vector<Layout> layouts() {
  const IVec2 layers[] = {{256, 256}, {512, 512}, {600, 300}, {300, 600}, {700, 520}};
  const Vec2 places[][2] = {
      {{1.05f, 0.1f}, {0.1f, 0.1f}},     {{-0.2f, 0.3f}, {0.1f, 0.1f}},   {{0.93f, 0.5f}, {0.12f, 0.1f}},
      {{0.2f, 1.1f}, {0.1f, 0.1f}},      {{0.4f, -0.08f}, {0.1f, 0.14f}}, {{-1.3f, -0.45f}, {0.1f, 0.1f}},
      {{2.62f, 3.7f}, {0.1f, 0.1f}},
  };
  std::vector<Layout> out;
  for (IVec2 layer : layers)
    for (const auto& place : places) out.push_back({layer, place[0], place[1]});
  return out;
}

class WrappedUvUndo : public history_test::HistoryFolders {};

TEST_F(WrappedUvUndo, BrushStrokeUndoesEveryTexel) {
  for (const Layout& l : layouts()) {
    SCOPED_TRACE(describe(l));
    fixture::StrokeScene scene(model::TextureSetDisplayMode::GpuForward, 1, 0, 0, l.layer,
                               quad_over(l.uv_lo, l.uv_size));
    scene.context->brush_radius[0] = Tracked<float>(0.3f);
    fill_pattern(*scene.canvas());
    const CanvasStorage before = *scene.canvas();
    PaintBrushStroke stroke = fixture::brush();
    StrokeContext ctx = scene.context_for_step();
    ASSERT_TRUE(stroke.start(ctx, std::make_unique<history::CanvasRecorder>(HistoryEntry::make("brush")), {10, 50}));
    stroke.step(ctx, fixture::at(10, 50, 0));
    for (float x = 20; x <= 90; x += 10) stroke.step(ctx, fixture::at(x, 50));
    const auto recorded = stroke.finish();
    ASSERT_TRUE(recorded);
    ASSERT_NE(*scene.canvas(), before) << "the stroke painted";
    expect_undone(*recorded, scene.model, before);
  }
}

TEST_F(WrappedUvUndo, FillUndoesEveryTexel) {
  for (const Layout& l : layouts()) {
    SCOPED_TRACE(describe(l));
    fixture::Scene scene(quad_over(l.uv_lo, l.uv_size), l.layer.x, l.layer.y, PixelKind::Rgba8, {4, 4},
                         {{0, 0}, {0, 0}});
    scene.show(0, 0, 0, 0, l.uv_lo);
    auto paint = fixture::context_with_views();
    paint.flow.set(1.0f);
    scene.paint = std::make_shared<PaintContext>(std::move(paint));
    scene.set_primary(1, {0, 0, 1, 1});
    scene.surface.symmetry.axis = {false, false, false};
    fill_pattern(scene.canvas_of(1));
    const CanvasStorage before = scene.canvas_of(1);
    FillTool tool;
    tool.recorder = std::make_unique<history::CanvasRecorder>(HistoryEntry::make("fill"));
    fill_step(tool, scene.context(), 0.5f, 0.5f);
    ASSERT_NE(scene.canvas_of(1), before) << "the fill painted";
    model::Model model = scene.take_model();
    expect_undone(*tool.recorder, model, before);
  }
}

TEST_F(WrappedUvUndo, GradientUndoesEveryTexel) {
  for (const Layout& l : layouts()) {
    SCOPED_TRACE(describe(l));
    fixture::QuadScene scene(PixelKind::Rgba8, l.layer, quad_over(l.uv_lo, l.uv_size));
    fill_pattern(scene.canvas_of(1));
    const CanvasStorage before = scene.canvas_of(1);
    Tool tool = build_tool(ToolOptions::of_kind(4));  // linear, viewport space
    std::get<GradientTool>(tool).throttle.min_interval = {};
    const ToolStepResult result = fixture::run_gesture(tool, scene.context(), {{0, 8}, {15, 8}, {15, 8}});
    ASSERT_TRUE(result.recorder);
    ASSERT_NE(scene.canvas_of(1), before) << "the gradient painted";
    model::Model model = scene.take_model();
    expect_undone(*result.recorder, model, before);
  }
}

}  // namespace
}  // namespace core::state::tool
