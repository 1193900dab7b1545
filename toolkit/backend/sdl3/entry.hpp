#pragma once

#include <expected>
#include <optional>
#include <string>

#include "toolkit/backend/sdl3/sdl3_platform.hpp"

namespace toolkit::backend::sdl3 {

/// A window size in window coordinates.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

/// The main window's size where the screen has room for it, and its minimum.
inline constexpr WindowSize kPreferredWindowSize{1920, 1080};
inline constexpr WindowSize kMinimumWindowSize{300, 200};

/// The main window's first size on a display whose usable area (without
/// panels and docks) is `usable`: `kPreferredWindowSize`, each side that
/// does not fit cut to the usable area's, but not below `kMinimumWindowSize`.
/// An unknown or empty area keeps the preferred size.
WindowSize first_window_size(std::optional<WindowSize> usable);

/// Brings the SDL3 platform up: hints (no synthesised events between pen, mouse and
/// touch; callback rate 120; scroll momentum), SDL and its video subsystem (counted
/// per process), the system theme, the hidden main window titled `platform.title`
/// (`first_window_size` of the primary display's usable area, centred there;
/// minimum 300 x 200), its GPU objects (`gpu_start`), then shows
/// and raises it and runs the first size update, pending file, frame and render.
/// Errors: SDL's error text, "SDL error: ..." for the window, "Invalid window
/// title: ..." or the GPU start-up's text; everything made so far is released, the
/// error is shown ("Initialization Error") and `window_state` keeps its value.
/// A second success replaces the previous window state. Main thread only.
std::expected<void, std::string> sdl3_platform_init(Sdl3Platform& platform);

/// The size update: reads the display scale and pixel size, stores the scale and the
/// logical size, hands the size in 1/256 px to `App::set_scale_and_size` and resizes
/// the GPU objects. Does nothing without a window state. Main thread.
void sdl3_resize(Sdl3Platform& platform);

/// The GPU check before each frame: with a window state whose GPU cell is empty and a
/// window of non-zero size, runs `gpu_start`; success fills the cell and resizes,
/// failure is silent (the next frame tries again). Sets `redraw_requested` whenever
/// a window state exists. Main thread.
void gpu_lazy_init(Sdl3Platform& platform);

/// One iterate callback: platform start-up retry (its failure prints "Failed to
/// initialize SDL3 platform: ..." and gives `Failure`), GPU check, pending file, pen
/// hook upkeep, the application's frame, the window frame's dark mode, the quit
/// answer, the close-request latch reset and the render when one was asked for (the
/// GPU cell's write lock is only tried). Main thread.
AppResult sdl3_iterate(Sdl3Platform& platform);

/// Applies the dark or light mode to the window frame when the system has one (the
/// Windows frame); elsewhere nothing happens. Main thread.
void apply_dark_frame(SDL_Window* window, bool dark);

}  // namespace toolkit::backend::sdl3
