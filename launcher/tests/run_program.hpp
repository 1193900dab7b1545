#pragma once

// Running the program inside the test process through SDL's callbacks, and
// closing its window the way the window system does.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/callbacks.hpp"

namespace launcher::testing {

inline bool has_display() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }

/// Queues a close request for `window`.
inline void push_close(SDL_Window* window) {
  SDL_Event e{};
  e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
  e.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&e);
}

/// Runs the program with `args` (program name first) and the given options;
/// an error box shown at start-up fails the test unless the options catch it.
inline int run_program(std::vector<std::string> args, LaunchOptions options) {
  if (!options.show_error) {
    options.show_error = [](std::string_view m) { ADD_FAILURE() << "start-up error shown: " << m; };
  }
  set_launch_options(std::move(options));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int result = launcher_main(static_cast<int>(args.size()), argv.data());
  set_launch_options({});
  return result;
}

/// The laid-out node with id hash `hash` in `node`'s subtree, or null.
inline const toolkit::core::Node* find_node(const toolkit::core::Node& node, std::uint64_t hash) {
  if (node.id_hash == hash) return &node;
  for (const toolkit::core::Node& c : node.children)
    if (const toolkit::core::Node* f = find_node(c, hash)) return f;
  return nullptr;
}

/// The laid-out node with id `id` in the layers of the application, or null.
inline const toolkit::core::Node* find_node(UiApp& app, std::string_view id) {
  const std::uint64_t hash = toolkit::core::Node().with_id(id).id_hash;
  for (toolkit::core::Layer& layer : app.driver().layers()) {
    if (!layer.root) continue;
    if (const toolkit::core::Node* f = find_node(*layer.root, hash)) return f;
  }
  return nullptr;
}

}  // namespace launcher::testing
