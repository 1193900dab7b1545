// Who gets a drag over a viewport panel, through the toolkit's frame over a
// real core state: while the navigation key is held, the camera, wherever
// the press lands; otherwise the tool. Every row's events come in before one
// frame, as they do when a frame lasts longer than the gesture (a hand lets
// Space go a moment after the release), and the key goes up before that
// frame hands the panel's actions to the editor.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/state/tests/interaction_fixture.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/viewport.hpp"
#include "panel_test_support.hpp"
#include "ui/partials/viewport_panel.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
using mathlib::Vec3;

constexpr std::uint32_t kSpace = 44, kLeftCtrl = 224, kLeftShift = 225;
constexpr int kSide = 300;

// A 300 x 300 panel whose orthographic camera, three units wide, looks down
// -z at the unit quad of the active surface: the quad fills the middle third
// of the panel (pixels 100 to 200 each way), the rest is empty background.
// The surface's texture set has one layer with a colour canvas.
class ViewportNavigation : public testing::PanelTest {
 protected:
  ViewportNavigation()
      : PanelTest([](const core::state::State& s) { return partials::build_viewport_panel(s, 0); }, {kSide, kSide}) {
    build_scene();
    show();
    framed = camera();
  }

  void build_scene() {
    core::state::interaction_fixture::add_quad_scene(*state, 3.0f);
    state->model.layout.panels[0].camera_3d.origin = {0.5f, 0.5f, 0.0f};
  }

  const mathlib::camera::Camera& camera() { return state->model.layout.panels[0].camera_3d.camera; }
  float width() { return std::get<mathlib::camera::Orthographic>(camera().projection).width; }

  mathlib::camera::Camera framed;
};

enum class Effect { Rotated, Panned, Zoomed, ToTheTool };

// With the default navigation preset: Space rotates, Space and Shift pan,
// Space and Ctrl zoom, wherever the press lands; without Space the tool
// takes the drag. The drag goes 50 pixels right and down in five moves.
TEST_F(ViewportNavigation, WhileTheNavigationKeyIsHeldADragNavigatesWhereverItStarts) {
  struct Row {
    const char* name;
    float x, y;  // the press, panel pixels
    std::vector<std::uint32_t> keys;
    Effect effect;
  };
  const Row rows[] = {
      {"Space, press on the background", 30, 40, {kSpace}, Effect::Rotated},
      {"Space, press on the model", 130, 140, {kSpace}, Effect::Rotated},
      {"Space and Shift, press on the background", 30, 40, {kSpace, kLeftShift}, Effect::Panned},
      {"Space and Shift, press on the model", 130, 140, {kSpace, kLeftShift}, Effect::Panned},
      {"Space and Ctrl, press on the background", 30, 40, {kSpace, kLeftCtrl}, Effect::Zoomed},
      {"Space and Ctrl, press on the model", 130, 140, {kSpace, kLeftCtrl}, Effect::Zoomed},
      {"no key, press on the background", 30, 40, {}, Effect::ToTheTool},
      {"no key, press on the model", 130, 140, {}, Effect::ToTheTool},
  };
  ASSERT_EQ(state->render.viewports[0].logical_size, (mathlib::IVec2{kSide, kSide}));
  auto& scene_camera = state->model.layout.panels[0].camera_3d;
  const auto framed_origin = scene_camera.origin;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    scene_camera.camera = framed;
    scene_camera.origin = framed_origin;
    core::state::viewport::panel_runtime(state->model.layout.panels[0]).controller.state =
        camera::controller::Idle{};
    state->editor.last_pointer.reset();
    const std::size_t steps = state->history.undo_steps().size();
    {
      core::state::viewport::PanelCameraScene scene(state->model.layout.panels[0], state->render.viewports[0],
                                                    state->model);
      const bool on_model = r.x > 100 && r.x < 200 && r.y > 100 && r.y < 200;
      ASSERT_EQ(scene.pick(r.x, r.y).has_value(), on_model) << "the press lands where the row says";
    }

    for (std::uint32_t k : r.keys) h.key_down(k);
    h.press(r.x, r.y);
    for (int i = 1; i <= 5; ++i) h.move(r.x + 10.0f * i, r.y + 10.0f * i);
    h.release(r.x + 50, r.y + 50);
    for (auto k = r.keys.rbegin(); k != r.keys.rend(); ++k) h.key_up(*k);
    h.frame();

    const mathlib::camera::Camera& now = camera();
    const bool turned = now.forward != framed.forward;
    const bool moved = now.position != framed.position;
    const bool zoomed = width() < 3.0f;
    switch (r.effect) {
      case Effect::Rotated: EXPECT_TRUE(turned); break;
      case Effect::Panned:
        EXPECT_FALSE(turned);
        EXPECT_TRUE(moved);
        EXPECT_FALSE(zoomed);
        break;
      case Effect::Zoomed:
        EXPECT_FALSE(turned);
        EXPECT_TRUE(zoomed);
        break;
      case Effect::ToTheTool:
        EXPECT_FALSE(turned || moved || zoomed) << "the camera stays";
        break;
    }
    // The tool's anchors follow only the samples it is given.
    EXPECT_EQ(state->editor.last_pointer.has_value(), r.effect == Effect::ToTheTool) << "the tool saw the drag";
    if (r.effect != Effect::ToTheTool) {
      EXPECT_EQ(state->history.undo_steps().size(), steps) << "no undo step";
    }
    EXPECT_EQ(state->editor.interaction, core::state::editor::InteractionState::Idle);
  }
}

}  // namespace
}  // namespace ui
