// Framing a panel the first time it shows a content kind: once per kind,
// what it shows brought into view at the panel's aspect, nothing for a panel
// with nothing to show, and not before the panel has its size.

#include "core/state/viewport/framing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/model/model.hpp"
#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/editor/panel_op.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/tests/screen_box.hpp"
#include "core/state/viewport/viewport.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state::viewport {
namespace {

using model::ViewportSceneContent;
using mathlib::Vec3;
using testing::ScreenBox;
using testing::screen_box;

class FirstShowFraming : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit::core::PlatformInputState::install(input);
    viewports.resize(1);
  }
  void TearDown() override { toolkit::core::PlatformInputState::install(nullptr); }

  // A unit square plane at z = 0 about the origin, facing +z.
  void add_plane() {
    model::MeshSurface s = model::surface::make_surface(model::surface::build_plane_mesh(2, 2, 0.0f));
    ASSERT_TRUE(model::surface::rebuild_caches(s, {}, true));
    model.surfaces.surfaces.push_back(std::move(s));
    model::surface::resolve_effective_visibility(model.surfaces);
  }
  void size_panel(int width, int height) { viewports[0].set_display_size(width * 256, height * 256, 1.0f); }
  void frame_first_shown() {
    frame_first_shown_contents(
        model, viewports, [this](std::size_t i) { return editor::content_bounds(model, i); }, false);
  }
  // Runs the panel's camera until its travel has ended.
  void settle() {
    for (int i = 0; i < 40; ++i)
      tick_panel_camera(panel(), viewports[0], model, std::nullopt, std::chrono::milliseconds(10));
    ASSERT_TRUE(panel_runtime(panel()).controller.is_idle());
  }
  const std::vector<ViewportSceneContent>& framed() { return panel_runtime(panel()).framed; }
  model::Panel& panel() { return model.layout.panels[0]; }

  std::shared_ptr<toolkit::core::PlatformInputState> input = std::make_shared<toolkit::core::PlatformInputState>();
  model::Model model = model::Model::make_empty();
  std::vector<Viewport> viewports;
};

// 3D, then UV, then 3D again: the UV square is framed the first time the
// panel shows it, the 3D scene is not framed a second time.
TEST_F(FirstShowFraming, OncePerContentKind) {
  add_plane();
  size_panel(200, 100);
  // Far away: the plane is a speck.
  panel().camera_3d.camera.position = {0, 0, 60};
  frame_first_shown();
  EXPECT_EQ(framed(), (std::vector{ViewportSceneContent::Scene3d}));
  settle();
  const ScreenBox plane = screen_box(viewports[0], {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0});
  EXPECT_TRUE(plane.inside());
  EXPECT_GT(plane.share().y, 0.5f) << "the plane fills most of the panel's height";

  // The user moves away; the panel switches to the UV view and back.
  panel().camera_3d.camera.position = {0, 0, 60};
  panel().content = ViewportSceneContent::Uv2d;
  frame_first_shown();
  settle();
  EXPECT_EQ(framed(), (std::vector{ViewportSceneContent::Scene3d, ViewportSceneContent::Uv2d}));
  const ScreenBox square = screen_box(viewports[0], {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0});
  EXPECT_TRUE(square.inside());
  // A margin of 1.2 about the square, whose height limits a panel twice as
  // wide as high: it covers 1 / 1.2 of the height and half that of the width.
  EXPECT_NEAR(square.share().y, 1 / 1.2f, 1e-4f);
  EXPECT_NEAR(square.share().x, 0.5f / 1.2f, 1e-4f);

  panel().content = ViewportSceneContent::Scene3d;
  frame_first_shown();
  EXPECT_TRUE(panel_runtime(panel()).controller.is_idle()) << "no second framing of the 3D scene";
  EXPECT_EQ(panel().camera_3d.camera.position, (Vec3{0, 0, 60}));
  EXPECT_EQ(framed().size(), 2u);
}

// A panel laid out after the framing's first chance still frames at its own
// aspect: it waits for its size.
TEST_F(FirstShowFraming, APanelWithoutItsSizeWaits) {
  panel().content = ViewportSceneContent::Uv2d;
  frame_first_shown();
  EXPECT_TRUE(framed().empty());
  EXPECT_TRUE(panel_runtime(panel()).controller.is_idle());
  EXPECT_EQ(panel().camera_2d.camera.size, 10.0f);

  size_panel(300, 100);
  frame_first_shown();
  settle();
  const ScreenBox square = screen_box(viewports[0], {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0});
  EXPECT_TRUE(square.inside());
  EXPECT_NEAR(square.share().y, 1 / 1.2f, 1e-4f) << "framed at the aspect 3, not 1";
}

// Nothing to show: the kind counts as framed, the camera stays as it is.
TEST_F(FirstShowFraming, NothingToShowIsNotFramed) {
  size_panel(200, 100);
  const Vec3 start = panel().camera_3d.camera.position;
  frame_first_shown();
  EXPECT_EQ(framed(), (std::vector{ViewportSceneContent::Scene3d})) << "a 3D panel without mesh data";
  EXPECT_TRUE(panel_runtime(panel()).controller.is_idle());
  EXPECT_EQ(panel().camera_3d.camera.position, start);

  model::ImageReference image;
  image.resolution = {4, 2};
  image.scale = 1.0f;
  image.visible = false;
  model.references.images.push_back(image);
  panel().content = ViewportSceneContent::ReferenceBoard;
  frame_first_shown();
  EXPECT_EQ(framed().size(), 2u);
  EXPECT_TRUE(panel_runtime(panel()).controller.is_idle()) << "a board whose images are all hidden";
  EXPECT_EQ(panel().camera_reference_board.camera.size, 10.0f);
}

// While a modal interaction holds the editor, nothing is framed and no
// kind is noted.
TEST_F(FirstShowFraming, NotDuringAModal) {
  add_plane();
  size_panel(200, 100);
  frame_first_shown_contents(
      model, viewports, [this](std::size_t i) { return editor::content_bounds(model, i); }, true);
  EXPECT_TRUE(framed().empty());
  EXPECT_TRUE(panel_runtime(panel()).controller.is_idle());
}

}  // namespace
}  // namespace core::state::viewport
