/*
 * Turns what the back end sends to an application into plain text that a test can compare.
 * `describe` formats one input event as one line; `RecordingApp` keeps those lines in `inputs` and
 * notes other calls, such as frames and resizes, in `calls`. Order is therefore kept within each
 * list but not between the two. Tests steer the back end's decisions through the public flags,
 * such as `quit` and `dark`.
 */
#pragma once

// A recording application for the back end's tests: every call becomes a line of
// text, so expected sequences read as tables.

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "toolkit/backend/sdl3/app.hpp"
#include "toolkit/core/platform.hpp"

namespace toolkit::backend::sdl3::testing {

inline std::string describe(const core::InputEvent& e) {
  struct V {
    std::string operator()(const core::PointerInput& p) const {
      static const char* phases[] = {"Down", "Move", "Hover", "Up"};
      static const char* kinds[] = {"Mouse", "Pen", "Touch"};
      // `{:g}` drops trailing zeros, so 1.0f prints as "1" and 0.25f as "0.25"; expected lines
      // must be written that way. The mask keeps the phase inside the four names, while the device
      // value must already be 0 to 2.
      return fmt::format("Pointer {:g},{:g} tilt {:g},{:g} pressure {:g} distance {:g} button {} {} {}", p.x, p.y,
                         p.tilt_x, p.tilt_y, p.pressure, p.distance, p.button, phases[p.phase & 3],
                         kinds[static_cast<int>(p.device)]);
    }
    std::string operator()(const core::KeyStateInput& b) const {
      // Source 0 reads as mouse and every other value as keyboard.
      return fmt::format("Button {} {} {}", b.code, b.source == 0 ? "mouse" : "keyboard",
                         b.transition == 0 ? "press" : "release");
    }
    std::string operator()(const core::KeyInput& k) const {
      return fmt::format("Key {} {}{}{}{}", k.code, k.released ? "released" : "pressed", k.shift ? " shift" : "",
                         k.command ? " command" : "", k.alt ? " alt" : "");
    }
    std::string operator()(const core::TextInput& t) const {
      return t.composing ? fmt::format("Text composing '{}' at {} length {}", t.text, t.cursor, t.length)
                         : fmt::format("Text '{}'", t.text);
    }
    std::string operator()(const core::WheelInput& w) const {
      return fmt::format("Wheel {:g},{:g} at {:g},{:g}", w.dx, w.dy, w.x, w.y);
    }
  };
  return std::visit(V{}, e);
}

class FakeGpu final : public WindowGpu {
 public:
  void resize(std::uint32_t w, std::uint32_t h) override { resizes.push_back({w, h}); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
};

class RecordingApp final : public App {
 public:
  void input(const core::InputEvent& event, core::Platform&) override { inputs.push_back(describe(event)); }
  void set_scale_and_size(core::Lu w, core::Lu h, float scale) override {
    calls.push_back(fmt::format("size {}x{} scale {:g}", w, h, scale));
    ++sizes;
  }
  void request_quit() override {
    calls.push_back("request_quit");
    ++quit_requests;
  }
  // Answers the flag the test sets. `request_quit` leaves it alone, so a close request stays
  // unanswered, as if the user had cancelled, until the test sets `quit`.
  bool should_quit() const override { return quit; }
  void open_file(const std::filesystem::path& path) override { calls.push_back("open " + path.string()); }
  bool is_dark_theme() const override { return dark; }
  void update_ui_frame(core::Platform& platform) override {
    calls.push_back("frame");
    ++frames;
    // Asks from inside the frame, which makes the back end see a new request after each one.
    if (redraw_each_frame) platform.request_redraw();
  }
  void render(WindowGpu&) override {
    calls.push_back("render");
    ++renders;
  }

  std::vector<std::string> inputs;
  std::vector<std::string> calls;
  int sizes = 0;
  int quit_requests = 0;
  int frames = 0;
  int renders = 0;
  bool quit = false;
  bool dark = true;
  bool redraw_each_frame = false;
};

}  // namespace toolkit::backend::sdl3::testing
