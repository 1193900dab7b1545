// The brush radius in the running program (Xvfb and lavapipe), driven as a
// user does, with the X server's own pointer and key events: the bracket
// keys step the radius over the model, and a brush larger than the model
// paints all of it under the stroke and shows its ring where the ring
// crosses the panel.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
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
  QUODA_REQUIRE_DISPLAY();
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
  QUODA_REQUIRE_DISPLAY();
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

// The ring of a brush larger than the model, hovered over the stand's top
// (a flat cap facing up): a horizontal circle 9 units across around the
// pointer's surface point. The camera's depth range hugs the model, so most
// of the ring lies nearer than its near plane or beyond its far one; the
// ring is drawn all the same wherever it crosses the panel: along the
// circle projected through the panel's camera the screen brightens, against
// the same screen with the pointer off the model, where no ring is drawn.
TEST(WindowBrushRadius, TheRingOfABrushLargerThanTheModelIsDrawnWhereItCrossesThePanel) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  constexpr float kRadius = 4.489f;
  testing::ScreenImage bare, ringed;
  std::optional<mathlib::Vec3> centre;
  mathlib::camera::Camera camera;
  mathlib::IVec2 size;
  float panel_x = 0, panel_y = 0, pointer_x = 0, pointer_y = 0;
  auto screen = [](StepRun& run) {
    return testing::read_screen_window(run.input->display(), run.input->x11_window(run.window));
  };
  auto panel_origin = [&](CallbackState& s) {
    const tk::Node* panel = testing::find_node(s.app, "v0");
    panel_x = static_cast<float>(panel->layout.absolute.x / tk::kLuPixel);
    panel_y = static_cast<float>(panel->layout.absolute.y / tk::kLuPixel);
  };
  const std::vector<Step> steps = {
      [&](CallbackState& s, StepRun& run, int f) {
        if (f == 0) {
          s.app.driver().post(editor::box_editor_action(editor::SelectTool{editor::ToolKind::PaintBrush}));
          s.app.driver().post(editor::box_editor_action(editor::SetToolRadius{kRadius}));
          panel_origin(s);
        }
        // Over the panel, left of the model: no surface, so no ring.
        run.input->move(panel_x + 30.0f + static_cast<float>(f % 3), run.cy);
        return f >= 20;
      },
      [&](CallbackState&, StepRun& run, int) {
        bare = screen(run);
        return true;
      },
      // A point of the stand's top cap (height 0.4, well inside its rim of
      // 0.65), the middle one of those the panel shows.
      [&](CallbackState& s, StepRun&, int) {
        const auto& viewports = s.app.state().render.viewports;
        if (viewports.empty() || viewports[0].tool_blit_slots.empty()) return false;
        const core::state::tool::ToolBlitSlot& slot = viewports[0].tool_blit_slots[0];
        std::vector<std::pair<std::int64_t, std::int64_t>> cap;
        for (std::int64_t y = 0; y < slot.resolution.y; ++y)
          for (std::int64_t x = 0; x < slot.resolution.x; ++x)
            if (const core::state::tool::ToolBlitPixel* p = slot.pixel_at(x, y);
                p && p->has_triangle() && std::abs(p->position.y - 0.4f) < 1e-3f &&
                p->position.x * p->position.x + p->position.z * p->position.z < 0.2f)
              cap.emplace_back(x, y);
        if (cap.empty()) return false;
        const auto [x, y] = cap[cap.size() / 2];
        pointer_x = panel_x + static_cast<float>(x) + 0.5f;
        pointer_y = panel_y + static_cast<float>(y) + 0.5f;
        return true;
      },
      [&](CallbackState&, StepRun& run, int f) {
        run.input->move(pointer_x, pointer_y);
        return f >= 20;
      },
      [&](CallbackState& s, StepRun& run, int) {
        ringed = screen(run);
        const auto& v = s.app.state().render.viewports[0];
        camera = v.render_camera;
        size = v.render_size;
        const core::state::tool::ToolBlitSlot& slot = v.tool_blit_slots[0];
        if (const auto* p = slot.pixel_at(static_cast<std::int64_t>(pointer_x - panel_x),
                                          static_cast<std::int64_t>(pointer_y - panel_y));
            p && p->has_triangle())
          centre = p->position;
        return true;
      },
  };
  ASSERT_TRUE(run_steps(steps)) << "the program never showed the demonstration model";
  ASSERT_TRUE(centre) << "the pointer is not over the stand's top";
  ASSERT_FALSE(bare.pixels.empty() || ringed.pixels.empty());

  // The circle through the panel's camera, in window pixels: the points in
  // the panel's middle (clear of the navigation buttons and the status bar)
  // and well before the camera.
  const mathlib::Mat4 m = camera.view_projection_matrix({size.x, size.y});
  int checked = 0, bright = 0;
  for (int i = 0; i < 720; ++i) {
    const float f = static_cast<float>(i) * 6.2831855f / 720.0f;
    const mathlib::Vec3 q = *centre + mathlib::Vec3{std::sin(f), 0.0f, std::cos(f)} * kRadius;
    const mathlib::Vec4 clip = m * mathlib::Vec4{q.x, q.y, q.z, 1.0f};
    if (clip.w < 0.1f) continue;
    const float x = panel_x + (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(size.x);
    const float y = panel_y + (0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(size.y);
    if (x < panel_x + 0.2f * static_cast<float>(size.x) || x > panel_x + 0.7f * static_cast<float>(size.x) ||
        y < panel_y + 10.0f || y > panel_y + static_cast<float>(size.y) - 60.0f)
      continue;
    ++checked;
    // A one-pixel line covers at least half of the pixel nearest to it.
    int gain = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = static_cast<int>(std::floor(x)) + dx, py = static_cast<int>(std::floor(y)) + dy;
        const auto a = ringed.at(px, py), b = bare.at(px, py);
        if (!a || !b) continue;
        auto sum = [](std::uint32_t c) { return static_cast<int>((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)); };
        gain = std::max(gain, sum(*a) - sum(*b));
      }
    if (gain >= 120) ++bright;
  }
  ASSERT_GT(checked, 40) << "the ring does not cross the panel's middle";
  EXPECT_GE(bright, checked * 9 / 10) << bright << " of " << checked << " points of the ring are drawn";
}

}  // namespace
}  // namespace launcher
