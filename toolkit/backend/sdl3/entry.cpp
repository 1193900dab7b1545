// Platform start-up and the per-frame iterate step.
//
// Sections: process-wide flags and use counts; the window record; start-up;
// size update and GPU check; iterate.

#include "toolkit/backend/sdl3/entry.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>
#include <thread>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/platform_input_state.hpp"
#include "toolkit/backend/sdl3/event_translation.hpp"
#include "toolkit/core/fatal.hpp"

namespace toolkit::backend::sdl3 {

// ---------------------------------------------------------------------------
// Process-wide flags and use counts

namespace {

// Dark until `set_system_dark` says otherwise; an unknown system theme leaves the value alone.
std::atomic<bool> g_system_dark{true};
std::atomic<bool> g_use_wintab{false};

// SDL and its video subsystem are counted so that releasing a window state (from
// whatever thread drops it) quits them only when nobody else uses them.
std::atomic<std::uint32_t> g_sdl_users{0};
std::atomic<std::uint32_t> g_video_users{0};
std::mutex g_main_thread_mutex;
std::optional<std::thread::id> g_main_thread;

// Takes one SDL use. The first caller's thread is recorded as the main thread, and a call from
// another thread is refused before the count changes, so a refused caller has nothing to release.
std::expected<void, std::string> acquire_sdl() {
  {
    std::lock_guard lock(g_main_thread_mutex);
    if (g_main_thread && *g_main_thread != std::this_thread::get_id()) {
      return std::unexpected(std::string("The SDL3 platform can only start on the main thread"));
    }
    g_main_thread = std::this_thread::get_id();
  }
  // `fetch_add` returns the old count, so only the step from 0 to 1 starts SDL. `SDL_Init(0)`
  // brings up no subsystem; video is counted apart.
  if (g_sdl_users.fetch_add(1) == 0 && !SDL_Init(0)) {
    g_sdl_users.store(0);
    return std::unexpected(std::string(SDL_GetError()));
  }
  return {};
}

// Gives back one use without letting the count wrap below zero: a failed exchange reloads `n`,
// which is then tested again. After the loop `n` is the count before this release, so 1 means that
// this was the last use.
void release_sdl() {
  std::uint32_t n = g_sdl_users.load();
  do {
    if (n == 0) core::fatal("SDL use count released below zero");
  } while (!g_sdl_users.compare_exchange_weak(n, n - 1));
  if (n == 1) {
    SDL_Quit();
    std::lock_guard lock(g_main_thread_mutex);
    g_main_thread.reset();
  }
}

std::expected<void, std::string> acquire_video() {
  if (g_video_users.fetch_add(1) == 0 && !SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    g_video_users.store(0);
    return std::unexpected(std::string(SDL_GetError()));
  }
  return {};
}

void release_video() {
  std::uint32_t n = g_video_users.load();
  do {
    if (n == 0) core::fatal("SDL video use count released below zero");
  } while (!g_video_users.compare_exchange_weak(n, n - 1));
  if (n == 1) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last video user also gives back an SDL use, so this call is the counterpart of both
    // acquisitions.
    release_sdl();
  }
}

void set_hint(const char* name, const char* value, std::string_view refused) {
  if (!SDL_SetHint(name, value)) core::print_line(core::Stream::Err, refused);
}

void refresh_system_dark() {
  switch (SDL_GetSystemTheme()) {
    case SDL_SYSTEM_THEME_LIGHT: set_system_dark(false); break;
    case SDL_SYSTEM_THEME_DARK: set_system_dark(true); break;
    default: break;  // unknown: keep what we had
  }
}

}  // namespace

bool system_dark() { return g_system_dark.load(); }
void set_system_dark(bool dark) { g_system_dark.store(dark); }
bool use_wintab() { return g_use_wintab.load(); }
void set_use_wintab(bool wintab) { g_use_wintab.store(wintab); }

// ---------------------------------------------------------------------------
// The window record

// Cursor kinds in index order.
static constexpr std::array<SDL_SystemCursor, 7> kCursorIds = {
    SDL_SYSTEM_CURSOR_DEFAULT,   SDL_SYSTEM_CURSOR_POINTER,   SDL_SYSTEM_CURSOR_TEXT,       SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_EW_RESIZE, SDL_SYSTEM_CURSOR_NS_RESIZE, SDL_SYSTEM_CURSOR_NOT_ALLOWED,
};

struct WindowStateFactory {
  static std::unique_ptr<Sdl3WindowState> make(SDL_Window* window, std::shared_ptr<GpuCell> gpu) {
    return std::unique_ptr<Sdl3WindowState>(new Sdl3WindowState(window, std::move(gpu)));
  }
};

// Takes over `window` and the video use acquired for it: the destructor destroys the one and
// releases the other.
Sdl3WindowState::Sdl3WindowState(SDL_Window* window, std::shared_ptr<GpuCell> gpu)
    : window_(window), gpu_(std::move(gpu)) {}

Sdl3WindowState::~Sdl3WindowState() {
  // The GPU surface refers to the window: drop the context first (other holders of
  // the cell keep an empty cell).
  {
    // The exclusive lock waits for other holders to finish, so the context is not destroyed in the
    // middle of a frame rendered under the lock.
    std::unique_lock lock(gpu_->lock);
    gpu_->context.reset();
  }
  gpu_.reset();
  if (window_) SDL_DestroyWindow(window_);
  for (SDL_Cursor*& c : cursors_) {
    if (c) SDL_DestroyCursor(c);
    c = nullptr;
  }
  // Comes last because it may shut down the video subsystem, to which the window and the cursors
  // belong.
  release_video();
}

void Sdl3WindowState::start_text_input(core::Lu x0, core::Lu y0, core::Lu x1, core::Lu y1) {
  // Logical units to window coordinates: pixels are logical × display scale, and
  // window coordinates are pixels / pixel density.
  float density = SDL_GetWindowPixelDensity(window_);
  // SDL reports 0 on failure. Written this way the test also catches NaN, and the division below
  // stays defined.
  if (!(density > 0.0f)) density = 1.0f;
  // With a display scale of 1.5 and a density of 1, an `x0` of 25600 (100 logical pixels) gives
  // 25600 × 1.5 / 256 = 150.
  const float f = display_scale / density / 256.0f;
  SDL_Rect rect{static_cast<int>(std::lround(x0 * f)), static_cast<int>(std::lround(y0 * f)),
                static_cast<int>(std::lround((x1 - x0) * f)), static_cast<int>(std::lround((y1 - y0) * f))};
  SDL_SetTextInputArea(window_, &rect, 0);
  SDL_StartTextInput(window_);
}

void Sdl3WindowState::stop_text_input() { SDL_StopTextInput(window_); }

std::optional<std::string> Sdl3WindowState::clipboard_text() {
  if (!SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  // The buffer from SDL must be freed by the caller, so the text is copied out first.
  std::string out(text);
  SDL_free(text);
  return out;
}

void Sdl3WindowState::set_clipboard_text(std::string_view text) {
  (void)SDL_SetClipboardText(std::string(text).c_str());
}

void Sdl3WindowState::set_cursor(std::uint32_t kind) {
  if (kind >= cursors_.size() || kind == current_cursor) return;
  // A system cursor is made on its first use and kept for later switches until the destructor
  // frees it.
  if (!cursors_[kind]) cursors_[kind] = SDL_CreateSystemCursor(kCursorIds[kind]);
  if (cursors_[kind]) (void)SDL_SetCursor(cursors_[kind]);
  current_cursor = static_cast<std::uint8_t>(kind);
}

void Sdl3WindowState::set_window_title(std::string_view title) {
  (void)SDL_SetWindowTitle(window_, std::string(title).c_str());
}

// Choice 0 selects Wintab and any other value turns it off. The flag is process-wide, not tied to
// this window.
void Sdl3WindowState::set_pen_interface(std::uint8_t choice) { set_use_wintab(choice == 0); }

void Sdl3WindowState::open_url(std::string_view url) { (void)SDL_OpenURL(std::string(url).c_str()); }

Sdl3Platform::~Sdl3Platform() {
  wintab_hook.reset();
  window_state.reset();
}

// ---------------------------------------------------------------------------
// Start-up

void apply_dark_frame(SDL_Window* window, bool dark) {
  (void)dark;
  void* hwnd = SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
  if (!hwnd) return;
  // Only a Windows frame has a dark mode to set; this build has no such frame, so a
  // handle never appears here.
}

// Were the preferred width 1600 and the minimum 800, a usable width of 1366 would give 1366 and
// one of 640 would give 800. An unknown or empty usable area leaves the preferred size.
WindowSize first_window_size(std::optional<WindowSize> usable) {
  WindowSize size = kPreferredWindowSize;
  if (!usable || usable->width <= 0 || usable->height <= 0) return size;
  // A side that does not fit is cut to the usable area, never below the
  // window's minimum; one that fits keeps its preferred length.
  size.width = std::max(std::min(size.width, usable->width), kMinimumWindowSize.width);
  size.height = std::max(std::min(size.height, usable->height), kMinimumWindowSize.height);
  return size;
}

namespace {

// The usable area (without panels and docks) of the display the window opens
// on: the primary one, where a centred window is placed.
std::optional<WindowSize> primary_usable_size() {
  SDL_Rect bounds{};
  if (!SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &bounds)) return std::nullopt;
  return WindowSize{bounds.w, bounds.h};
}

std::expected<SDL_Window*, std::string> create_window(const Sdl3Platform& platform, WindowSize size) {
  // The title goes to SDL as a C string, which ends at the first nul byte, so such a title is
  // refused rather than cut short.
  if (auto nul = platform.title.find('\0'); nul != std::string::npos) {
    return std::unexpected(fmt::format("Invalid window title: nul byte found in provided data at position: {}", nul));
  }
  SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, platform.title.c_str());
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, SDL_WINDOWPOS_CENTERED);
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, SDL_WINDOWPOS_CENTERED);
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, size.width);
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, size.height);
  // Created hidden: `start_platform` shows the window once the GPU objects exist and the frame is
  // set.
  SDL_WindowFlags flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
  // The GPU layer draws through Vulkan, whose surfaces need a Vulkan window.
  if (platform.gpu_start) flags |= SDL_WINDOW_VULKAN;
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER, static_cast<Sint64>(flags));
  SDL_Window* window = SDL_CreateWindowWithProperties(props);
  SDL_DestroyProperties(props);
  if (!window) return std::unexpected(fmt::format("SDL error: {}", SDL_GetError()));
  return window;
}

// `platform.window_state` is replaced only after every step that can fail, so a failed start
// leaves it as it was.
std::expected<void, std::string> start_platform(Sdl3Platform& platform) {
  // These four stop SDL from making mouse or touch events out of another device's input; otherwise
  // one pen stroke could also arrive as mouse or touch events.
  set_hint(SDL_HINT_PEN_TOUCH_EVENTS, "0", "Warning: Failed to disable touch events for pen devices");
  set_hint(SDL_HINT_PEN_MOUSE_EVENTS, "0", "Warning: Failed to disable mouse events for pen devices");
  set_hint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0", "Warning: Failed to disable touch events for mouse");
  set_hint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0", "Warning: Failed to disable mouse events for touch");
  if (auto sdl = acquire_sdl(); !sdl) return sdl;
  // Before the first event: the camera navigation asks it on every event.
  if (core::PlatformInputState::installed() == nullptr)
    core::PlatformInputState::install(std::make_shared<core::PlatformInputState>());
  set_hint(SDL_HINT_MAIN_CALLBACK_RATE, "120", "Warning: Failed to set SDL_MAIN_CALLBACK_RATE hint");
  set_hint(SDL_HINT_MAC_SCROLL_MOMENTUM, "1", "Warning: Failed to set SDL_MAC_SCROLL_MOMENTUM hint");
  if (auto video = acquire_video(); !video) {
    // No video use is held yet, so the SDL use is given back directly; the later failures go
    // through `release_video`.
    release_sdl();
    return video;
  }
  refresh_system_dark();
  // A window larger than the screen would put its edges (the tool strip, the
  // status bar) out of reach; centred in the usable area, it shows whole.
  const WindowSize size = first_window_size(primary_usable_size());
  auto window = create_window(platform, size);
  if (!window) {
    release_video();
    return std::unexpected(window.error());
  }
  SDL_SetWindowMinimumSize(*window, kMinimumWindowSize.width, kMinimumWindowSize.height);
  SDL_SetWindowSize(*window, size.width, size.height);

  auto cell = std::make_shared<GpuCell>();
  if (platform.gpu_start) {
    auto gpu = platform.gpu_start(*window);
    if (!gpu) {
      // No window state owns the window yet, so it is destroyed by hand, before the video use is
      // given back.
      SDL_DestroyWindow(*window);
      release_video();
      return std::unexpected(gpu.error());
    }
    cell->context = std::move(*gpu);
  }
  auto state = WindowStateFactory::make(*window, std::move(cell));
  const bool dark = platform.app ? platform.app->is_dark_theme() : true;
  apply_dark_frame(*window, dark);
  SDL_ShowWindow(*window);
  SDL_RaiseWindow(*window);

  // An old window state is destroyed before the new one is stored. The new one already holds a
  // video use, so the old one's release does not bring that count to zero.
  platform.window_state.reset();
  state->dark_frame = dark;
  state->file_dialogs = platform.file_dialogs;
  platform.window_state = std::move(state);
  return {};
}

void update_dark_frame(Sdl3Platform& platform) {
  auto& ws = *platform.window_state;
  const bool dark = platform.app ? platform.app->is_dark_theme() : true;
  // This runs on every frame, so the window frame is touched only when nothing is recorded yet or
  // the theme has changed.
  if (!ws.dark_frame || *ws.dark_frame != dark) {
    ws.dark_frame = dark;
    apply_dark_frame(ws.window(), dark);
  }
}

}  // namespace

// The application learns its size before a pending file is opened and the first interface frame
// runs, and that frame comes before any rendering. A failure is shown to the user, through
// `show_error` when set and otherwise in a message box, and is also returned.
std::expected<void, std::string> sdl3_platform_init(Sdl3Platform& platform) {
  auto started = start_platform(platform);
  if (!started) {
    if (platform.show_error) {
      platform.show_error(started.error());
    } else {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Initialization Error", started.error().c_str(), nullptr);
    }
    return started;
  }
  sdl3_resize(platform);
  if (platform.pending_file && platform.app) {
    // The path is moved out and the slot emptied before the call, so a path stored while
    // `open_file` runs is kept for a later frame.
    auto file = std::move(*platform.pending_file);
    platform.pending_file.reset();
    platform.app->open_file(file);
  }
  if (platform.window_state && platform.app) platform.app->update_ui_frame(*platform.window_state);
  update_dark_frame(platform);
  auto& ws = *platform.window_state;
  if (ws.redraw_requested && platform.app) {
    std::shared_lock lock(ws.gpu()->lock);
    if (ws.gpu()->context) {
      platform.app->render(*ws.gpu()->context);
      ws.redraw_requested = false;
    }
  }
  return {};
}

// ---------------------------------------------------------------------------
// Size update and GPU check

void sdl3_resize(Sdl3Platform& platform) {
  // Carries the window's present size and scale to the platform, the application and the GPU
  // surface. Call it without holding the cell's lock, which it takes exclusively at the end.
  if (!platform.window_state) return;
  auto& ws = *platform.window_state;
  float scale = SDL_GetWindowDisplayScale(ws.window());
  int pw = 0;
  int ph = 0;
  SDL_GetWindowSizeInPixels(ws.window(), &pw, &ph);
  const float divisor = scale > 0.0f ? scale : 1.0f;
  // Logical pixels, rounded and clamped so that × 256 stays a valid logical length.
  auto logical = [&](int px) {
    // 2560 pixels at scale 2 give 1280, passed on as 1280 × 256 = 327680. The upper limit is
    // 8388607, and 8388607 × 256 = 2147483392 still fits in 32 signed bits.
    const double v = std::round(std::max(px, 0) / static_cast<double>(divisor));
    return static_cast<core::Lu>(std::clamp(v, 0.0, static_cast<double>(INT32_MAX / 256)));
  };
  const core::Lu lw = logical(pw);
  const core::Lu lh = logical(ph);
  platform.display_scale = scale;
  // `start_text_input` multiplies by this value, so it gets the divisor, which is never 0. The
  // platform and the application get SDL's own answer, which is 0 when the query fails.
  ws.display_scale = divisor;
  platform.logical_width = static_cast<float>(lw);
  platform.logical_height = static_cast<float>(lh);
  if (platform.app) platform.app->set_scale_and_size(lw * 256, lh * 256, scale);
  std::unique_lock lock(ws.gpu()->lock);
  if (ws.gpu()->context) {
    ws.gpu()->context->resize(static_cast<std::uint32_t>(std::max(pw, 0)), static_cast<std::uint32_t>(std::max(ph, 0)));
  }
}

// Fills an empty GPU cell and then asks for a redraw, whether or not there was anything to fill. A
// start that fails or throws leaves the cell empty, so the next call tries again.
void gpu_lazy_init(Sdl3Platform& platform) {
  if (!platform.window_state) return;
  auto& ws = *platform.window_state;
  bool empty = false;
  {
    std::shared_lock lock(ws.gpu()->lock);
    empty = !ws.gpu()->context;
  }
  if (empty && platform.gpu_start) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(ws.window(), &w, &h);
    SDL_GetWindowSizeInPixels(ws.window(), &pw, &ph);
    if (w > 0 && h > 0 && pw > 0 && ph > 0) {
      // Begins as an error, so a throw from `gpu_start` leaves a value that the test after the
      // handler rejects.
      std::expected<std::unique_ptr<WindowGpu>, std::string> gpu = std::unexpected(std::string());
      try {
        gpu = platform.gpu_start(ws.window());
      } catch (...) {
        // An abnormal stop inside the GPU start-up: the next frame tries again.
      }
      if (gpu && *gpu) {
        {
          // This scope must end before `sdl3_resize`, which locks the same cell and would
          // otherwise wait for its own thread.
          std::unique_lock lock(ws.gpu()->lock);
          ws.gpu()->context = std::move(*gpu);
        }
        platform.gpu_changed = true;
        sdl3_resize(platform);
      }
    }
  }
  ws.redraw_requested = true;
}

// ---------------------------------------------------------------------------
// Iterate

AppResult sdl3_iterate(Sdl3Platform& platform) {
  if (!platform.window_state) {
    if (auto started = sdl3_platform_init(platform); !started) {
      core::print_line(core::Stream::Err, "Failed to initialize SDL3 platform: " + started.error());
      return AppResult::Failure;
    }
  }
  gpu_lazy_init(platform);
  if (platform.pending_file && platform.app) {
    auto file = std::move(*platform.pending_file);
    platform.pending_file.reset();
    platform.app->open_file(file);
  }
  if (!platform.window_state) return AppResult::Continue;
  update_pen_hook(platform);
  if (platform.app) platform.app->update_ui_frame(*platform.window_state);
  update_dark_frame(platform);
  // Asked after the interface frame, so a quit settled during that frame takes effect at once and
  // nothing more is rendered.
  if (platform.app && platform.app->should_quit()) return AppResult::Success;
  platform.close_requested = false;
  auto& ws = *platform.window_state;
  if (ws.redraw_requested && platform.app) {
    // When the cell is locked elsewhere, this frame is skipped instead of blocking the main
    // thread, and the redraw request stays set.
    std::unique_lock lock(ws.gpu()->lock, std::try_to_lock);
    if (lock.owns_lock() && ws.gpu()->context) {
      platform.app->render(*ws.gpu()->context);
      ws.redraw_requested = false;
    }
  }
  return ws.quit_requested ? AppResult::Success : AppResult::Continue;
}

}  // namespace toolkit::backend::sdl3
