#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/state/state.hpp"
#include "launcher/ui_app.hpp"
#include "toolkit/backend/sdl3/sdl3_platform.hpp"
#include "toolkit/core/file_dialogs.hpp"

namespace launcher {

/// What SDL's application-state slot holds between the callbacks: the application
/// object and the platform record that drives it. Main thread.
struct CallbackState {
  explicit CallbackState(std::unique_ptr<core::state::State> state) : app(std::move(state)) {}
  UiApp app;
  toolkit::backend::sdl3::Sdl3Platform platform;
};

/// How the program starts; the defaults are the real program's. Tests change them
/// before entering, so that nothing blocks and they can watch each frame.
struct LaunchOptions {
  /// Create the window's GPU context; off: a window without GPU (nothing renders).
  bool gpu = true;
  /// Vulkan validation layers on the GPU context; their messages go to
  /// `on_validation_message`.
  bool validation = false;
  std::function<void(std::string_view)> on_validation_message;
  /// Replaces the GPU start-up (used when `gpu` is on); empty: the toolkit's.
  toolkit::backend::sdl3::GpuStart gpu_start;
  /// Shows a start-up error; empty: SDL's message box "Initialization Error".
  std::function<void(std::string_view)> show_error;
  /// Called after every iterate callback with the state and the callback's result.
  std::function<void(CallbackState&, int result)> after_iterate;
  /// Changes the core state's start-up environment before the state is built
  /// (tests point it at folders of their own); empty: the program's.
  std::function<void(core::state::StartEnvironment&)> environment;
  /// Answers the window's file dialogs (open, save, folder) instead of the
  /// system; empty: the system's. Window tests give a
  /// `toolkit::testing::ScriptedDialogs` with the answers queued.
  std::shared_ptr<toolkit::core::FileDialogs> file_dialogs;
};

/// Replaces the options used by the next program entry. Main thread, before entry.
void set_launch_options(LaunchOptions options);

/// The program: opens the null device on closed standard descriptors, copies the
/// command line into owned strings (argc 0 gives an empty array) and hands them to
/// `SDL_RunApp` with `sdl_main_entry`; returns its result. Main thread.
int launcher_main(int argc, char** argv);

/// SDL's main function: enters SDL's four main callbacks once. A second entry
/// while the first runs prints "Ignoring duplicate SDL_main invocation." on standard
/// error and returns 0. Main thread.
int sdl_main_entry(int argc, char** argv);

}  // namespace launcher
