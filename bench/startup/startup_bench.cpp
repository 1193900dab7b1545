// How long the program takes from its start to the first frame it presents
// with the demonstration document, measured two ways:
// - the process as a user starts it: from spawning `quoda` until the X server
//   shows its window with the interface drawn (polled every 2 ms);
// - inside this process, through SDL's callbacks: from entering the program
//   until its first presented frame, with the demonstration document and,
//   beside it, without one (no resource folder), which prints what the
//   start-up document costs as a ratio.
// Needs a display and a Vulkan device (xvfb-run and lavapipe will do); without a
// display every benchmark is skipped with a message. The runs hold one
// connection to the display over all of them: an X server resets when its
// last client leaves, and refuses connections meanwhile.

#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../ratio_reporter.hpp"
#include "launcher/callbacks.hpp"
// X11's headers define macros such as `None`: after every header of ours.
#include "program_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool has_display() { return std::getenv("DISPLAY") != nullptr; }

void BM_ProcessStartToFirstFrame(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  launcher::testing::IsolatedUser user;
  for (auto _ : state) {
    launcher::testing::ProgramProcess program;
    if (!program.has_display()) {
      state.SkipWithError(launcher::testing::DisplayConnection::missing_text().c_str());
      return;
    }
    const auto start = Clock::now();
    if (!program.start(QUODA_PROGRAM, {}, launcher::testing::Streams::DevNull)) {
      state.SkipWithError("the program did not start");
      return;
    }
    std::optional<Clock::time_point> shown;
    const auto until = start + 120s;
    std::optional<Window> window;
    while (!shown && Clock::now() < until) {
      if (!window) window = program.wait_for_window(2ms);
      if (window) {
        const launcher::testing::ScreenImage image = program.read_window(*window);
        std::map<std::uint32_t, int> colours;
        for (std::size_t i = 0; i < image.pixels.size() && colours.size() < 3; i += 97) ++colours[image.pixels[i]];
        if (colours.size() >= 3) shown = Clock::now();
      }
      if (!shown) std::this_thread::sleep_for(2ms);
    }
    if (!shown) {
      state.SkipWithError("no frame was presented");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
    if (window) program.request_close(*window);
    (void)program.wait_exit(30s);
  }
}
BENCHMARK(BM_ProcessStartToFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program entered in this process, ended right after its first presented
// frame; `demo` 0 starts it without a resource folder (no start-up document).
void BM_InProcessStartToFirstFrame(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  const bool demo = state.range(0) != 0;
  launcher::testing::IsolatedUser user;
  // The window is asked to close as a window manager asks, through the
  // X server.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("the display did not open");
    return;
  }
  for (auto _ : state) {
    std::optional<Clock::time_point> first;
    launcher::LaunchOptions options;
    if (!demo) options.environment = [](core::state::StartEnvironment& env) { env.resource_dir.reset(); };
    options.after_iterate = [&](launcher::CallbackState& s, int) {
      if (!first && s.app.frames_presented() >= 1) first = Clock::now();
      if (first) {
        SDL_Window* window = s.platform.window_state->window();
        launcher::testing::send_close_request(
            display, static_cast<::Window>(SDL_GetNumberProperty(SDL_GetWindowProperties(window),
                                                                 SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0)));
      }
    };
    launcher::set_launch_options(std::move(options));
    char name[] = "quoda";
    char* argv[] = {name, nullptr};
    const auto start = Clock::now();
    const int result = launcher::launcher_main(1, argv);
    launcher::set_launch_options({});
    if (result != 0 || !first) {
      state.SkipWithError("the program did not present a frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*first - start).count());
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_InProcessStartToFirstFrame)
    ->ArgName("demo")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const launcher::testing::DisplayConnection held;
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_InProcessStartToFirstFrame/demo:1", "BM_InProcessStartToFirstFrame/demo:0",
        "start to first frame, with the demonstration document / without"}});
}
