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
#include "program_window.hpp"

namespace launcher::testing {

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

}  // namespace launcher::testing
