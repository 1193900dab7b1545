#pragma once

// A window test as a list of steps over the running program's frames, with
// the X server's pointer and keys (`XInput`) as its hands. Include after
// every header of ours (X11's macros). Main thread.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "core/state/state.hpp"
#include "launcher/callbacks.hpp"
#include "mathlib/vec.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
#include "program_process.hpp"
#include "x_input.hpp"

namespace launcher::testing {

/// What the steps share: the input, the window, the 3D panel's centre
/// and why they stopped early.
struct StepRun {
  std::unique_ptr<XInput> input;
  SDL_Window* window = nullptr;
  /// The 3D panel's centre (window pixels) when the steps began; a step
  /// whose panel moved since sets it anew.
  float cx = 0, cy = 0;
  /// Set by a step that cannot go on: the run stops there and fails with it.
  std::string failure;

  /// The window as the screen shows it now.
  ScreenImage screen() const { return read_screen_window(input->display(), XInput::x11_window(window)); }
};

/// One step: called once a frame with the frames spent in it so far, until
/// it answers true (or sets the run's failure).
using Step = std::function<bool(CallbackState&, StepRun&, int)>;

/// How the program runs for the steps.
struct StepOptions {
  /// The command line, the program's name first.
  std::vector<std::string> args = {"quoda"};
  /// The start's options (file dialogs, for instance); the runner sets
  /// `after_iterate`.
  LaunchOptions launch;
  /// Vulkan's validation layers on, each of their messages a failure.
  bool validation = false;
  /// The window's size, at the screen's top-left corner.
  int width = 1000, height = 700;
  /// When the program is ready for the steps; they begin after ten frames
  /// of it.
  std::function<bool(UiApp&)> ready = shows_demonstration;
  /// The run gives up after this many frames.
  int max_frames = 4000;
};

/// Runs `steps` once the program is ready (by default: shows the
/// demonstration document), then closes the window discarding changes, as
/// when it gives up. False, with a failure that says where it stopped, when
/// the program failed or never got through the steps.
inline bool run_steps(const std::vector<Step>& steps, StepOptions options = {}) {
  StepRun run;
  run.input = std::make_unique<XInput>();
  if (!run.input->display()) {
    ADD_FAILURE() << "no display for the steps' input";
    return false;
  }
  std::size_t step = 0;
  int frames = 0, step_frame = 0, shown = 0;
  bool started = false;
  LaunchOptions launch = std::move(options.launch);
  if (options.validation) {
    launch.validation = true;
    launch.on_validation_message = [](std::string_view m) { ADD_FAILURE() << m; };
  }
  launch.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    if (frames == 1) {
      run.window = s.platform.window_state->window();
      run.input->aim(run.window);
      place_window(run.window, options.width, options.height);
    }
    if (!started) {
      if (options.ready(s.app) && ++shown >= 10) {
        if (const toolkit::core::Node* panel = find_node(s.app, "v0")) std::tie(run.cx, run.cy) = centre_of(*panel);
        started = true;
        step_frame = frames + 1;
        if (!run.input->available()) run.failure = "the display has no XTest";
      }
    } else if (step < steps.size() && run.failure.empty()) {
      if (steps[step](s, run, frames - step_frame)) {
        ++step;
        step_frame = frames + 1;  // the next step starts at 0 on the next frame
      }
    }
    if (step == steps.size() || !run.failure.empty() || frames > options.max_frames)
      close_discarding_changes(s.app, run.window, frames, run.input->closer());
  };
  const int rc = run_program(options.args, std::move(launch));
  if (!started) ADD_FAILURE() << "the program never got ready for the steps";
  else if (step < steps.size())
    ADD_FAILURE() << "stopped at step " << step << " of " << steps.size() << ": "
                  << (run.failure.empty() ? "out of frames" : run.failure);
  return rc == 0 && started && step == steps.size();
}

/// A step that waits `n` frames.
inline Step wait(int n) {
  return [n](CallbackState&, StepRun&, int f) { return f >= n; };
}

/// The last step of a run that the program ends itself (after a close request
/// that asks nothing, or an answered question): it waits for the program to
/// decide to quit, and fails after `frames` frames.
inline Step quits(int frames = 300) {
  return [frames](CallbackState& s, StepRun& run, int f) {
    if (s.app.state().should_quit()) return true;
    if (f > frames) run.failure = "the program did not quit";
    return false;
  };
}

/// A step that does `act` once.
inline Step act(std::function<void(CallbackState&, StepRun&)> act) {
  return [act = std::move(act)](CallbackState& s, StepRun& run, int) {
    act(s, run);
    return true;
  };
}

/// `steps` with `n` frames to settle after each.
inline std::vector<Step> settled(const std::vector<Step>& steps, int n = 10) {
  std::vector<Step> out;
  for (const Step& step : steps) {
    out.push_back(step);
    out.push_back(wait(n));
  }
  return out;
}

/// A step of steps known only when it begins, from what the program shows
/// then: `make` gives them, and they run one after the other.
inline Step steps_from(std::function<std::vector<Step>(CallbackState&, StepRun&)> make) {
  struct Inner {
    std::optional<std::vector<Step>> steps;
    std::size_t at = 0;
    int start = 0;
  };
  auto inner = std::make_shared<Inner>();
  return [make = std::move(make), inner](CallbackState& s, StepRun& run, int f) {
    if (!inner->steps) {
      inner->steps = make(s, run);
      inner->at = 0;
      inner->start = f;
    }
    std::vector<Step>& steps = *inner->steps;
    if (inner->at < steps.size() && steps[inner->at](s, run, f - inner->start)) {
      ++inner->at;
      inner->start = f + 1;
    }
    if (inner->at < steps.size()) return false;
    inner->steps.reset();
    return true;
  };
}

/// A step that clicks the node that `find` gives once it is laid out: the
/// press at its centre, the release there a frame later, as a hand clicks.
/// The run fails naming `what` when none shows within 300 frames.
inline Step click(std::string what, std::function<const toolkit::core::Node*(UiApp&)> find) {
  auto pressed = std::make_shared<std::optional<std::pair<float, float>>>();
  return [what = std::move(what), find = std::move(find), pressed](CallbackState& s, StepRun& run, int f) {
    if (*pressed) {
      run.input->release((*pressed)->first, (*pressed)->second);
      pressed->reset();
      return true;
    }
    const toolkit::core::Node* node = find(s.app);
    if (node != nullptr && node->layout.size.x > 0 && node->layout.size.y > 0) {
      *pressed = centre_of(*node);
      run.input->press((*pressed)->first, (*pressed)->second);
    } else if (f > 300) {
      run.failure = "never found " + what;
    }
    return false;
  };
}

/// `click` on the node with id `id`.
inline Step click(std::string_view id) {
  return click(std::string(id), [id = std::string(id)](UiApp& app) { return find_node(app, id); });
}

/// `click` on the label showing `text` inside the node with id `within`.
inline Step click_text(std::string within, std::string text) {
  return click(text, [within = std::move(within), text](UiApp& app) { return find_text(app, within, text); });
}

/// Doc, then Save As in the document panel (the save dialog answered by the
/// run's scripted dialogs), then up to 600 frames for the document to get
/// its file.
inline Step save_as_from_document_panel() {
  return steps_from([](CallbackState&, StepRun&) {
    return std::vector<Step>{
        click("Doc"),
        wait(10),
        click("document.buttons.save_as"),
        [](CallbackState& s, StepRun& run, int f) {
          if (f > 600) run.failure = "the document never got a file";
          return s.app.state().document.current_file().has_value();
        },
    };
  });
}

/// A step that clicks at window position (x, y): the press, the release a
/// frame later.
inline Step click_at(float x, float y) {
  return [x, y](CallbackState&, StepRun& run, int f) {
    if (f == 0) run.input->press(x, y);
    else run.input->release(x, y);
    return f > 0;
  };
}

/// A step that presses the key of `sym` with the keys of `held` (for example
/// `XK_Control_L`) down around it, and lets them all go a frame later, as a
/// hand does.
inline Step key(KeySym sym, std::vector<KeySym> held = {}) {
  return [sym, held = std::move(held)](CallbackState&, StepRun& run, int f) {
    if (f == 0) {
      for (const KeySym h : held) run.input->hold_key(h, true);
      run.input->hold_key(sym, true);
      return false;
    }
    run.input->hold_key(sym, false);
    for (auto h = held.rbegin(); h != held.rend(); ++h) run.input->hold_key(*h, false);
    return true;
  };
}

/// The stroke across the 3D panel (`stroke_frame`) through the row `dy`
/// pixels below the run's panel centre: the press, one held move a frame,
/// the release.
inline Step stroke(float dy = 0) {
  auto samples = std::make_shared<int>(-1);
  return [dy, samples](CallbackState&, StepRun& run, int) {
    if (*samples < 0) {
      run.input->mouse(Mouse::Press, run.cx - 60, run.cy + dy);
      *samples = 0;
      return false;
    }
    if (!stroke_frame(run.input->sender(), *samples, run.cx, run.cy + dy)) return false;
    *samples = -1;
    return true;
  };
}

/// One dab of the brush at the 3D panel's centre as it is laid out now: the
/// press, a move of 12 pixels down a frame later (a press that does not move
/// paints nothing), the release a frame after that.
inline Step dab() {
  auto at = std::make_shared<std::pair<float, float>>();
  return [at](CallbackState& s, StepRun& run, int f) {
    if (f == 0) {
      const toolkit::core::Node* panel = find_node(s.app, "v0");
      if (panel == nullptr) {
        run.failure = "no 3D panel to paint on";
        return false;
      }
      *at = centre_of(*panel);
      run.input->press(at->first, at->second);
    } else if (f == 1) {
      run.input->move(at->first, at->second + 12);
    } else {
      run.input->release(at->first, at->second + 12);
    }
    return f >= 2;
  };
}

/// The 3D panel's camera axes in the world as its tool view was rendered
/// (the view matrix's rows): right and up; none before the first tool view.
inline std::optional<std::pair<mathlib::Vec3, mathlib::Vec3>> tool_view_axes(const core::state::State& state) {
  if (state.render.viewports.empty() || state.render.viewports[0].tool_blit_slots.empty()) return std::nullopt;
  const mathlib::Mat4& view = state.render.viewports[0].tool_blit_slots[0].view;
  return std::pair{mathlib::normalize_or_zero({view.at(0, 0), view.at(0, 1), view.at(0, 2)}),
                   mathlib::normalize_or_zero({view.at(1, 0), view.at(1, 1), view.at(1, 2)})};
}

/// The steps after a step that posted the import of a mesh as a second
/// surface: up to 300 frames for it to come in (`what` names it in the
/// failure), then it shows in place of the demonstration model: given the
/// demonstration's texture set, made the active surface, the demonstration
/// model muted and the 3D panel framed on it, 30 frames to settle.
inline std::vector<Step> show_imported_surface(std::string what) {
  return {
      [what](CallbackState& s, StepRun& run, int f) {
        if (s.app.state().model.surfaces.surfaces.size() >= 2) return true;
        if (f > 300) run.failure = what + " was not imported";
        return f > 300;
      },
      [](CallbackState& s, StepRun&, int) {
        namespace editor = core::state::editor;
        s.app.driver().post(editor::box_editor_action(editor::AssignTextureSetToSurface{0, 1}));
        s.app.driver().post(editor::box_editor_action(editor::SelectSurface{1}));
        s.app.driver().post(editor::box_editor_action(editor::ToggleSurfaceMute{0}));
        s.app.driver().post(editor::box_editor_action(editor::FrameScene{0}));
        return true;
      },
      wait(30),
  };
}

}  // namespace launcher::testing
