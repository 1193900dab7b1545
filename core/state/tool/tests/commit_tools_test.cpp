#include "core/state/tool/commit_tools.hpp"

#include <gtest/gtest.h>

#include "commit_tools_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;

TEST(CommitTools, AReleaseWithoutItsPressMakesNoStep) {
  for (std::uint8_t code : {4, 5, 8, 9, 10}) {  // gradient, shape clip, filter, stamp, decal
    fixture::QuadScene scene;
    history::History history;
    ToolContext context = scene.context();
    context.history = &history;
    ToolSteps steps;
    // A step that was undone: its redo must survive the stray release.
    Tool earlier = build_tool(ToolOptions::of_kind(8));
    dispatch_tool_step(earlier, context, pointer(4, 4, PointerPhase::Press), steps);
    history.push(dispatch_tool_step(earlier, context, pointer(8, 4, PointerPhase::Release), steps).recorder);
    model::Model model;
    model.texture_sets.push_back(model::TextureSet{});
    model.texture_sets[0].layers.push_back(scene.layer);
    history::HistoryTarget target{model};
    ASSERT_TRUE(history.undo(1, target));
    ASSERT_EQ(history.redo_steps().size(), 1u);

    Tool tool = build_tool(ToolOptions::of_kind(code));
    dispatch_tool_step(tool, context, pointer(6, 6, PointerPhase::Drag), steps);
    auto result = dispatch_tool_step(tool, context, pointer(9, 9, PointerPhase::Release), steps);
    EXPECT_TRUE(result.finished) << int(code);
    EXPECT_FALSE(result.recorder) << int(code);
    history.push(std::move(result.recorder));
    EXPECT_EQ(history.redo_steps().size(), 1u) << int(code);
    EXPECT_EQ(scene.canvas_of(1).get_pixel(8, 8).r, 0.0f) << int(code);
  }
}

TEST(CommitTools, PreviewsDrawNothingForSetsShownThroughDisplayTextures) {
  for (std::uint8_t code : {5, 8, 9}) {  // shape clip, filter, stamp
    fixture::QuadScene scene;
    scene.build_hierarchy();
    scene.texture_set.display_mode = model::TextureSetDisplayMode::GpuForward;
    ToolContext context = scene.context();
    context.camera = &scene.camera;
    ToolSteps steps;
    Tool tool = build_tool(ToolOptions::of_kind(code));
    dispatch_tool_step(tool, context, pointer(2, 2, PointerPhase::Press), steps);
    dispatch_tool_step(tool, context, pointer(14, 2, PointerPhase::Drag), steps);  // 12 px: past the throttle
    dispatch_tool_step(tool, context, pointer(14, 14, PointerPhase::Drag), steps);
    EXPECT_FALSE(scene.preview_changed) << int(code);
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) ASSERT_EQ(scene.preview().get_pixel(x, y).a, 0.0f) << int(code);
  }
}

TEST(CommitTools, TheGradientCommitsEverySymmetryCopyIntoOneStep) {
  fixture::QuadScene scene;
  // The quad at x in [0, 1] mirrored across x = 0.5 is itself: a ramp in
  // scene space from the left edge to the right one is painted once as it
  // is and once mirrored, from the right edge to the left one.
  scene.surface.symmetry.axis = {true, false, false};
  scene.surface.symmetry.local_space = [] {
    mathlib::Mat4 m;
    m.cols[3] = {0.5f, 0, 0, 1};
    return m;
  }();
  scene.views.push_back(scene.views[0]);
  auto c = *scene.paint;
  c.view_projections.push_back(mathlib::Mat4::identity());
  c.view_directions.push_back({0, 0, -1});
  scene.paint = std::make_shared<PaintContext>(std::move(c));
  ToolOptions options = ToolOptions::of_kind(4);
  options.get_if<GradientOptions>()->gradient_module.space.set(GradientSpace::Scene);
  Tool tool = build_tool(options);
  ToolContext context = scene.context();
  ToolSteps steps;
  dispatch_tool_step(tool, context, pointer(0.5f, 8, PointerPhase::Press), steps);
  auto result = dispatch_tool_step(tool, context, pointer(15.5f, 8, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  const float left = scene.canvas_of(1).get_pixel(0, 8).r, right = scene.canvas_of(1).get_pixel(15, 8).r;
  EXPECT_GT(left, 0.9f);
  EXPECT_GT(right, 0.9f) << "the mirrored copy starts at the right edge";
  EXPECT_NEAR(left, right, 2.0f / 255);
}

}  // namespace
}  // namespace core::state::tool
