#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/state/state.hpp"
#include "toolkit/draw_gpu/window_app.hpp"

namespace launcher {

/// Holds the core state ahead of the window application, which borrows it (a
/// base class is made before the next one, and released after it).
struct CoreStateHolder {
  std::unique_ptr<core::state::State> core_state_;
};

/// The application object behind the SDL3 back end: the toolkit's window
/// application (frame driver, fonts, atlases, message queue, renderer) over
/// the core state, with the interface layers "ui" and "Document Controller
/// Layer" and the core's GPU work as the window's core hooks (run in every
/// rendered frame before the layers draw). Close requests and files to open travel through the message
/// queue, so the core decides (unsaved changes, document or scene). Main
/// thread.
class UiApp final : private CoreStateHolder, public toolkit::draw_gpu::WindowApp {
 public:
  /// Takes the core state; pushes the two layers. `state` is not null.
  explicit UiApp(std::unique_ptr<core::state::State> state);
  ~UiApp() override;

  /// Posts the close request (document command 9); the document controller
  /// answers it, through the unsaved-changes dialog when needed.
  void request_quit() override;
  /// True once the core accepted quitting; stays true from then on.
  bool should_quit() const override;
  /// Hands the file to the core (`State::open_file`), which posts what it
  /// makes of it.
  void open_file(const std::filesystem::path& path) override;
  void update_ui_frame(toolkit::core::Platform& platform) override;

  core::state::State& state() { return *core_state_; }
  std::uint64_t frames() const { return frames_; }

 private:
  mutable bool quit_accepted_ = false;
  std::uint64_t frames_ = 0;
};

}  // namespace launcher
