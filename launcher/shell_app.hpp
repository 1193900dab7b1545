#pragma once

#include <filesystem>
#include <vector>

#include "toolkit/core/app_state.hpp"
#include "toolkit/draw_gpu/window_app.hpp"

namespace launcher {

/// The application state until the core state exists: it ends the program on the
/// window's close request (there is no document to lose yet) and remembers the
/// files asked to open. Main thread.
class ShellState final : public toolkit::core::AppState {
 public:
  void handle_message(const toolkit::core::Message& m, const toolkit::core::TrackList& tracks) override;

  bool quit = false;
  std::vector<std::filesystem::path> opened;
};

/// Holds the state ahead of the window application, which borrows it (a base
/// class is made before the next one).
struct ShellStateHolder {
  ShellState shell_state_;
};

/// The application object behind the SDL3 back end: the toolkit's window
/// application over `ShellState`, with the interface layer "ui" (its stand-in root
/// until the interface exists). Close requests and files to open travel as
/// document commands through the message queue, so none is lost. Main thread.
class ShellApp final : private ShellStateHolder, public toolkit::draw_gpu::WindowApp {
 public:
  ShellApp();

  void request_quit() override;
  bool should_quit() const override { return shell_state_.quit; }
  void open_file(const std::filesystem::path& path) override;
  void update_ui_frame(toolkit::core::Platform& platform) override;

  ShellState& state() { return shell_state_; }
  std::uint64_t frames() const { return frames_; }

 private:
  std::uint64_t frames_ = 0;
};

}  // namespace launcher
