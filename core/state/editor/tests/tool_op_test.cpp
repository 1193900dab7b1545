/*
 * Checks how tools are chosen and how the brush radius is reset and stepped, none of which is
 * checked as a document edit except that selecting records no undo step. A selection sets both the
 * selected and the active tool; an override changes only the active one, so restoring can go back
 * to the selected tool. Radii are kept in slots, and a step in pixels is converted to scene or UV
 * units through the hovered panel's camera and render width.
 */
#include "core/state/editor/tool_op.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using core::model::ViewportSceneContent;

class ToolOps : public EditorTest {
 protected:
  std::shared_ptr<core::state::tool::ToolPreset> brush = host.make_tool(ToolKind::PaintBrush);
  std::shared_ptr<core::state::tool::ToolPreset> sampler_a = host.make_tool(ToolKind::Sampler);
  std::shared_ptr<core::state::tool::ToolPreset> sampler_b = host.make_tool(ToolKind::Sampler);
  std::shared_ptr<core::state::tool::ToolPreset> selection = host.make_tool(ToolKind::TriangleSelection);

  // The order matters: sampler_a stands before sampler_b, so it is the one found when no sampler
  // has been chosen yet.
  void SetUp() override { editor.tools.presets = {brush, sampler_a, sampler_b, selection}; }
  ToolChoice& tools() { return editor.tools; }
  float radius(int slot) const { return editor.global_tool_state.radius[static_cast<std::size_t>(slot)].get(); }
};

TEST_F(ToolOps, SelectByKindAndPreset) {
  dispatch(SelectTool{ToolKind::Fill});
  EXPECT_EQ(tools().selected, nullptr) << "no instance of that kind";
  dispatch(SelectTool{ToolKind::Sampler});
  EXPECT_EQ(tools().selected, sampler_a) << "the first preset of the kind";
  EXPECT_EQ(tools().active, sampler_a);
  EXPECT_EQ(tools().slots[7], nullptr) << "selecting by kind does not write the slot";

  // Choosing a preset directly is what fills the slot. Going to the brush and back then shows that
  // selecting by kind reads the slot before it searches the list.
  dispatch(SelectToolPreset{sampler_b});
  EXPECT_EQ(tools().slots[7], sampler_b);
  dispatch(SelectTool{ToolKind::PaintBrush});
  dispatch(SelectTool{ToolKind::Sampler});
  EXPECT_EQ(tools().selected, sampler_b) << "the kind's last chosen preset";
  EXPECT_EQ(tools().active, sampler_b);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(ToolOps, OverrideAndRestore) {
  // With nothing selected there is no tool to go back to, and the active tool stays null.
  dispatch(RestorePreviousTool{});
  EXPECT_EQ(tools().active, nullptr);

  dispatch(SelectTool{ToolKind::PaintBrush});
  dispatch(OverrideTool{ToolOverride::Sampler});
  EXPECT_EQ(tools().selected, brush);
  EXPECT_EQ(tools().active, sampler_a);
  dispatch(OverrideTool{ToolOverride::Fill});
  EXPECT_EQ(tools().active, sampler_a) << "no fill preset: nothing";
  dispatch(RestorePreviousTool{});
  EXPECT_EQ(tools().active, brush);

  dispatch(SelectTool{ToolKind::TriangleSelection});
  dispatch(OverrideTool{ToolOverride::Sampler});
  EXPECT_EQ(tools().active, selection) << "triangle selection is never overridden";

  // The override pair passes the guard of a busy editor.
  dispatch(SelectTool{ToolKind::PaintBrush});
  // A temporary tool must be able to come and go during a stroke, while a lasting selection must
  // wait for its end.
  editor.interaction = InteractionState::ToolStroke;
  dispatch(OverrideTool{ToolOverride::Sampler});
  EXPECT_EQ(tools().active, sampler_a);
  dispatch(SelectTool{ToolKind::TriangleSelection});
  EXPECT_EQ(tools().selected, brush) << "refused while a stroke runs";
  dispatch(RestorePreviousTool{});
  EXPECT_EQ(tools().active, brush);
}

TEST_F(ToolOps, ResetRadius) {
  editor.global_tool_state.radius[1].overwrite(3.0f);
  dispatch(ResetToolRadius{});
  EXPECT_FLOAT_EQ(radius(0), 0.1f);
  EXPECT_FLOAT_EQ(radius(1), 0.1f);
  EXPECT_FLOAT_EQ(radius(2), 0.1f);

  model.layout.panels[0].content = ViewportSceneContent::Uv2d;
  editor.last_hover_pointer = PointerAnchor{{10, 10}, 0, 0};
  dispatch(ResetToolRadius{});
  // Each side of the bounds is 1 long, so their diagonal is the square root of 3 and a tenth of it
  // is about 0.173.
  EXPECT_NEAR(radius(0), 0.1f * std::sqrt(3.0f), 1e-6f) << "the UV bounds span -0.5 to 0.5 on every axis";
  EXPECT_FLOAT_EQ(radius(1), 0.1f);
}

TEST_F(ToolOps, StepRadius) {
  auto& panel = model.layout.panels[0];
  editor.global_tool_state.radius[0].overwrite(1.0f);
  dispatch(StepToolRadius{2.0f});
  EXPECT_FLOAT_EQ(radius(0), 1.0f) << "no hovered panel";

  editor.last_hover_pointer = PointerAnchor{{10, 10}, 0, 0};
  dispatch(StepToolRadius{2.0f});
  EXPECT_FLOAT_EQ(radius(0), 1.0f) << "no runtime viewport";

  // A width of 0 gives no units per pixel. The radius falls to 0 instead of keeping its value, so
  // it is set to 1 again before the next case.
  host.render_sizes = {{0, 100}};
  dispatch(StepToolRadius{2.0f});
  EXPECT_EQ(radius(0), 0.0f) << "no render width yet";

  // 1000 pixels across a view of 10 units: 2 pixels are 0.02.
  host.render_sizes = {{1000, 500}};
  editor.global_tool_state.radius[0].overwrite(1.0f);
  panel.camera_3d.camera.projection = mathlib::camera::Orthographic{10.0f};
  dispatch(StepToolRadius{2.0f});
  EXPECT_FLOAT_EQ(radius(0), 1.02f);

  // The UV slot, measured on a UV panel's camera.
  editor.interaction_content = ViewportSceneContent::Uv2d;
  panel.content = ViewportSceneContent::Uv2d;
  // 5 units over 1000 pixels are 0.005 per pixel, so -50 pixels take 0.25 from 0.5.
  panel.camera_2d.camera.size = 5.0f;
  editor.global_tool_state.radius[1].overwrite(0.5f);
  dispatch(StepToolRadius{-50.0f});
  EXPECT_FLOAT_EQ(radius(1), 0.25f);

  // Perspective: at depth 10 a 90 degree view 1000 x 500 shows 40 units
  // across, 0.04 per pixel.
  editor.interaction_content = ViewportSceneContent::Scene3d;
  panel.content = ViewportSceneContent::Scene3d;
  panel.camera_3d.camera = mathlib::camera::Camera{};
  panel.camera_3d.camera.position = {0, 0, 10};
  // The angle is vertical: at depth 10 the view is 2 * 10 * tan(45 degrees) = 20 units high, and
  // twice that wide at 1000 x 500.
  panel.camera_3d.camera.projection = mathlib::camera::Perspective{1.5707964f};
  panel.camera_3d.origin = {0, 0, 0};
  dispatch(StepToolRadius{10.0f});
  // Slot 0 still holds 1.02 from the orthographic case, since the UV step changed only slot 1. Ten
  // pixels add 0.4.
  EXPECT_NEAR(radius(0), 1.02f + 0.4f, 1e-4f);

  // An origin behind the camera: a degenerate depth.
  panel.camera_3d.origin = {0, 0, 20};
  dispatch(StepToolRadius{10.0f});
  EXPECT_EQ(radius(0), 0.0f);
}

}  // namespace
}  // namespace editor_test
