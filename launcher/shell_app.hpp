#pragma once

#include <filesystem>
#include <vector>

#include "toolkit/backend/sdl3/app.hpp"
#include "toolkit/core/app_state.hpp"
#include "toolkit/core/application.hpp"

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

/// The application object behind the SDL3 back end: the toolkit's frame driver
/// over `ShellState`, with one empty interface layer. Close requests and files to
/// open travel as document commands through the message queue, so none is lost.
/// Main thread.
class ShellApp final : public toolkit::backend::sdl3::App {
 public:
  ShellApp();

  void input(const toolkit::core::InputEvent& event, toolkit::core::Platform& platform) override;
  void set_scale_and_size(toolkit::core::Lu width, toolkit::core::Lu height, float scale) override;
  void request_quit() override;
  bool should_quit() const override { return state_.quit; }
  void open_file(const std::filesystem::path& path) override;
  bool is_dark_theme() const override;
  void update_ui_frame(toolkit::core::Platform& platform) override;
  /// Draws the frame: the grey clear while the GPU objects are the launcher's own.
  void render(toolkit::backend::sdl3::WindowGpu& gpu) override;

  ShellState& state() { return state_; }
  toolkit::core::Application& application() { return app_; }
  std::uint64_t frames() const { return frames_; }

 private:
  ShellState state_;
  toolkit::core::Application app_;
  std::uint64_t frames_ = 0;
};

}  // namespace launcher
