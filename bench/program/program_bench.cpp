// The running program on the demonstration document, entered in this process
// through SDL's callbacks, with mouse events queued for its window as the
// window system sends them:
// - frames per second while the paint brush draws strokes across the model
//   in the 3D panel (one pointer sample a frame), beside the same number of
//   frames while the camera navigation control orbits the camera (the panel
//   renders every frame in both): the ratio is what painting costs a frame;
// - the frame time while painting the last of twenty strokes over the same
//   of the first (the median frame of each stroke): painting must not get
//   slower with every stroke;
// - the time from a pointer sample that lays a dab on the model to the dab
//   in the texture set's canvas.
// Each run closes the program discarding its changes, as a user who keeps
// nothing would. Needs a display and a Vulkan device (xvfb-run and lavapipe
// will do).

#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "../ratio_reporter.hpp"
#include "launcher/callbacks.hpp"
#include "program_window.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using launcher::testing::Mouse;
using launcher::testing::push_mouse;
namespace tk = toolkit::core;

constexpr int kStrokes = 20;
constexpr int kOrbits = 5;
constexpr int kSamples = 60;
constexpr int kDabs = 20;

using launcher::testing::find_node;
using launcher::testing::has_display;

// One run of the program: once the demonstration document is shown (its
// environment processed, a few frames presented), `step` runs after every
// frame with the state, the window and the frame's number counted from
// there, until it answers false. False when the program never got there.
using Step = std::function<bool(launcher::CallbackState&, SDL_Window*, int frame)>;
bool run_session(const Step& step) {
  int frames = 0, ready_at = 0;
  bool done = false;
  launcher::LaunchOptions options;
  options.environment = [](core::state::StartEnvironment& env) { env.resource_dir = QUODA_ASSETS_DIR; };
  options.after_iterate = [&](launcher::CallbackState& s, int) {
    ++frames;
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) launcher::testing::place_window(window, 1000, 700);
    if (ready_at == 0 && launcher::testing::shows_demonstration(s.app)) ready_at = frames + 10;
    if (ready_at != 0 && frames >= ready_at && !done) done = !step(s, window, frames - ready_at);
    if (done || frames > 20000 || (ready_at == 0 && frames > 3000))
      launcher::testing::close_discarding_changes(s.app, window, frames);
  };
  launcher::set_launch_options(std::move(options));
  char name[] = "quoda";
  char* argv[] = {name, nullptr};
  const int result = launcher::launcher_main(1, argv);
  launcher::set_launch_options({});
  return result == 0 && done;
}

// One drag: its time from the press to the frame after its release, and the
// median time of the frames that carried its samples.
struct Drag {
  double seconds = 0;
  double median_frame = 0;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// `count` drags of `kSamples` samples, one a frame, 2 pixels apart,
// starting at the centre of node `id` shifted by (dx, dy).
std::optional<std::vector<Drag>> drag_times(const char* id, float dx, float dy, bool paint, int count) {
  std::vector<Drag> drags;
  std::vector<double> frames;
  int sample = -1;
  float x = 0, y = 0;
  Clock::time_point start, last;
  const bool ok = run_session([&](launcher::CallbackState& s, SDL_Window* window, int) {
    const Clock::time_point now = Clock::now();
    if (sample < 0) {
      if (static_cast<int>(drags.size()) == count) return false;
      const tk::Node* node = find_node(s.app, id);
      if (node == nullptr) return false;
      if (paint && drags.empty()) launcher::testing::choose_brush_colour(s.app, {1, 0, 0, 1});
      std::tie(x, y) = launcher::testing::centre_of(*node);
      x += dx - kSamples;
      y += dy;
      start = now;
      frames.clear();
      push_mouse(window, Mouse::Press, x, y);
      sample = 0;
    } else if (sample < kSamples) {
      // The frame that took the press (and ran the tool's set-up) is not
      // one of the stroke's steady frames.
      if (sample > 0) frames.push_back(std::chrono::duration<double>(now - last).count());
      ++sample;
      push_mouse(window, Mouse::Drag, x + 2.0f * sample, y);
    } else if (sample == kSamples) {
      frames.push_back(std::chrono::duration<double>(now - last).count());
      push_mouse(window, Mouse::Release, x + 2.0f * sample, y);
      ++sample;
    } else {
      drags.push_back({std::chrono::duration<double>(now - start).count(), median(frames)});
      sample = -1;
    }
    last = now;
    return true;
  });
  if (!ok || static_cast<int>(drags.size()) != count) return std::nullopt;
  return drags;
}

void report_drags(benchmark::State& state, const std::optional<std::vector<Drag>>& drags, const char* label) {
  if (!drags) {
    state.SkipWithError("the program did not show the demonstration document");
    return;
  }
  double total = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = (*drags)[i++ % drags->size()].seconds;
    total += t;
    state.SetIterationTime(t);
  }
  // Press, the samples, the release and the frame after it.
  const double frames = static_cast<double>(kSamples + 2) * static_cast<double>(state.iterations());
  state.counters["fps"] = total > 0 ? frames / total : 0.0;
  const double first = drags->front().median_frame, last = drags->back().median_frame;
  state.counters["first_frame_ms"] = 1e3 * first;
  state.counters["last_frame_ms"] = 1e3 * last;
  state.counters["last/first"] = first > 0 ? last / first : 0.0;
  std::printf("%s median frame of each drag (ms):", label);
  for (const Drag& d : *drags) std::printf(" %.1f", 1e3 * d.median_frame);
  std::printf("\n");
}

void BM_FramesWhileStroking(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  launcher::testing::IsolatedUser user;
  report_drags(state, drag_times("v0", 0, 0, true, kStrokes), "strokes");
}
BENCHMARK(BM_FramesWhileStroking)->Iterations(kStrokes)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FramesWhileOrbiting(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  launcher::testing::IsolatedUser user;
  // From left of and below the control's centre, off its handles.
  report_drags(state, drag_times("camera_gizmo", 30, 20, false, kOrbits), "orbits");
}
BENCHMARK(BM_FramesWhileOrbiting)->Iterations(kOrbits)->UseManualTime()->Unit(benchmark::kMillisecond);

// The time from a pointer sample to its dab in the texture set's canvas.
// The button goes down on the model and, a frame later, the pointer moves
// on far enough for the brush to lay a dab (a press alone lays none: the
// brush lays its dabs along the way the pointer covers, one each spacing
// step); how far is found once, by a first dab laid with the pointer
// creeping a pixel a frame, whose centre texel is then watched. Each timed
// dab, red and blue in turn, runs from queueing that move to the end of the
// frame after which the watched texel has the dab's colour; then the
// button goes up. The counter `median_ms` is the median.
void BM_PointerSampleToDab(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  launcher::testing::IsolatedUser user;
  // A texel by texture set, layer and domain storage.
  struct Texel {
    std::size_t set = 0, layer = 0, storage = 0;
    std::uint64_t x = 0, y = 0;
    std::optional<mathlib::color::Color> in(const core::model::Model& model) const {
      if (set >= model.texture_sets.size() || layer >= model.texture_sets[set].layers.size()) return std::nullopt;
      std::shared_lock lock(model.texture_sets[set].canvas_lock);
      const auto& storages = model.texture_sets[set].layers[layer].domain_storages;
      const auto* canvas = storage < storages.size() ? storages[storage].canvas() : nullptr;
      if (canvas == nullptr) return std::nullopt;
      return canvas->get_pixel(x, y);
    }
  };
  // The reddest texel of the document: the centre of a red dab.
  auto find_reddest = [](const core::model::Model& model) -> std::optional<Texel> {
    std::optional<Texel> best;
    float most = 0.0f;
    for (std::size_t t = 0; t < model.texture_sets.size(); ++t) {
      std::shared_lock lock(model.texture_sets[t].canvas_lock);
      for (std::size_t l = 0; l < model.texture_sets[t].layers.size(); ++l) {
        const auto& storages = model.texture_sets[t].layers[l].domain_storages;
        for (std::size_t d = 0; d < storages.size(); ++d)
          if (const auto* canvas = storages[d].canvas())
            for (std::uint64_t y = 0; y < canvas->height(); ++y)
              for (std::uint64_t x = 0; x < canvas->width(); ++x) {
                const auto c = canvas->get_pixel(x, y);
                if (!launcher::testing::reddish(c.r, c.g, c.b)) continue;
                if (const float red = c.r - std::max(c.g, c.b); red > most) {
                  most = red;
                  best = Texel{t, l, d, x, y};
                }
              }
      }
    }
    return best;
  };
  auto shows = [](const mathlib::color::Color& c, bool red) {
    return red ? launcher::testing::reddish(c.r, c.g, c.b) : launcher::testing::reddish(c.b, c.g, c.r);
  };
  std::optional<launcher::testing::DabLayer> first;
  std::optional<Texel> watched;
  std::vector<double> times;
  enum class Phase { Press, Move, Wait, Up } phase = Phase::Press;
  float x = 0, y = 0;
  int waited = 0;
  Clock::time_point start;
  const bool ok = run_session([&](launcher::CallbackState& s, SDL_Window* window, int) {
    core::state::State& core_state = s.app.state();
    if (!first) {
      const tk::Node* panel = find_node(s.app, "v0");
      if (panel == nullptr) return false;
      launcher::testing::choose_brush_colour(s.app, {1, 0, 0, 1});
      std::tie(x, y) = launcher::testing::centre_of(*panel);
      first.emplace(x, y);
    }
    if (!watched) {
      if (!first->step(s.app, window)) return true;
      if (!first->laid()) return false;
      watched = find_reddest(core_state.model);
      return watched.has_value();
    }
    // Dab k of the timed ones is blue for even k: the first dab was red.
    const bool red = times.size() % 2 == 1;
    switch (phase) {
      case Phase::Press:
        if (static_cast<int>(times.size()) == kDabs) return false;
        launcher::testing::choose_brush_colour(s.app, red ? mathlib::color::Color{1, 0, 0, 1}
                                                          : mathlib::color::Color{0, 0, 1, 1});
        push_mouse(window, Mouse::Press, x, y);
        phase = Phase::Move;
        break;
      case Phase::Move:
        start = Clock::now();
        push_mouse(window, Mouse::Drag, x + static_cast<float>(first->moved()), y);
        waited = 0;
        phase = Phase::Wait;
        break;
      case Phase::Wait:
        if (const auto c = watched->in(core_state.model); c && shows(*c, red)) {
          times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
          push_mouse(window, Mouse::Release, x + static_cast<float>(first->moved()), y);
          phase = Phase::Up;
        } else if (++waited > 300) {
          return false;
        }
        break;
      case Phase::Up:
        phase = Phase::Press;
        break;
    }
    return true;
  });
  if (!ok || times.size() != static_cast<std::size_t>(kDabs)) {
    state.SkipWithError("no dab reached the canvas");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  state.counters["median_ms"] = 1e3 * sorted[sorted.size() / 2];
  state.counters["move_px"] = first->moved();
}
BENCHMARK(BM_PointerSampleToDab)->Iterations(kDabs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One connection to the display held over every run: an X server resets
  // when its last client leaves, and refuses connections meanwhile.
  const launcher::testing::DisplayConnection held;
  return quoda_bench::run_with_ratios(
      argc, argv,
      {{"BM_FramesWhileStroking", "BM_FramesWhileOrbiting",
        "frame time while a stroke is drawn / while the camera orbits"}});
}
