/*
 * Checks where stamp and decal dabs land for a pointer position, and how a stamp gesture becomes
 * one undoable step. The placement tests call stamp_place and decal_place directly; both keep
 * state in the object passed first, so the order of calls matters. The last test sends press, drag
 * and release through dispatch_tool_step, reads the preview and the canvas, then undoes the
 * recorder it got back.
 */
#include "core/state/tool/stamp.hpp"

#include <gtest/gtest.h>

#include "commit_tools_fixtures.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"
#include "core/state/tool/decal.hpp"

namespace core::state::tool {
namespace {

using fixture::pointer;
using mathlib::Vec3;

TEST(StampPlace, AnchoredAtTheFirstPlacementAndSizedByTheDrag) {
  fixture::QuadScene scene;
  const ToolContext context = scene.context();
  // Starts empty and is filled by the first placement; the later calls measure from that point,
  // whatever pointer they pass.
  StampAnchor anchor;
  const auto first = stamp_place(anchor, context, 4.5f, 8.5f);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->radius, 0.0f) << "a press without moving";
  EXPECT_FALSE(first->direction);
  EXPECT_NEAR(first->position.x, 4.5f / 16, 1e-6f);
  EXPECT_EQ(first->flow, 1.0f);
  ASSERT_EQ(first->colors.size(), 1u);
  EXPECT_EQ(first->colors[0], (model::layer::Color{1, 0, 0, 1}));

  const auto dragged = stamp_place(anchor, context, 8.5f, 8.5f);
  ASSERT_TRUE(dragged);
  // The drag covers 8.5 - 4.5 = 4 pixels, and 4 / 16 = 0.25.
  EXPECT_NEAR(dragged->radius, 0.25f, 1e-6f);
  EXPECT_NEAR(dragged->position.x, 4.5f / 16, 1e-6f) << "centred on the anchor";
  ASSERT_TRUE(dragged->direction);
  EXPECT_NEAR(dragged->direction->x, 1.0f, 1e-6f);
  EXPECT_EQ(dragged->screen_position, (mathlib::Vec2{4.5f, 8.5f})) << "the anchor's pointer";

  EXPECT_EQ(stamp_place(anchor, context, 4.5f, 8.5f)->radius, 0.0f) << "back at the anchor";
  EXPECT_FALSE(stamp_place(anchor, context, 40.0f, 8.5f)) << "nothing under the pointer";
}

TEST(DecalPlace, FixedOrFollowingThePointer) {
  fixture::QuadScene scene;
  scene.build_hierarchy();
  ToolContext context = scene.context();
  context.camera = &scene.camera;
  DecalDirection fixed;
  const auto dab = decal_place(fixed, context, 8.5f, 8.5f);
  ASSERT_TRUE(dab && dab->direction);
  EXPECT_EQ(*dab->direction, (Vec3{0, 1, 0}));
  EXPECT_NEAR(dab->position.y, 8.5f / 16, 1e-6f) << "follows the pointer";

  DecalDirection follow;
  follow.orientation_mode.set(1);
  EXPECT_FALSE(decal_place(follow, context, 4.5f, 8.5f)->direction) << "no motion yet";
  EXPECT_FALSE(decal_place(follow, context, 7.5f, 8.5f)->direction) << "3 pixels are not enough";
  // A move that is too short leaves the reference pointer where it was. From 4.5, the pointer 7.5
  // is exactly 3 pixels away and gives no direction, while 7.6 is 3.1 away and does.
  EXPECT_EQ(follow.last_pointer, (mathlib::Vec2{4.5f, 8.5f}));
  const auto moved = decal_place(follow, context, 7.6f, 8.5f);  // the slow moves add up
  ASSERT_TRUE(moved->direction);
  EXPECT_NEAR(moved->direction->x, 1.0f, 1e-5f);
  EXPECT_NEAR(moved->direction->y, 0.0f, 1e-5f);
}

TEST(StampTool, CommitsTheDabAsOneStepAndNothingOverEmptySpace) {
  fixture::QuadScene scene;
  scene.build_hierarchy();
  history::History history;
  ToolContext context = scene.context();
  context.camera = &scene.camera;
  ToolSteps steps;
  Tool tool = build_tool(ToolOptions::of_kind(9));
  // With no minimum interval, the throttle does not hold back a drag sent right after the press.
  std::get<StampTool>(tool).throttle.min_interval = {};
  dispatch_tool_step(tool, context, pointer(8.5f, 8.5f, PointerPhase::Press), steps);
  dispatch_tool_step(tool, context, pointer(11.5f, 8.5f, PointerPhase::Drag), steps);
  EXPECT_GT(scene.preview().get_pixel(8, 8).r, 0.5f) << "the preview shows the dab";
  EXPECT_EQ(scene.preview().get_pixel(1, 1).r, 0.0f);
  // Released 4 pixels from the press at (8.5, 8.5); pixel (1, 1) is about 9.9 pixels from the
  // centre, well outside.
  auto result = dispatch_tool_step(tool, context, pointer(12.5f, 8.5f, PointerPhase::Release), steps);
  ASSERT_TRUE(result.recorder);
  EXPECT_GT(scene.canvas_of(1).get_pixel(8, 8).r, 0.5f);
  EXPECT_EQ(scene.canvas_of(1).get_pixel(1, 1).r, 0.0f) << "outside the dab";

  // Over empty space: the stamp makes no step.
  scene.views[0].pixels[0] = ToolBlitPixel{};
  // A fresh tool carries nothing over from the first gesture, and pointer (0.5, 0.5) falls in the
  // pixel just cleared.
  Tool empty = build_tool(ToolOptions::of_kind(9));
  dispatch_tool_step(empty, context, pointer(0.5f, 0.5f, PointerPhase::Press), steps);
  EXPECT_FALSE(dispatch_tool_step(empty, context, pointer(0.5f, 0.5f, PointerPhase::Release), steps).recorder);

  history.push(std::move(result.recorder));
  model::Model model = scene.take_model();
  history::HistoryTarget target{model};
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model.texture_sets[0].layers[0].domain_storages[1].canvas()->get_pixel(8, 8).r, 0.0f);
}

}  // namespace
}  // namespace core::state::tool
