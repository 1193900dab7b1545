// Who gets a drag over a viewport panel, through the toolkit's frame over a
// real core state: while the navigation key is held, the camera, wherever
// the press lands; otherwise the tool; and a stroke already running when
// the key goes down keeps the pointer to its release. Events come in before
// one frame, as they do when a frame lasts longer than the gesture (a hand
// lets Space go a moment after the release, and the key goes up before that
// frame hands the panel's actions to the editor), or a frame after each.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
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
    framed_origin = state->model.layout.panels[0].camera_3d.origin;
  }

  /// Puts the camera back where the fixture framed it, idle.
  void reframe() {
    auto& scene_camera = state->model.layout.panels[0].camera_3d;
    scene_camera.camera = framed;
    scene_camera.origin = framed_origin;
    core::state::viewport::panel_runtime(state->model.layout.panels[0]).controller.state =
        camera::controller::Idle{};
  }

  void build_scene() {
    core::state::interaction_fixture::add_quad_scene(*state, 3.0f);
    state->model.layout.panels[0].camera_3d.origin = {0.5f, 0.5f, 0.0f};
  }

  const mathlib::camera::Camera& camera() { return state->model.layout.panels[0].camera_3d.camera; }
  /// The colour canvas's texels with some paint.
  int painted() {
    const auto& canvas = *state->model.texture_sets[0].layers[0].domain_storages[1].canvas();
    int n = 0;
    for (std::uint64_t y = 0; y < 64; ++y)
      for (std::uint64_t x = 0; x < 64; ++x) n += canvas.get_pixel(x, y).a > 0.0f;
    return n;
  }
  /// The panel's tool view as the GPU would draw it (the harness has none):
  /// the quad in the middle third, its UV following x to the right and y up.
  void draw_tool_view() {
    auto& v = state->render.viewports[0];
    core::state::interaction_fixture::draw_quad_tool_view(
        v, v.render_size.x, v.render_size.y, [](float x, float y) -> std::optional<mathlib::Vec2> {
          const mathlib::Vec2 at{(x - 100) / 100, (200 - y) / 100};
          if (at.x < 0 || at.x > 1 || at.y < 0 || at.y > 1) return std::nullopt;
          return at;
        });
  }
  float width() { return std::get<mathlib::camera::Orthographic>(camera().projection).width; }

  mathlib::camera::Camera framed;
  mathlib::Vec3 framed_origin;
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
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reframe();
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

enum class Frames { AfterEachEvent, OneForAll };

// Space goes down during a stroke on the model and comes up after the
// mouse: the stroke paints on while the key is held, ends at the release as
// one undo step and leaves the editor idle; the next drag with Space held
// (the key let go and pressed again, or still held from the stroke) turns
// the camera and paints nothing.
TEST_F(ViewportNavigation, AStrokeRunningWhenSpaceGoesDownEndsAtItsReleaseAndTheNextSpaceDragNavigates) {
  struct Row {
    const char* name;
    Frames frames;
    bool space_held_between;
  };
  const Row rows[] = {
      {"a frame after each event, Space pressed again", Frames::AfterEachEvent, false},
      {"a frame after each event, Space still held", Frames::AfterEachEvent, true},
      {"one frame for all, Space pressed again", Frames::OneForAll, false},
      {"one frame for all, Space still held", Frames::OneForAll, true},
  };
  ASSERT_EQ(state->render.viewports[0].render_size, (mathlib::IVec2{kSide, kSide}));
  draw_tool_view();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reframe();
    const auto step = [&] {
      if (r.frames == Frames::AfterEachEvent) h.frame();
    };
    state->model.texture_sets[0].layers[0].domain_storages[1] = core::model::layer::DomainStorage::canvas(
        core::state::tool::fixture::canvas(core::model::layer::PixelKind::Rgba8, 64, 64));
    const std::size_t steps = state->history.undo_steps().size();

    h.press(110, 150);
    step();
    h.move(120, 150);
    step();
    h.key_down(kSpace);
    step();
    for (int i = 1; i <= 4; ++i) {
      h.move(120.0f + 15.0f * i, 150);
      step();
    }
    h.release(180, 150);
    step();
    if (!r.space_held_between) {
      h.key_up(kSpace);
      step();
    }
    h.frame();
    EXPECT_EQ(state->editor.interaction, core::state::editor::InteractionState::Idle) << "no stroke left running";
    EXPECT_EQ(state->history.undo_steps().size(), steps + 1) << "the stroke's one undo step";
    const int painted_by_stroke = painted();
    EXPECT_GT(painted_by_stroke, 0);
    EXPECT_EQ(camera().forward, framed.forward) << "the camera stays during the stroke";

    if (!r.space_held_between) {
      h.key_down(kSpace);
      step();
    }
    h.press(130, 140);
    step();
    for (int i = 1; i <= 5; ++i) {
      h.move(130.0f + 10.0f * i, 140.0f + 10.0f * i);
      step();
    }
    h.release(180, 190);
    step();
    h.key_up(kSpace);
    h.frame();
    EXPECT_NE(camera().forward, framed.forward) << "the Space drag turns the camera";
    EXPECT_EQ(painted(), painted_by_stroke) << "and paints nothing";
    EXPECT_EQ(state->history.undo_steps().size(), steps + 1);
    EXPECT_EQ(state->editor.interaction, core::state::editor::InteractionState::Idle);
  }
}

}  // namespace
}  // namespace ui
