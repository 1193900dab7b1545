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

// The pixels within `reach` of (x, y) that are reddish in `now` and were
// not in `before`.
int new_red_near(const testing::ScreenImage& now, const testing::ScreenImage& before, int x, int y, int reach) {
  return static_cast<int>(testing::new_red_pixels(now, before, x - reach, y - reach, x + reach + 1, y + reach + 1));
}

camera::controller::CameraController& controller_of(CallbackState& s) {
  return core::state::viewport::panel_runtime(s.app.state().model.layout.panels[0]).controller;
}

const mathlib::camera::Camera& camera_of(CallbackState& s) {
  return s.app.state().model.layout.panels[0].camera_3d.camera;
}

TEST(WindowCoasting, APressWhileTheViewCoastsAfterAnOrbitStopsItAndPaintsUnderThePointer) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  // The orbit starts left of the model and sweeps right; the dab goes on
  // the model right of the panel's middle.
  struct Seen {
    mathlib::camera::Camera before_orbit;
    bool orbited = false;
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
      // A sweep, 40 pixels a frame; Space goes up halfway (the drag goes
      // on without it), then the button.
      [&seen](CallbackState& s, StepRun& run, int f) {
        if (f == 0) seen.before_orbit = camera_of(s);
        if (f == 4) run.input->hold_key(XK_space, false);
        const float x = run.cx - 150 + 40.0f * static_cast<float>(f + 1);
        if (f < 7) {
          run.input->move(x, run.cy);
          return false;
        }
        run.input->release(x, run.cy);
        return true;
      },
      // Once the orbit has ended, the view coasts on and the press in the
      // panel comes at once. The release's speed is the pointer's over its
      // last tenth of a second, which is shorter than this machine's frames
      // can be: the coasting speed of a flick is given to the controller
      // here rather than left to the frames' timing.
      [&seen](CallbackState& s, StepRun& run, int f) {
        auto& controller = controller_of(s);
        if (std::holds_alternative<camera::controller::Drag>(controller.state)) {
          if (f > 30) run.failure = "the orbit did not end";
          return false;
        }
        seen.orbited = camera_of(s) != seen.before_orbit;
        controller.state = camera::controller::Inertia{{}, {1000.0f, 0.0f}, 1.0f, 0.0f};
        // Right of the middle, on the model: a turning view carries what
        // lies there sideways.
        seen.px = static_cast<int>(run.cx) + 40;
        seen.py = static_cast<int>(run.cy);
        seen.at_press = run.screen();
        run.input->press(static_cast<float>(seen.px), run.cy);
        return true;
      },
      // The frame that took the press: the stroke has begun.
      [&seen](CallbackState& s, StepRun& run, int f) {
        if (!s.app.state().editor.running_stroke()) {
          if (f > 30) run.failure = "the press started no stroke";
          return false;
        }
        seen.idle_after_press = controller_of(s).is_idle();
        seen.after_press = camera_of(s);
        return true;
      },
      // A short drag down (a press alone paints nothing), the release.
      [&seen](CallbackState& s, StepRun& run, int f) {
        if (camera_of(s) != *seen.after_press) seen.camera_kept = false;
        const auto x = static_cast<float>(seen.px);
        if (f == 0) run.input->move(x, run.cy + 12);
        else run.input->release(x, run.cy + 12);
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
  // A small window keeps the frames short, so the coasting lasts frames.
  options.width = 640;
  options.height = 480;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  EXPECT_TRUE(seen.orbited) << "Space and the left button orbit the view";
  ASSERT_TRUE(seen.idle_after_press && seen.at_press && seen.painted);
  EXPECT_TRUE(*seen.idle_after_press) << "the press ends the coasting";
  EXPECT_TRUE(seen.camera_kept) << "the view moved after the press";
  // The paint lies under the pointer's path (the view is the one the press
  // found) and nowhere beside it.
  const int under = new_red_near(*seen.painted, *seen.at_press, seen.px, seen.py + 6, 8);
  EXPECT_GT(under, 30) << "paint under the pointer";
  const int aside = new_red_near(*seen.painted, *seen.at_press, seen.px - 80, seen.py + 6, 12) +
                    new_red_near(*seen.painted, *seen.at_press, seen.px + 80, seen.py + 6, 12);
  EXPECT_EQ(aside, 0) << "paint beside the pointer";
}

}  // namespace
}  // namespace launcher
