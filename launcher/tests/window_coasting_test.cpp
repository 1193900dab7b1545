// A stroke begun while the 3D view still coasts after an orbit, in the
// running program (Xvfb and lavapipe) driven through the X server's mouse
// and keyboard: the press stops the view where the user saw it, and the
// paint lands under the pointer.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "camera/controller/controller.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "launcher/callbacks.hpp"
#include "mathlib/camera/camera.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process and input helpers) define macros such
// as `None`: after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using testing::act;
using testing::Step;
using testing::StepRun;
using testing::wait;

bool red(std::uint32_t c) {
  return testing::reddish((c >> 16 & 0xFFu) / 255.0f, (c >> 8 & 0xFFu) / 255.0f, (c & 0xFFu) / 255.0f);
}

// The pixels within `reach` of (x, y) that are reddish in `now` and were
// not in `before`.
int new_red_near(const testing::ScreenImage& now, const testing::ScreenImage& before, int x, int y, int reach) {
  int n = 0;
  for (int j = y - reach; j <= y + reach; ++j)
    for (int i = x - reach; i <= x + reach; ++i) {
      const auto p = now.at(i, j), q = before.at(i, j);
      if (p && q && red(*p) && !red(*q)) ++n;
    }
  return n;
}

camera::controller::CameraController& controller_of(CallbackState& s) {
  return core::state::viewport::panel_runtime(s.app.state().model.layout.panels[0]).controller;
}

const mathlib::camera::Camera& camera_of(CallbackState& s) {
  return s.app.state().model.layout.panels[0].camera_3d.camera;
}

TEST(WindowCoasting, APressWhileTheViewCoastsAfterAnOrbitStopsItAndPaintsUnderThePointer) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  // The orbit starts left of the model and sweeps right; the dab goes in
  // the panel's middle, on the model.
  struct Seen {
    bool coasting_at_press = false;
    std::optional<bool> idle_after_press;
    std::optional<mathlib::camera::Camera> after_press;
    std::optional<testing::ScreenImage> at_press, painted;
    bool camera_kept = true;
    int px = 0, py = 0;
  };
  Seen seen;
  const std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      wait(5),
      // Space held: the left button orbits.
      [](CallbackState&, StepRun& run, int f) {
        if (f == 0) run.input->hold_key(XK_space, true);
        if (f == 2) run.input->press(run.cx - 150, run.cy);
        return f >= 3;
      },
      // A quick sweep, 40 pixels a frame; Space goes up before the button,
      // and the button's release sets the view coasting.
      [](CallbackState&, StepRun& run, int f) {
        if (f < 8) {
          run.input->move(run.cx - 150 + 40.0f * static_cast<float>(f + 1), run.cy);
          return false;
        }
        if (f == 8) {
          run.input->hold_key(XK_space, false);
          return false;
        }
        run.input->release(run.cx + 170, run.cy);
        return true;
      },
      // Once the release has set the view coasting, the press in the
      // panel's middle, at once.
      [&seen](CallbackState& s, StepRun& run, int f) {
        if (!std::holds_alternative<camera::controller::Inertia>(controller_of(s).state)) {
          if (f > 3) run.failure = "the orbit's release did not set the view coasting";
          return false;
        }
        seen.coasting_at_press = true;
        seen.px = static_cast<int>(run.cx);
        seen.py = static_cast<int>(run.cy);
        seen.at_press = run.screen();
        run.input->press(run.cx, run.cy);
        return true;
      },
      // The press reaches the program within a frame or two.
      [&seen](CallbackState& s, StepRun&, int f) {
        if (f < 2) return false;
        seen.idle_after_press = controller_of(s).is_idle();
        seen.after_press = camera_of(s);
        return true;
      },
      // A short drag down (a press alone paints nothing), the release.
      [](CallbackState&, StepRun& run, int f) {
        if (f == 0) run.input->move(run.cx, run.cy + 12);
        else run.input->release(run.cx, run.cy + 12);
        return f > 0;
      },
      // Twenty frames: the view stays where the press stopped it.
      [&seen](CallbackState& s, StepRun& run, int f) {
        if (seen.after_press && camera_of(s) != *seen.after_press) seen.camera_kept = false;
        if (f < 20) return false;
        // The pointer goes away from the picture before it is read.
        run.input->move(4, 4);
        return true;
      },
      wait(5),
      [&seen](CallbackState&, StepRun& run, int) {
        seen.painted = run.screen();
        return true;
      },
  };
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(seen.coasting_at_press);
  ASSERT_TRUE(seen.idle_after_press && seen.at_press && seen.painted);
  EXPECT_TRUE(*seen.idle_after_press) << "the press ends the coasting";
  EXPECT_TRUE(seen.camera_kept) << "the view moved after the press";
  // The default brush covers some twenty pixels across: most of the box
  // round the drag is new paint, and the paint is there and not beside it.
  const int under = new_red_near(*seen.painted, *seen.at_press, seen.px, seen.py + 6, 8);
  EXPECT_GT(under, 120) << "paint under the pointer";
  const int aside = new_red_near(*seen.painted, *seen.at_press, seen.px - 80, seen.py + 6, 12) +
                    new_red_near(*seen.painted, *seen.at_press, seen.px + 80, seen.py + 6, 12);
  EXPECT_EQ(aside, 0) << "paint beside the pointer";
}

}  // namespace
}  // namespace launcher
