// Navigating the 3D view with the navigation key in the running program
// (Xvfb and lavapipe), driven through the X server's keyboard and mouse
// over two quads side by side: while Space is held, a drag moves the camera
// wherever it starts, on a quad or in the empty gap between them, and the
// brush never sees it; a stroke running when Space goes down ends at its
// release and the next Space drag orbits.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera/controller/controller.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "filesys/persistent_file.hpp"
#include "filesys/testing/temp_tree.hpp"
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

namespace editor = core::state::editor;
using testing::Step;
using testing::StepRun;
using testing::wait;

// Two quads side by side facing the view whose `right` and `up` axes (in
// the world) are given, with a gap between them as wide as each: x in
// [-1.5, -0.5] and [0.5, 1.5], y in [-0.5, 0.5] along those axes; each has
// half of the texture. An OBJ file's text.
std::string two_quads_obj(mathlib::Vec3 right, mathlib::Vec3 up) {
  std::string out;
  auto vertex = [&](float x, float y, float u, float v) {
    const mathlib::Vec3 p = right * x + up * y;
    out += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    out += "vt " + std::to_string(u) + " " + std::to_string(v) + "\n";
  };
  for (const float left : {-1.5f, 0.5f}) {
    const float u0 = left < 0.0f ? 0.0f : 0.5f;
    vertex(left, -0.5f, u0, 0.0f);
    vertex(left + 1.0f, -0.5f, u0 + 0.5f, 0.0f);
    vertex(left + 1.0f, 0.5f, u0 + 0.5f, 1.0f);
    vertex(left, 0.5f, u0, 1.0f);
  }
  out += "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 5/5 6/6 7/7\nf 5/5 7/7 8/8\n";
  return out;
}

// The steps that put the two quads in place of the demonstration model:
// made facing the 3D panel's camera into `folder`, imported as a second
// surface with the demonstration's texture set, made the active surface,
// the demonstration model muted and the panel framed on the quads.
std::vector<Step> show_two_quads(const filesys::testing::TempTree& folder) {
  std::vector<Step> steps = {
      [&folder](CallbackState& s, StepRun& run, int) {
        const auto axes = testing::tool_view_axes(s.app.state());
        if (!axes) {
          run.failure = "no tool view to face";
          return true;
        }
        const std::filesystem::path obj = folder.file("meshes/two_quads.obj", two_quads_obj(axes->first, axes->second));
        s.app.driver().post(
            editor::box_editor_action(editor::ImportMeshSurface{filesys::PersistentFile::file_system(obj)}));
        return true;
      },
  };
  for (Step& step : testing::show_imported_surface("the quads")) steps.push_back(std::move(step));
  return steps;
}

core::model::Panel& panel_of(CallbackState& s) { return s.app.state().model.layout.panels[0]; }

// Where the quads lie in the framed view, in panel pixels: the middle of
// the gap between them and the middle of the right quad, found by casting
// the camera's rays through the panel on a 4-pixel grid.
struct Targets {
  float gap_x = 0, quad_x = 0, y = 0;
  float quad_width = 0;
  bool found = false;
};
Targets find_targets(CallbackState& s) {
  core::state::State& state = s.app.state();
  core::state::viewport::PanelCameraScene scene(panel_of(s), state.render.viewports[0], state.model);
  const auto size = scene.viewport_size();
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (float y = 0; y < static_cast<float>(size.height); y += 4)
    for (float x = 0; x < static_cast<float>(size.width); x += 4)
      if (scene.pick(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  Targets t;
  t.found = left < right;
  // The gap is the middle third of the quads' span, the right quad the last.
  t.gap_x = (left + right) / 2;
  t.quad_x = right - (right - left) / 6;
  t.quad_width = (right - left) / 3;
  t.y = (top + bottom) / 2;
  // A press there must find what the row says.
  t.found = t.found && !scene.pick(t.gap_x, t.y) && scene.pick(t.quad_x, t.y);
  return t;
}

enum class Effect { Rotated, Panned, Zoomed };

// One drag with the navigation key held: where it starts, which other
// keys are held with Space, what it should do to the camera; what it did.
struct Drag {
  std::string name;
  bool on_quad = false;
  std::vector<KeySym> keys;  // held with Space
  Effect effect = Effect::Rotated;
  mathlib::Vec2 step{24, 0};  // each of the five moves, window pixels

  mathlib::camera::Camera before{}, after{};
  std::size_t steps_before = 0, steps_after = 0, red_before = 0, red_after = 0;
  bool done = false;
};

// The panel's top-left corner in window pixels.
std::pair<float, float> panel_corner(UiApp& app) {
  const toolkit::core::Node* v0 = testing::find_node(app, "v0");
  if (!v0) return {0, 0};
  return {static_cast<float>(v0->layout.absolute.x) / toolkit::core::kLuPixel,
          static_cast<float>(v0->layout.absolute.y) / toolkit::core::kLuPixel};
}

// The step that puts the view back as framed (the first time: keeps the
// framed view and finds the targets in it) with the camera idle.
Step back_to_framed(std::shared_ptr<Targets> targets,
                    std::shared_ptr<std::optional<core::model::ViewportCamera3D>> framed) {
  return [framed, targets](CallbackState& s, StepRun& run, int) {
    auto& panel = panel_of(s);
    if (!*framed) {
      *framed = panel.camera_3d;
      *targets = find_targets(s);
      if (!targets->found) run.failure = "no gap between two quads in the view";
    }
    panel.camera_3d = **framed;
    core::state::viewport::panel_runtime(panel).controller.state = camera::controller::Idle{};
    return true;
  };
}

// The steps of one drag. The view is first put back as framed. Space (and
// the row's other keys) go down, and 0.3 s later the rest of the gesture
// comes as a hand makes it: the press, five moves of 24 pixels 30 ms apart
// (to the right: from the gap onto the right quad), the release, the keys
// up. That rest all lands within one
// frame of the program (the step holds the frame for it), as it does
// whenever a frame takes longer than the gesture (a tool view or a display
// refresh of a large window on a slow machine), so the program handles the
// press after the keys went up.
std::vector<Step> drag_steps(Drag& drag, std::shared_ptr<Targets> targets,
                             std::shared_ptr<std::optional<core::model::ViewportCamera3D>> framed) {
  auto since = std::make_shared<std::chrono::steady_clock::time_point>();
  Drag* d = &drag;
  return {
      back_to_framed(targets, framed),
      wait(10),
      [d, since](CallbackState& s, StepRun& run, int) {
        d->before = panel_of(s).camera_3d.camera;
        d->steps_before = s.app.state().history.undo_steps().size();
        d->red_before = testing::red_texels(s.app.state().model);
        run.input->hold_key(XK_space, true);
        for (KeySym k : d->keys) run.input->hold_key(k, true);
        *since = std::chrono::steady_clock::now();
        return true;
      },
      [d, since, targets](CallbackState& s, StepRun& run, int) {
        if (std::chrono::steady_clock::now() - *since < std::chrono::milliseconds(300)) return false;
        const auto [left, top] = panel_corner(s.app);
        const float x = left + (d->on_quad ? targets->quad_x : targets->gap_x), y = top + targets->y;
        run.input->press(x, y);
        for (int i = 1; i <= 5; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          run.input->move(x + d->step.x * static_cast<float>(i), y + d->step.y * static_cast<float>(i));
        }
        run.input->release(x + d->step.x * 5, y + d->step.y * 5);
        for (auto k = d->keys.rbegin(); k != d->keys.rend(); ++k) run.input->hold_key(*k, false);
        run.input->hold_key(XK_space, false);
        // Everything reaches the server before the program's next frame.
        XSync(run.input->display(), False);
        return true;
      },
      // Frames for a stroke's commit or the camera's coasting to end.
      wait(30),
      [d](CallbackState& s, StepRun&, int) {
        d->after = panel_of(s).camera_3d.camera;
        d->steps_after = s.app.state().history.undo_steps().size();
        d->red_after = testing::red_texels(s.app.state().model);
        d->done = true;
        return true;
      },
  };
}

// With the default navigation preset, Space held and the left button
// dragged turns the camera, with Shift also held it pans, with Ctrl it
// zooms, whether the press lands on a quad or in the empty gap between the
// quads; the brush paints nothing and no undo step appears. (Before, a
// gesture that came within one frame was judged by the keys held when the
// frame handled it: Space was up by then, and the brush painted the drag.)
TEST(WindowNavigation, WhileSpaceIsHeldADragNavigatesWhereverThePressLands) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  filesys::testing::TempTree folder;
  std::vector<Drag> drags = {
      {"Space, press in the gap", false, {}, Effect::Rotated},
      {"Space, press on a quad", true, {}, Effect::Rotated},
      {"Space and Shift, press in the gap", false, {XK_Shift_L}, Effect::Panned},
      {"Space and Ctrl, press in the gap, drag down", false, {XK_Control_L}, Effect::Zoomed, {0, 24}},
  };
  std::vector<Step> steps = {
      testing::act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      wait(5),
  };
  for (Step& step : show_two_quads(folder)) steps.push_back(std::move(step));
  auto targets = std::make_shared<Targets>();
  auto framed = std::make_shared<std::optional<core::model::ViewportCamera3D>>();
  for (Drag& d : drags)
    for (Step& step : drag_steps(d, targets, framed)) steps.push_back(std::move(step));
  ASSERT_TRUE(testing::run_steps(steps));
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    ASSERT_TRUE(d.done);
    const mathlib::Vec3 moved = d.after.position - d.before.position;
    const bool turned = mathlib::length(d.after.forward - d.before.forward) > 1e-3f;
    switch (d.effect) {
      case Effect::Rotated: EXPECT_TRUE(turned) << "the camera turned"; break;
      case Effect::Panned:
        EXPECT_FALSE(turned);
        // Sideways: across the view, hardly along it.
        EXPECT_GT(mathlib::length(moved), 1e-3f) << "the camera moved";
        EXPECT_LT(std::abs(mathlib::dot(moved, d.before.forward)), 0.1f * mathlib::length(moved));
        break;
      case Effect::Zoomed:
        EXPECT_FALSE(turned);
        // Dragged down: towards what it looks at.
        EXPECT_GT(mathlib::dot(moved, d.before.forward), 1e-3f) << "the camera came closer";
        break;
    }
    EXPECT_EQ(d.steps_after, d.steps_before) << "an undo step appeared";
    EXPECT_EQ(d.red_after, d.red_before) << "the brush painted";
  }
}

// A stroke on the right quad during which Space goes down, the mouse then
// let go before Space, as a hand that reaches for navigation too early
// makes it: spread over the program's frames, or all within one frame.
// What it left: whether a stroke still runs, the undo steps, the red texels.
struct SpaceStroke {
  std::string name;
  bool one_frame = false;

  std::size_t steps_before = 0, steps_after = 0, red_before = 0, red_after = 0;
  bool running_after = true;
  bool done = false;
};

// The steps of one such stroke, the view first put back as framed: the
// press a quarter of the quad left of its middle, five moves of a tenth of
// the quad to the right with Space going down after the first, the release,
// Space up. Spread, each comes three frames after the one before; within
// one frame, 30 ms apart.
std::vector<Step> space_stroke_steps(SpaceStroke& stroke, std::shared_ptr<Targets> targets,
                                     std::shared_ptr<std::optional<core::model::ViewportCamera3D>> framed) {
  using Act = std::function<void(CallbackState&, StepRun&)>;
  SpaceStroke* g = &stroke;
  auto at = [targets](CallbackState& s, int i) {
    const auto [left, top] = panel_corner(s.app);
    return std::pair{left + targets->quad_x + targets->quad_width * (-0.25f + 0.1f * static_cast<float>(i)),
                     top + targets->y};
  };
  std::vector<Act> gesture = {
      [at](CallbackState& s, StepRun& run) {
        const auto [x, y] = at(s, 0);
        run.input->press(x, y);
      },
  };
  for (int i = 1; i <= 5; ++i) {
    gesture.push_back([at, i](CallbackState& s, StepRun& run) {
      const auto [x, y] = at(s, i);
      run.input->move(x, y);
    });
    if (i == 1) gesture.push_back([](CallbackState&, StepRun& run) { run.input->hold_key(XK_space, true); });
  }
  gesture.push_back([at](CallbackState& s, StepRun& run) {
    const auto [x, y] = at(s, 5);
    run.input->release(x, y);
  });
  gesture.push_back([](CallbackState&, StepRun& run) { run.input->hold_key(XK_space, false); });

  std::vector<Step> steps = {
      back_to_framed(targets, framed),
      wait(10),
      testing::act([g](CallbackState& s, StepRun&) {
        g->steps_before = s.app.state().history.undo_steps().size();
        g->red_before = testing::red_texels(s.app.state().model);
      }),
  };
  if (g->one_frame) {
    steps.push_back(testing::act([gesture](CallbackState& s, StepRun& run) {
      for (std::size_t i = 0; i < gesture.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gesture[i](s, run);
      }
      // Everything reaches the server before the program's next frame.
      XSync(run.input->display(), False);
    }));
  } else {
    for (const Act& a : gesture) {
      steps.push_back(testing::act(a));
      steps.push_back(wait(3));
    }
  }
  steps.push_back(wait(30));
  steps.push_back(testing::act([g](CallbackState& s, StepRun&) {
    g->steps_after = s.app.state().history.undo_steps().size();
    g->red_after = testing::red_texels(s.app.state().model);
    g->running_after = s.app.state().editor.interaction != editor::InteractionState::Idle;
    g->done = true;
  }));
  return steps;
}

// Space pressed during a stroke and let go after the mouse: the stroke ends
// at its release as one undo step, no stroke is left running, and the next
// drag with Space held orbits the camera without painting. (Before, the
// camera took the samples from the moment Space went down, the release
// among them: the stroke ran on, and the camera, which waits for the editor
// to be idle, did not move.)
TEST(WindowNavigation, AStrokeRunningWhenSpaceGoesDownEndsAtItsReleaseAndTheNextSpaceDragOrbits) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  filesys::testing::TempTree folder;
  std::vector<SpaceStroke> strokes = {{"over the program's frames", false}, {"within one frame", true}};
  std::vector<Drag> drags = {
      {"Space drag after the stroke over frames", true, {}, Effect::Rotated},
      {"Space drag after the stroke within one frame", true, {}, Effect::Rotated},
  };
  std::vector<Step> steps = {
      testing::act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      wait(5),
  };
  for (Step& step : show_two_quads(folder)) steps.push_back(std::move(step));
  auto targets = std::make_shared<Targets>();
  auto framed = std::make_shared<std::optional<core::model::ViewportCamera3D>>();
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    for (Step& step : space_stroke_steps(strokes[i], targets, framed)) steps.push_back(std::move(step));
    for (Step& step : drag_steps(drags[i], targets, framed)) steps.push_back(std::move(step));
  }
  ASSERT_TRUE(testing::run_steps(steps));
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const SpaceStroke& g = strokes[i];
    SCOPED_TRACE(g.name);
    ASSERT_TRUE(g.done);
    EXPECT_FALSE(g.running_after) << "a stroke was left running";
    EXPECT_EQ(g.steps_after, g.steps_before + 1) << "the stroke's one undo step";
    EXPECT_GT(g.red_after, g.red_before) << "the stroke painted";

    const Drag& d = drags[i];
    ASSERT_TRUE(d.done);
    EXPECT_GT(mathlib::length(d.after.forward - d.before.forward), 1e-3f) << "the Space drag turned the camera";
    EXPECT_EQ(d.steps_after, d.steps_before) << "an undo step appeared";
    EXPECT_EQ(d.red_after, d.red_before) << "the brush painted";
  }
}

}  // namespace
}  // namespace launcher
