#pragma once

#include <cstdint>
#include <filesystem>

#include "toolkit/core/input_event.hpp"
#include "toolkit/core/units.hpp"

namespace toolkit::core {
class Platform;
}

namespace toolkit::backend::sdl3 {

/// The GPU objects a window renders with, as far as the platform needs them: it
/// only resizes them. The GPU start-up makes one per window; renderers reach the
/// concrete type through `App::render`. Main thread.
class WindowGpu {
 public:
  virtual ~WindowGpu() = default;
  /// Reconfigures the window surface for `width` x `height` physical pixels.
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
};

/// What the SDL3 back end drives: the application object behind the window. Every
/// call comes from the main thread, inside SDL3's callbacks.
class App {
 public:
  virtual ~App() = default;
  /// One translated input event; `platform` is the window's platform services.
  virtual void input(const core::InputEvent& event, core::Platform& platform) = 0;
  /// New window size in logical units (1/256 px) and the display scale.
  virtual void set_scale_and_size(core::Lu width, core::Lu height, float scale) = 0;
  /// The window was asked to close. Must queue the request so it is never lost;
  /// the application decides (unsaved changes) and reports through `should_quit`.
  virtual void request_quit() = 0;
  /// True once the application may end.
  virtual bool should_quit() const = 0;
  /// Asks the application to open `path` (queued, never dropped).
  virtual void open_file(const std::filesystem::path& path) = 0;
  /// True when the current theme's window background is dark.
  virtual bool is_dark_theme() const = 0;
  /// Runs one frame of the interface.
  virtual void update_ui_frame(core::Platform& platform) = 0;
  /// Renders the last frame with the window's GPU objects.
  virtual void render(WindowGpu& gpu) = 0;
};

}  // namespace toolkit::backend::sdl3
