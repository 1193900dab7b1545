#include "core/state/editor/surface_select_op.hpp"

#include <gtest/gtest.h>

#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using core::model::surface::find_surface_runtime;

class SurfaceSelect : public EditorTest {
 protected:
  SurfaceSelect() {
    model.surfaces.surfaces.push_back(surface_of("Back"));
    // The same strip one unit nearer the viewer (+z).
    auto front = surface_of("Front");
    std::vector<mathlib::Vec3> moved;
    for (auto p : front.source_mesh.positions.span()) moved.push_back(p + mathlib::Vec3{0, 0, 1});
    front.source_mesh.positions = core::model::SharedArray<mathlib::Vec3>(std::move(moved));
    model.surfaces.surfaces.push_back(std::move(front));
    model.surfaces.active_surface_idx = 0;
    EXPECT_TRUE(core::model::surface::rebuild_surfaces(model).empty());
    // Panel 0 looks down -z at (0.3, 0.3) through its centre pixel.
    mathlib::camera::Camera camera;
    camera.position = {0.3f, 0.3f, 5.0f};
    host.panel0_view = ViewportRayCamera{camera, {101, 101}};
  }
  const core::model::SurfaceRuntime& runtime(std::size_t i) const {
    return *find_surface_runtime(model.surfaces.surfaces[i]);
  }
};

TEST_F(SurfaceSelect, SelectingMakesTheSurfaceActiveAndFlashesIt) {
  dispatch(SelectSurface{1});
  EXPECT_EQ(model.surfaces.active_surface_idx, 1u);
  EXPECT_EQ(runtime(1).highlight_color, 0xC8C86414u);  // (20, 100, 200, 200), red lowest
  EXPECT_FLOAT_EQ(runtime(1).highlight_strength, 0.6f);
  EXPECT_EQ(runtime(0).highlight_strength, 0.0f);
  EXPECT_EQ(last_label(), "Select Surface");
  EXPECT_EQ(host.full_refreshes, 1);
  EXPECT_TRUE(messages().empty());
  undo();
  EXPECT_EQ(model.surfaces.active_surface_idx, 0u);

  // The active surface again: another step, another flash.
  dispatch(SelectSurface{0});
  dispatch(SelectSurface{0});
  EXPECT_EQ(undo_count(), 2u);
  EXPECT_FLOAT_EQ(runtime(0).highlight_strength, 0.6f);

  // No such surface: nothing at all.
  dispatch(SelectSurface{2});
  EXPECT_EQ(undo_count(), 2u);
  EXPECT_EQ(model.surfaces.active_surface_idx, 0u);
}

TEST_F(SurfaceSelect, PickingSelectsTheNearestSurfaceUnderThePixel) {
  dispatch(PickSurface{0, {50, 50}});
  EXPECT_EQ(model.surfaces.active_surface_idx, 1u);
  EXPECT_EQ(last_label(), "Select Surface");

  // The front surface muted: the pick goes through to the back one.
  model.surfaces.surfaces[1].visibility_mute = true;
  core::model::surface::resolve_effective_visibility(model.surfaces);
  dispatch(PickSurface{0, {50, 50}});
  EXPECT_EQ(model.surfaces.active_surface_idx, 0u);
  EXPECT_EQ(undo_count(), 2u);

  // A pixel beside both strips, and a panel without a viewport: nothing.
  dispatch(PickSurface{0, {0, 0}});
  dispatch(PickSurface{1, {50, 50}});
  EXPECT_EQ(undo_count(), 2u);
}

}  // namespace
}  // namespace editor_test
