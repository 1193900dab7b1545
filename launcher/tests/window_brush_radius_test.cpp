// The brush radius in the running program (Xvfb and lavapipe), driven as a
// user does, with the X server's own pointer and key events: the bracket
// keys step the radius over the model, and a brush larger than the model
// paints all of it under the stroke.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "launcher/callbacks.hpp"
#include "mathlib/camera/camera.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers define macros such as `None`: after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using testing::Mouse;
using testing::StepRun;
using testing::Step;
using testing::run_steps;
using testing::wait;

// World units per screen pixel at the 3D panel's orbit origin: what a
// pixel of the brush ring measures there.
float units_per_pixel_at_origin(const core::state::State& state) {
  if (state.render.viewports.empty() || state.model.layout.panels.empty()) return 0.0f;
  const auto& v = state.render.viewports[0];
  return mathlib::camera::world_units_per_pixel(v.render_camera, state.model.layout.panels[0].camera_3d.origin,
                                                {v.render_size.x, v.render_size.y});
}

// "]" and "[" step the brush radius by two screen pixels a press, measured
// in the panel under the pointer: five presses of "]" over the model grow it
// by ten pixels, five of "[" take it back.
TEST(WindowBrushRadius, TheBracketKeysStepTheRadiusTwoPixelsAPress) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  std::optional<float> start, grown, shrunk;
  float per_pixel = 0;
  auto radius = [](CallbackState& s) { return s.app.state().editor.global_tool_state.radius[0].get(); };
  auto presses = [](KeySym key) {
    // Five presses, each held for two frames and let go for two.
    return [key](CallbackState&, StepRun& run, int f) {
      if (f < 20 && f % 2 == 0) run.input->hold_key(key, f % 4 == 0);
      return f >= 20;
    };
  };
  const std::vector<Step> steps = {
      [](CallbackState& s, StepRun& run, int f) {
        if (f == 0) s.app.driver().post(editor::box_editor_action(editor::SelectTool{editor::ToolKind::PaintBrush}));
        // The pointer rests over the model, a pixel further each frame.
        run.input->move(run.cx + static_cast<float>(f % 3), run.cy);
        return f >= 10;
      },
      // The server's first key event reaches the program as its keyboard's
      // first (and may only tell it the key map): a key bound to nothing.
      [](CallbackState&, StepRun& run, int f) {
        if (f < 4 && f % 2 == 0) run.input->hold_key(XK_Control_L, f == 0);
        return f >= 4;
      },
      wait(10),
      [&](CallbackState& s, StepRun&, int) {
        start = radius(s);
        per_pixel = units_per_pixel_at_origin(s.app.state());
        return true;
      },
      presses(XK_bracketright),
      wait(10),
      [&](CallbackState& s, StepRun&, int) {
        grown = radius(s);
        return true;
      },
      presses(XK_bracketleft),
      wait(10),
      [&](CallbackState& s, StepRun&, int) {
        shrunk = radius(s);
        return true;
      },
  };
  ASSERT_TRUE(run_steps(steps)) << "the program never showed the demonstration model";
  ASSERT_TRUE(start && grown && shrunk);
  ASSERT_GT(per_pixel, 0.0f);
  EXPECT_NEAR((*grown - *start) / per_pixel, 10.0f, 0.05f) << "radius " << *start << " -> " << *grown;
  EXPECT_NEAR(*shrunk, *start, 1e-4f * *start) << "after five presses of [";
}


// Spacing is a fraction of the radius: a brush of radius 4.489 (larger
// than the whole model, about 2.3 units across) spaces its dabs 0.9 units
// apart, more than a short stroke across the model goes. Such a stroke
// still paints what lies under the brush: the whole model.
TEST(WindowBrushRadius, ABrushLargerThanTheModelPaintsAllOfItUnderAShortStroke) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  std::size_t before = 0, after = 0, steps_before = 0, steps_after = 0;
  int moves = 0;
  // Opaque red over what the layers held: red well above green and blue.
  auto red = [](const mathlib::color::Color& c) { return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f; };
  const std::vector<Step> steps = {
      [](CallbackState& s, StepRun& run, int f) {
        if (f == 0) {
          testing::choose_brush_colour(s.app, {1, 0, 0, 1});
          s.app.driver().post(editor::box_editor_action(editor::SetToolRadius{4.489f}));
        }
        run.input->move(run.cx - 15 + static_cast<float>(f % 3), run.cy);
        return f >= 10;
      },
      [&](CallbackState& s, StepRun& run, int) {
        steps_before = s.app.state().history.undo_steps().size();
        before = testing::count_texels(s.app.state().model, red);
        run.input->mouse(Mouse::Press, run.cx - 15, run.cy);
        return true;
      },
      // Thirty pixels across the model, three a frame.
      [&](CallbackState&, StepRun& run, int) {
        ++moves;
        run.input->mouse(moves < 10 ? Mouse::Drag : Mouse::Release, run.cx - 15 + 3.0f * static_cast<float>(moves),
                         run.cy);
        return moves == 10;
      },
      wait(30),
      [&](CallbackState& s, StepRun&, int) {
        after = testing::count_texels(s.app.state().model, red);
        steps_after = s.app.state().history.undo_steps().size();
        return true;
      },
  };
  ASSERT_TRUE(run_steps(steps)) << "the program never showed the demonstration model";
  // One dab over the whole model paints millions of texels (the stroke
  // with no dab painted none).
  EXPECT_GT(after, before + 1'000'000u) << "before " << before;
  EXPECT_EQ(steps_after, steps_before + 1) << "the stroke is one undo step";
}
}  // namespace
}  // namespace launcher
