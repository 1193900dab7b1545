#include "core/state/tool/smooth_brush.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "commit_tools_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using model::layer::Color;
using model::layer::PixelKind;

TEST(SmoothBlur, GaussianOverCoveredPixelsOnly) {
  // An 8 x 1 view: pixels 0 to 5 show the surface, 6 and 7 the background.
  ToolBlitSlot view;
  view.resolution = {8, 1};
  view.pixels.resize(8);
  for (int i = 0; i < 6; ++i) view.pixels[static_cast<std::size_t>(i)].triangle = 0;
  auto canvas = fixture::canvas(PixelKind::R32F, 8, 1);
  canvas.set_pixel(2, 0, {1, 1, 1, 1});
  canvas.set_pixel(6, 0, {1, 1, 1, 1});
  canvas.set_pixel(7, 0, {1, 1, 1, 1});
  smooth_blur(view, canvas, {0, 0, 8, 1}, 1);
  // r = 1: s = 1, weights e^-0.5, 1, e^-0.5.
  const float side = std::exp(-0.5f), total = 1.0f + 2.0f * side;
  EXPECT_NEAR(canvas.get_pixel(2, 0).r, 1.0f / total, 1e-5f);
  EXPECT_NEAR(canvas.get_pixel(1, 0).r, side / total, 1e-5f);
  EXPECT_NEAR(canvas.get_pixel(3, 0).r, side / total, 1e-5f);
  EXPECT_EQ(canvas.get_pixel(5, 0).r, 0.0f) << "the background does not bleed in";
  EXPECT_EQ(canvas.get_pixel(6, 0).r, 1.0f) << "background pixels keep their value";

  // Only the rectangle changes, blurred with its neighbours outside it; a
  // huge radius (cut to 64) spreads nearly evenly over the covered pixels.
  auto other = fixture::canvas(PixelKind::R32F, 8, 1);
  other.set_pixel(2, 0, {1, 1, 1, 1});
  smooth_blur(view, other, {4, 0, 2, 1}, 1000);
  EXPECT_EQ(other.get_pixel(2, 0).r, 1.0f);
  EXPECT_EQ(other.get_pixel(3, 0).r, 0.0f);
  EXPECT_NEAR(other.get_pixel(4, 0).r, 1.0f / 6, 0.01f);
}

TEST(SmoothBrush, TexelsTakeTheScreenColourByWeightAsOneStep) {
  fixture::QuadScene scene(PixelKind::Rgba32F);
  scene.build_hierarchy();
  auto c = *scene.paint;
  c.brush_radius[0] = Tracked<float>(0.5f);
  c.view_projections[0] = scene.views[0].projection * scene.views[0].view;
  scene.paint = std::make_shared<PaintContext>(std::move(c));
  // The screen shows blue everywhere (a uniform image stays uniform under
  // the blur); the layer is empty.
  for (std::uint64_t y = 0; y < 16; ++y)
    for (std::uint64_t x = 0; x < 16; ++x) scene.preview().set_pixel(x, y, {0, 0, 1, 1});
  history::History history;
  ToolContext context = scene.context();
  context.camera = &scene.camera;
  context.history = &history;
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(2));
  ToolPointerSample press = pointer(8, 8, PointerPhase::Press);
  press.pressure = 1.0f;
  dispatch_tool_step(tool, context, press, steps);
  ToolPointerSample release = pointer(13, 8, PointerPhase::Release);
  release.pressure = 1.0f;
  // Dabs are spaced along the stroke: the drag lays them from the press on.
  ToolPointerSample drag = pointer(13, 8, PointerPhase::Drag);
  drag.pressure = 1.0f;
  dispatch_tool_step(tool, context, drag, steps);
  auto result = dispatch_tool_step(tool, context, release, steps);
  ASSERT_TRUE(result.recorder);
  const Color centre = scene.canvas_of(1).get_pixel(10, 8);
  EXPECT_GT(centre.b, 0.5f) << "the centre takes most of the screen colour";
  EXPECT_LE(centre.b, 1.0f);
  EXPECT_EQ(centre.r, 0.0f);
  EXPECT_LT(scene.canvas_of(1).get_pixel(0, 0).b, centre.b) << "the brush weight falls off";

  history.push(std::move(result.recorder));
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model.texture_sets[0].layers[0].domain_storages[1].canvas()->get_pixel(10, 8), Color{});
}

}  // namespace
}  // namespace core::state::tool
