#include "core/state/tool/commit_tools.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>
#include <vector>

#include "commit_tools_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;

// Pushes a gradient from view pixel `from` to `to` onto `history` and undoes
// it on a model holding `layer`, leaving one step to redo.
void leave_one_redo(const model::layer::CanvasLayer& layer, ToolContext& context, history::History& history,
                    mathlib::Vec2 from, mathlib::Vec2 to) {
  ToolSteps steps;
  Tool earlier = build_tool(ToolOptions::of_kind(4));
  dispatch_tool_step(earlier, context, pointer(from.x, from.y, PointerPhase::Press), steps);
  history.push(dispatch_tool_step(earlier, context, pointer(to.x, to.y, PointerPhase::Release), steps).recorder);
  model::Model model;
  model.texture_sets.push_back(model::TextureSet{});
  model.texture_sets[0].layers.push_back(layer);
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  ASSERT_EQ(history.redo_steps().size(), 1u);
}

TEST(CommitTools, AReleaseWithoutItsPressMakesNoStep) {
  for (std::uint8_t code : {4, 5, 8, 9, 10}) {  // gradient, shape clip, filter, stamp, decal
    fixture::QuadScene scene;
    history::History history;
    ToolContext context = scene.context();
    context.history = &history;
    ToolSteps steps;
    // A step that was undone: its redo must survive the stray release.
    leave_one_redo(scene.layer, context, history, {4, 4}, {7, 4});  // a ramp ending left of texel (8, 8)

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

// A gesture of a commit tool whose commit changes no texel makes no step,
// as a brush stroke that painted nothing: an undo of it would visibly do
// nothing, and pushing it would empty the redo list. The same gestures
// with something to paint do make one.
TEST(CommitTools, ACommitThatChangesNoTexelMakesNoStepAndKeepsTheRedoList) {
  using mathlib::Vec2;
  struct Row {
    const char* name;
    std::uint8_t code;
    std::vector<Vec2> path;  // press, drags, release (view pixels)
    bool paints;
    std::function<void(ToolOptions&)> options = {};
    float brush_radius = 0.0f;  // world units; the decal's size
  };
  auto shape = [](ViewportShapeKind kind) {
    return [kind](ToolOptions& o) { o.get_if<ShapeClipOptions>()->viewport_shape.shape.set(kind); };
  };
  auto gradient_selection_only = [](ToolOptions& o) {
    o.get_if<GradientOptions>()->surface_influence_provider.use_selection.set(true);
  };
  const Row rows[] = {
      {"lasso along a line", 5, {{2, 2}, {8, 8}, {14, 14}}, false},
      {"lasso of two points", 5, {{4, 4}, {7, 4}}, false},
      {"lasso around the middle", 5, {{4, 4}, {12, 4}, {12, 12}, {4, 12}}, true},
      {"rectangle of no size", 5, {{8, 8}, {8, 8}}, false, shape(ViewportShapeKind::Rectangle)},
      {"rectangle beside the model", 5, {{20, 20}, {30, 30}}, false, shape(ViewportShapeKind::Rectangle)},
      {"rectangle over the model", 5, {{4, 4}, {12, 12}}, true, shape(ViewportShapeKind::Rectangle)},
      {"gradient of no length", 4, {{8, 8}, {8, 8}}, false},
      {"gradient over the selection, when nothing is selected", 4, {{2, 8}, {14, 8}}, false, gradient_selection_only},
      {"gradient across the model", 4, {{2, 8}, {14, 8}}, true},
      {"filter without a drag", 8, {{8, 8}, {8, 8}}, false},
      {"stamp of no radius", 9, {{8.5f, 8.5f}, {8.5f, 8.5f}}, false},
      {"stamp with a radius", 9, {{8.5f, 8.5f}, {12.5f, 8.5f}}, true},
      {"decal of no radius", 10, {{8.5f, 8.5f}, {8.5f, 8.5f}}, false},
      {"decal with a radius", 10, {{8.5f, 8.5f}, {8.5f, 8.5f}}, true, {}, 0.2f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::QuadScene scene;
    scene.build_hierarchy();
    for (model::TriangleState& state : scene.surface.source_triangle_states) state.selected = 0;
    PaintContext paint = *scene.paint;
    paint.brush_radius[0] = Tracked<float>(row.brush_radius);
    scene.paint = std::make_shared<PaintContext>(std::move(paint));
    history::History history;
    ToolContext context = scene.context();
    context.history = &history;
    context.camera = &scene.camera;
    // A step that was undone, whose redo an empty commit must keep.
    leave_one_redo(scene.layer, context, history, {2, 2}, {14, 2});
    const model::layer::CanvasStorage before = scene.canvas_of(1);

    Tool tool = fixture::unthrottled_tool(ToolOptions::of_kind(row.code), row.options);
    auto result = fixture::run_gesture(tool, context, row.path);
    ASSERT_TRUE(result.finished);
    bool changed = false;
    for (std::uint64_t y = 0; y < 16; ++y)
      for (std::uint64_t x = 0; x < 16; ++x) changed |= scene.canvas_of(1).get_pixel(x, y) != before.get_pixel(x, y);
    EXPECT_EQ(changed, row.paints);
    EXPECT_EQ(static_cast<bool>(result.recorder), row.paints);
    if (result.recorder) history.push(std::move(result.recorder));
    EXPECT_EQ(history.redo_steps().size(), row.paints ? 0u : 1u);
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
