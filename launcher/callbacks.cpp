// The program entry and SDL's four main callbacks.

#include "launcher/callbacks.hpp"

#include <atomic>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include "core/state/history/history_folders.hpp"
#include "core/state/state.hpp"
#include "gpu/main_gpu_features.hpp"
#include "product/product.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/backend/sdl3/entry.hpp"
#include "toolkit/backend/sdl3/event_translation.hpp"
#include "toolkit/backend/sdl3/sdl3_platform.hpp"
#include "toolkit/draw_gpu/window_gpu.hpp"
#include "ui/i18n/translation.hpp"

namespace launcher {

namespace sdl3 = toolkit::backend::sdl3;

namespace {

// Set while SDL's callbacks run; a nested entry would start a second event loop.
std::atomic<bool> g_entered{false};

LaunchOptions& options() {
  static LaunchOptions o;
  return o;
}

// The first argument names a file to open when it is an existing regular file (not
// a folder, not a symbolic link).
std::optional<std::filesystem::path> file_argument(int argc, char** argv) {
  if (argc < 2 || !argv || !argv[1]) return std::nullopt;
  std::filesystem::path path(argv[1]);
  std::error_code ec;
  auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
  return path;
}

// Start-up, first steps: the product descriptor, then the GPU requests, each in
// its write-once cell before anything reads it. A process stores them once: only
// tests enter the callbacks again after they ended, and find them stored.
void store_process_globals() {
  static std::once_flag stored;
  std::call_once(stored, [] {
    product::Product::init(product::quoda_product());
    gpu::MainGpuFeatures::init(gpu::MainGpuFeatures::quoda_requests());
  });
}

SDL_AppResult app_init(void** appstate, int argc, char** argv) {
  store_process_globals();
  // Undo snapshots that crashed earlier runs left behind go first; a failure
  // here is tried again by the first snapshot.
  (void)core::state::history::sweep_stale_history_folders();
  // The core state (asset folders, thumbnail service, settings and language),
  // then the document the program starts with, built by editor actions.
  core::state::StartEnvironment environment = core::state::StartEnvironment::program();
  environment.system_dark = [] { return sdl3::system_dark(); };
  environment.interface_text = ui::i18n::tr;
  if (options().environment) options().environment(environment);
  std::unique_ptr<core::state::State> core = core::state::start_services(std::move(environment));
  core::state::open_startup_document(*core);
  // The application object: the toolkit's frame driver with the fonts, atlases
  // and message queue, the interface layers over the core state.
  auto state = std::make_unique<CallbackState>(std::move(core));
  sdl3::Sdl3Platform& p = state->platform;
  p.app = &state->app;
  p.title = "Quoda";
  p.pending_file = file_argument(argc, argv);
  p.show_error = options().show_error;
  p.file_dialogs = options().file_dialogs;
  if (options().gpu && options().gpu_start) {
    p.gpu_start = options().gpu_start;
  } else if (options().gpu) {
    toolkit::draw_gpu::GpuStartOptions gpu;
    gpu.validation = options().validation;
    if (options().on_validation_message) gpu.on_validation_message = options().on_validation_message;
    p.gpu_start = toolkit::draw_gpu::make_sdl3_gpu_start(std::move(gpu));
  }
  if (auto started = sdl3::sdl3_platform_init(p); !started) {
    toolkit::core::print_line(toolkit::core::Stream::Err, "Failed to initialize SDL3 platform: " + started.error());
    return SDL_APP_FAILURE;
  }
  *appstate = state.release();
  return SDL_APP_CONTINUE;
}

SDL_AppResult app_iterate(void* appstate) {
  auto& state = *static_cast<CallbackState*>(appstate);
  const auto result = sdl3::sdl3_iterate(state.platform);
  if (options().after_iterate) options().after_iterate(state, static_cast<int>(result));
  return static_cast<SDL_AppResult>(result);
}

SDL_AppResult app_event(void* appstate, SDL_Event* event) {
  auto& state = *static_cast<CallbackState*>(appstate);
  const SDL_Event copy = *event;
  return static_cast<SDL_AppResult>(sdl3::sdl3_handle_event(state.platform, copy));
}

void app_quit(void* appstate, SDL_AppResult result) {
  (void)result;
  g_entered.store(false, std::memory_order_release);
  if (!appstate) return;
  std::unique_ptr<CallbackState> state(static_cast<CallbackState*>(appstate));
  // A pen still in contact or holding buttons is released with events, as on any
  // other end of its contact.
  if (state->platform.window_state) sdl3::release_pen(state->platform);
  toolkit::core::print_line(toolkit::core::Stream::Out, "SDL3Application quit");
  // The renderer's GPU objects go before the GPU context, and the window with its
  // context before SDL itself shuts down: SDL quits right after this callback.
  state->app.release_gpu_resources();
  // Then the application with the core state: the undo history's steps delete
  // their snapshot folders, and what is left of this run's history goes last.
  state.reset();
  core::state::history::remove_history_folders();
}

}  // namespace

void set_launch_options(LaunchOptions o) { options() = std::move(o); }

int sdl_main_entry(int argc, char** argv) {
  if (g_entered.exchange(true)) {
    toolkit::core::print_line(toolkit::core::Stream::Err, "Ignoring duplicate SDL_main invocation.");
    return 0;
  }
  return SDL_EnterAppMainCallbacks(argc, argv, app_init, app_iterate, app_event, app_quit);
}

int launcher_main(int argc, char** argv) {
  toolkit::core::reopen_closed_standard_streams();
  toolkit::core::ignore_broken_pipes();
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return SDL_RunApp(static_cast<int>(args.size()), pointers.data(), sdl_main_entry, nullptr);
}

}  // namespace launcher
