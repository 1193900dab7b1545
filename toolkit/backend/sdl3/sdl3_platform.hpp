#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/backend/sdl3/app.hpp"
#include "toolkit/backend/sdl3/wintab.hpp"
#include "toolkit/core/file_dialogs.hpp"
#include "toolkit/core/platform.hpp"

struct SDL_Window;
struct SDL_Cursor;

namespace toolkit::backend::sdl3 {

/// SDL callback results.
enum class AppResult : int { Continue = 0, Success = 1, Failure = 2 };

/// The window's shared GPU cell: a reader-writer lock around the optional GPU
/// objects. Renderers take the read lock; creation, replacement and resizing take
/// the write lock. Shared (reference-counted) because renderers keep a handle.
struct GpuCell {
  std::shared_mutex lock;
  std::unique_ptr<WindowGpu> context;  ///< empty until a GPU context exists
};

/// Creates the GPU objects for a window (the window must outlive them). Errors: the
/// text shown to the user.
using GpuStart = std::function<std::expected<std::unique_ptr<WindowGpu>, std::string>(SDL_Window*)>;

/// One of the ten touch slots; a finger's pointer index is its slot number.
struct TouchSlot {
  bool in_use = false;
  std::uint64_t finger_id = 0;
};

/// The merged pen state of SDL3 pen events and the tablet hook's packets.
/// Pen button bits: 0 tip contact (primary), 1 first side button, 2 second side
/// button. `mouse_buttons` bit b: mouse button b held by the mouse. A button held by
/// both devices is pressed and released once.
struct PenState {
  bool claimed = false;
  std::uint32_t pen_id = 0;
  float x = 0;
  float y = 0;
  float tilt_x = 0;  ///< degrees, −90..90
  float tilt_y = 0;
  float pressure = 0;  ///< 0..1
  float distance = 0;  ///< not negative
  float rotation = 0;  ///< stored, never sent
  bool eraser = false;
  bool contact = false;
  bool pressure_seen = false;
  std::uint8_t pen_buttons = 0;
  std::uint8_t mouse_buttons = 0;
};

/// The window record: the SDL window, its system cursors, the GPU cell and the
/// per-window flags. It is the `Platform` every `App` call receives. Released as a
/// whole: destroys the GPU objects, the window and the cursors made so far, then
/// gives back its use of SDL's video subsystem. Main thread.
class Sdl3WindowState final : public core::Platform {
 public:
  ~Sdl3WindowState() override;
  Sdl3WindowState(const Sdl3WindowState&) = delete;
  Sdl3WindowState& operator=(const Sdl3WindowState&) = delete;

  SDL_Window* window() const { return window_; }
  /// The shared GPU cell (never null).
  const std::shared_ptr<GpuCell>& gpu() const { return gpu_; }

  bool redraw_requested = false;
  bool quit_requested = false;
  /// The window-frame dark mode last applied; none forces the next check to apply.
  std::optional<bool> dark_frame;
  /// Index of the cursor last set (0 default).
  std::uint8_t current_cursor = 0;
  /// Display scale used to map logical units to window coordinates.
  float display_scale = 1.0f;
  /// Answers the file dialogs in place of SDL's when set (the platform
  /// record's `file_dialogs`, given to the window when it is made).
  std::shared_ptr<core::FileDialogs> file_dialogs;

  // Platform services.
  void start_text_input(core::Lu x0, core::Lu y0, core::Lu x1, core::Lu y1) override;
  void stop_text_input() override;
  std::optional<std::string> clipboard_text() override;
  void set_clipboard_text(std::string_view text) override;
  void set_cursor(std::uint32_t kind) override;
  void set_window_title(std::string_view title) override;
  void set_pen_interface(std::uint8_t choice) override;
  void request_redraw() override { redraw_requested = true; }
  void open_url(std::string_view url) override;
  /// SDL3's file dialogs (the desktop portal, else zenity), or `file_dialogs` when
  /// set. They run while this call waits, pumping SDL's events (which are queued
  /// and delivered by the next callbacks); a system without a dialog service,
  /// or one whose service fails, answers `DialogUnavailable` with SDL's reason.
  core::DialogAnswer<std::vector<std::filesystem::path>> pick_files(const core::PickFilesDialog& d) override;
  core::DialogAnswer<std::optional<std::filesystem::path>> save_file(const core::SaveFileDialog& d) override;
  core::DialogAnswer<std::optional<std::filesystem::path>> pick_folder(const core::PickFolderDialog& d) override;

 private:
  friend struct WindowStateFactory;
  Sdl3WindowState(SDL_Window* window, std::shared_ptr<GpuCell> gpu);

  SDL_Window* window_;
  std::array<SDL_Cursor*, 7> cursors_{};
  std::shared_ptr<GpuCell> gpu_;
};

/// The SDL3 platform record owned by the SDL callbacks. Main thread only.
struct Sdl3Platform {
  Sdl3Platform() = default;
  ~Sdl3Platform();
  Sdl3Platform(const Sdl3Platform&) = delete;
  Sdl3Platform& operator=(const Sdl3Platform&) = delete;

  // Start-up.
  std::string title = "Quoda";
  App* app = nullptr;  ///< borrowed; outlives the record's use
  /// A file to open once the platform runs (command line, or dropped before the
  /// window existed); handed to `App::open_file` exactly once.
  std::optional<std::filesystem::path> pending_file;
  std::unique_ptr<Sdl3WindowState> window_state;
  /// Creates the window's GPU objects; empty: the window gets none (tests).
  GpuStart gpu_start;
  /// Shows a start-up error to the user; empty: SDL's simple message box titled
  /// "Initialization Error". Tests replace it so nothing ever blocks.
  std::function<void(std::string_view message)> show_error;
  /// Answers whether the window has input focus; empty: SDL's window flags.
  std::function<bool()> focus_probe;
  /// Answers the window's file dialogs instead of the system's; empty: SDL's
  /// dialogs. Window tests script their answers with it.
  std::shared_ptr<core::FileDialogs> file_dialogs;

  // Event translation.
  std::array<TouchSlot, 10> touch_slots{};
  PenState pen;
  float mouse_x = 0;
  float mouse_y = 0;
  float logical_width = 0;
  float logical_height = 0;
  float display_scale = 1.0f;
  std::unique_ptr<WintabHook> wintab_hook;
  std::uint32_t hook_window_id = 0;  ///< the window the hook was made for (0: none yet)
  bool hook_wintab_enabled = false;
  bool focus_lost = false;
  bool gpu_changed = false;
  /// Latch: at most one close request reaches the application per frame; the
  /// iterate step clears it after each frame, so a close cancelled in the
  /// unsaved-changes dialog can be asked for again.
  bool close_requested = false;
};

/// The process-wide flag that the system theme is dark (true at program start).
bool system_dark();
/// Stores the system theme flag. Any thread.
void set_system_dark(bool dark);
/// The process-wide tablet choice: true WinTab, false the system's pen events.
bool use_wintab();
/// Stores the tablet choice. Any thread.
void set_use_wintab(bool wintab);
/// The pen's held buttons (bit 0 tip, 1 first side button, 2 second side button),
/// mirrored for readers outside the back end. Any thread.
std::uint8_t pen_buttons_global();

}  // namespace toolkit::backend::sdl3
