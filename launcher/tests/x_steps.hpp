#pragma once

// A window test as a list of steps over the running program's frames, with
// the X server's pointer and keys (`XInput`) as its hands. Include after
// every header of ours (X11's macros). Main thread.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
#include "program_process.hpp"
#include "x_input.hpp"

namespace launcher::testing {

/// What the steps share: the input, the window and the 3D panel's centre
/// (window pixels).
struct StepRun {
  std::unique_ptr<XInput> input;
  SDL_Window* window = nullptr;
  float cx = 0, cy = 0;
};

/// One step: called once a frame with the frames spent in it so far, until
/// it answers true.
using Step = std::function<bool(CallbackState&, StepRun&, int)>;

/// Runs `steps` once the demonstration document shows (a 1000 x 700 window),
/// then closes the window discarding changes (also after 4000 frames).
/// False when the program failed or never got through them.
inline bool run_steps(const std::vector<Step>& steps) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  StepRun run;
  std::size_t step = 0;
  int frames = 0, step_frame = 0, shown = 0;
  bool started = false;
  LaunchOptions options;
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    run.window = s.platform.window_state->window();
    if (frames == 1) place_window(run.window, 1000, 700);
    if (!started) {
      if (shows_demonstration(s.app) && ++shown >= 10) {
        const auto x11 = static_cast<::Window>(
            SDL_GetNumberProperty(SDL_GetWindowProperties(run.window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
        run.input = std::make_unique<XInput>(display, x11);
        std::tie(run.cx, run.cy) = centre_of(*find_node(s.app, "v0"));
        started = true;
        step_frame = frames + 1;
      }
    } else if (step < steps.size() && run.input->available()) {
      if (steps[step](s, run, frames - step_frame)) {
        ++step;
        step_frame = frames + 1;  // the next step starts at 0 on the next frame
      }
    }
    if (step == steps.size() || frames > 4000 || (run.input && !run.input->available()))
      close_discarding_changes(s.app, run.window, frames);
  };
  const int rc = run_program({"quoda"}, std::move(options));
  XCloseDisplay(display);
  return rc == 0 && step == steps.size();
}

/// A step that waits `n` frames.
inline Step wait(int n) {
  return [n](CallbackState&, StepRun&, int f) { return f >= n; };
}

}  // namespace launcher::testing
