// The running program on the demonstration document, entered in this process
// through SDL's callbacks, with the X server's pointer (XTest) as the mouse:
// - frames per second while the paint brush draws strokes across the model
//   in the 3D panel (one pointer sample a frame), beside the same number of
//   frames while the camera navigation control orbits the camera (the panel
//   renders every frame in both): the ratio is what painting costs a frame;
// - the same while the gradient and the decal are dragged across the model
//   (their previews drawn and shown at every sample), beside the orbit;
// - the display blit alone on the demonstration panel: a frame with nothing
//   queued, and the rectangle of a 64-pixel and of a 512-pixel dab queued
//   (its cost follows the rectangle's area);
// - the frame time while painting the last of twenty strokes over the same
//   of the first (the median frame of each stroke): painting must not get
//   slower with every stroke;
// - the time from a pointer sample that lays a dab on the model to the dab
//   in the texture set's canvas.
// Each run closes the program discarding its changes, as a user who keeps
// nothing would. Needs a display with XTest and a Vulkan device (xvfb-run and
// lavapipe will do).

#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

#include "../ratio_reporter.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/gpu_access.hpp"
#include "core/state/history/canvas_recorder.hpp"
#include "core/state/tool/tool_step_snapshot.hpp"
#include "launcher/callbacks.hpp"
#include "program_window.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process and input helpers) define macros such
// as `None`: after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using launcher::testing::Mouse;
using launcher::testing::XInput;
namespace tk = toolkit::core;

constexpr int kStrokes = 20;
constexpr int kOrbits = 5;
constexpr int kSamples = 60;
constexpr int kDabs = 20;

using launcher::testing::find_node;
using launcher::testing::has_display;

// How long a run may wait for the demonstration document, and how long it
// may last in all: limits in time, not in frames, whose length depends on
// the machine's load and on what a frame draws.
constexpr auto kReadyLimit = std::chrono::minutes(3);
constexpr auto kRunLimit = std::chrono::minutes(15);

// One run of the program: once the demonstration document is shown (its
// environment processed, a few frames presented), `step` runs after every
// frame with the state, the pointer aimed at the window and the frame's
// number counted from there, until it answers false. False when the program
// never got there or the display has no XTest.
using Step = std::function<bool(launcher::CallbackState&, XInput&, int frame)>;
bool run_session(const Step& step) {
  XInput input;
  if (!input.available()) return false;
  int frames = 0, ready_at = 0;
  bool done = false;
  const Clock::time_point start = Clock::now();
  launcher::LaunchOptions options;
  options.environment = [](core::state::StartEnvironment& env) { env.resource_dir = QUODA_ASSETS_DIR; };
  options.after_iterate = [&](launcher::CallbackState& s, int) {
    ++frames;
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) {
      launcher::testing::place_window(window, 1000, 700);
      input.aim(window);
    }
    if (ready_at == 0 && launcher::testing::shows_demonstration(s.app)) ready_at = frames + 10;
    if (ready_at != 0 && frames >= ready_at && !done) done = !step(s, input, frames - ready_at);
    const auto running = Clock::now() - start;
    if (done || running > kRunLimit || (ready_at == 0 && running > kReadyLimit))
      launcher::testing::close_discarding_changes(s.app, window, frames, input.closer());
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
// starting at the centre of node `id` shifted by (dx, dy); with `tool`, that
// tool is chosen first (a frame before the first press).
std::optional<std::vector<Drag>> drag_times(const char* id, float dx, float dy, bool paint, int count,
                                            std::optional<core::state::editor::ToolKind> tool = std::nullopt) {
  std::vector<Drag> drags;
  std::vector<double> frames;
  int sample = -1;
  float x = 0, y = 0;
  bool chosen = !tool;
  Clock::time_point start, last;
  const bool ok = run_session([&](launcher::CallbackState& s, XInput& input, int) {
    const Clock::time_point now = Clock::now();
    if (!chosen) {
      s.app.driver().post(core::state::editor::box_editor_action(core::state::editor::SelectTool{*tool}));
      chosen = true;
      return true;
    }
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
      input.mouse(Mouse::Press, x, y);
      sample = 0;
    } else if (sample < kSamples) {
      // The frame that took the press (and ran the tool's set-up) is not
      // one of the stroke's steady frames.
      if (sample > 0) frames.push_back(std::chrono::duration<double>(now - last).count());
      ++sample;
      input.mouse(Mouse::Drag, x + 2.0f * sample, y);
    } else if (sample == kSamples) {
      frames.push_back(std::chrono::duration<double>(now - last).count());
      input.mouse(Mouse::Release, x + 2.0f * sample, y);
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

// The gradient and the decal dragged over the model as the strokes are, in
// red: every processed sample draws the preview and the frame shows it.
void frames_while_dragging(benchmark::State& state, core::state::editor::ToolKind tool, const char* label) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  launcher::testing::IsolatedUser user;
  report_drags(state, drag_times("v0", 0, 0, true, kOrbits, tool), label);
}
void BM_FramesWhileDraggingGradient(benchmark::State& state) {
  frames_while_dragging(state, core::state::editor::ToolKind::Gradient, "gradient drags");
}
BENCHMARK(BM_FramesWhileDraggingGradient)->Iterations(kOrbits)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_FramesWhileDraggingDecal(benchmark::State& state) {
  frames_while_dragging(state, core::state::editor::ToolKind::Decal, "decal drags");
}
BENCHMARK(BM_FramesWhileDraggingDecal)->Iterations(kOrbits)->UseManualTime()->Unit(benchmark::kMillisecond);

// The display blit of the demonstration panel (its CPU texels), called
// alone once a frame with a square of `range(0)` pixels queued around the
// panel's centre (none: 0), as a dab of that size queues it; the frames in
// between let the window settle. Each iteration is one blit.
void BM_DisplayBlit(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  launcher::testing::IsolatedUser user;
  constexpr int kBlits = 40;
  const std::int32_t side = static_cast<std::int32_t>(state.range(0));
  std::vector<double> times;
  std::int64_t area = 0;
  std::string failure = "the program did not show the demonstration document";
  const bool ok = run_session([&](launcher::CallbackState& s, XInput&, int frame) {
    if (frame < 5) return true;  // the panel's first texels composed
    if (static_cast<int>(times.size()) == kBlits) return false;
    core::state::State& core_state = s.app.state();
    if (core_state.render.viewports.empty()) {
      failure = "no viewport";
      return false;
    }
    core::state::viewport::Viewport& v = core_state.render.viewports[0];
    if (!v.gbuffer_refresh.borrow()->has_value()) {
      failure = "the panel shows no CPU texels";
      return false;
    }
    if (side > 0) {
      const core::model::IRect r{v.render_size.x / 2 - side / 2, v.render_size.y / 2 - side / 2, side, side};
      v.dirty.borrow_mut()->value().add_rect(r);
      area = static_cast<std::int64_t>(std::min(r.x + r.w, v.render_size.x) - std::max(r.x, 0)) *
             (std::min(r.y + r.h, v.render_size.y) - std::max(r.y, 0));
    }
    core::state::editor::GpuAccess gpu{core_state.render_hooks};
    const Clock::time_point start = Clock::now();
    core_state.render_display(gpu);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    return true;
  });
  if (!ok || static_cast<int>(times.size()) != kBlits) {
    state.SkipWithError(failure.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = 1e3 * times[times.size() / 2];
  state.counters["pixels"] = static_cast<double>(area);
}
BENCHMARK(BM_DisplayBlit)->Arg(0)->Arg(64)->Arg(512)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the running paint brush stroke has done with the pointer's samples:
// its latest sample (the press's until a move is handled) and whether it
// has sent its worker a dab (it saves a tile of its undo recording before
// it sends the first dab that may change it). None without a running
// stroke.
struct StrokeProgress {
  std::optional<core::state::modal::PointerAnchor> last_sample;
  bool sent_dab = false;
};
std::optional<StrokeProgress> stroke_progress(core::state::State& state) {
  const core::state::modal::ToolStroke* stroke = state.editor.running_stroke();
  if (stroke == nullptr) return std::nullopt;
  StrokeProgress out{stroke->last_sample};
  // The paint brush is the first alternative of the tools.
  if (const auto* brush = stroke->snapshot ? std::get_if<0>(&stroke->snapshot->tool) : nullptr)
    out.sent_dab = brush->stroke.recording && brush->stroke.recording->recorded_tiles() > 0;
  return out;
}

// The time from a pointer sample to its dab in the texture set's canvas.
// Every stroke is the same gesture: the button goes down on the model, a
// frame later the pointer moves `move` pixels to the right in one sample,
// and the button goes up once that sample's dab showed. A press alone lays
// no dab: the brush lays its dabs along the way the pointer covers, one
// each spacing step; a way shorter than a step lays none until the release
// (which then lays one halfway), so a timed dab must come from the move.
// `move` is found first, with nothing timed, by strokes of that same
// gesture: the shortest move from which the stroke sends its worker a dab
// as soon as the move is handled (what the stroke sent, not what the canvas
// shows, which lags behind on a loaded machine). A probe of another gesture
// lays other dabs (a pointer creeping a pixel a frame lays a far larger
// one), so a texel it painted may lie outside every timed dab. The found
// stroke, red, is left to end (its dabs all painted), and the texel it
// changed most is watched. Each timed dab, blue and red in turn, runs from
// queueing the move to the end of the frame after which the watched texel
// has moved a good part of the way to the dab's colour; a dab has a time
// limit, not a limit in frames. The counter `median_ms` is the median.
void BM_PointerSampleToDab(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  launcher::testing::IsolatedUser user;
  constexpr int kMaxMove = 200;
  constexpr auto kDabLimit = std::chrono::seconds(30);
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
  // The reddest texel of the document: where the red stroke painted most
  // (the base layer's grey and the lit model have no reddish texel).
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
  // Whether the texel moved from `before` at least a quarter of the way to
  // the dab's colour (red, else blue) in that colour's channel.
  auto reached = [](const mathlib::color::Color& now, const mathlib::color::Color& before, bool red) {
    return red ? now.r - before.r >= 0.25f : now.b - before.b >= 0.25f;
  };
  std::optional<Texel> watched;
  mathlib::color::Color before{};
  std::optional<core::state::modal::PointerAnchor> pressed_at;
  std::vector<double> times;
  // Press, Move and Up push the pointer's events; Wait waits for the move's
  // dab (timed) or for the stroke to handle the move (while `move` is
  // sought); End waits for the stroke to end after its release.
  enum class Phase { Press, Move, Wait, Up, End } phase = Phase::Press;
  float x = 0, y = 0;
  int move = 1;
  bool found = false;
  Clock::time_point start, released;
  std::string failure = "the program did not show the demonstration document";
  const bool ok = run_session([&](launcher::CallbackState& s, XInput& input, int) {
    core::state::State& core_state = s.app.state();
    // Dab k of the timed ones is blue for even k: the found one was red.
    const bool red = !watched || times.size() % 2 == 1;
    const std::optional<StrokeProgress> progress = stroke_progress(core_state);
    switch (phase) {
      case Phase::Press:
        if (static_cast<int>(times.size()) == kDabs) return false;
        if (!watched) {
          const tk::Node* panel = find_node(s.app, "v0");
          if (panel == nullptr) return false;
          std::tie(x, y) = launcher::testing::centre_of(*panel);
        }
        launcher::testing::choose_brush_colour(s.app, red ? mathlib::color::Color{1, 0, 0, 1}
                                                          : mathlib::color::Color{0, 0, 1, 1});
        input.mouse(Mouse::Press, x, y);
        start = Clock::now();
        phase = Phase::Move;
        break;
      case Phase::Move:
        // The press was handled once the stroke runs.
        if (!progress) {
          if (Clock::now() - start <= kDabLimit) break;
          failure = "a press on the model started no stroke in " + std::to_string(kDabLimit.count()) + " s";
          return false;
        }
        if (watched) {
          const auto c = watched->in(core_state.model);
          if (!c) {
            failure = "the watched texel is gone";
            return false;
          }
          before = *c;
        }
        pressed_at = progress->last_sample;
        start = Clock::now();
        input.mouse(Mouse::Drag, x + static_cast<float>(move), y);
        phase = Phase::Wait;
        break;
      case Phase::Wait:
        if (watched) {
          if (const auto c = watched->in(core_state.model); c && reached(*c, before, red)) {
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            phase = Phase::Up;
            break;
          }
        } else if (progress && progress->last_sample != pressed_at) {
          // The move was handled: it laid a dab, or a longer one is tried.
          found = progress->sent_dab;
          phase = Phase::Up;
          break;
        }
        if (Clock::now() - start > kDabLimit) {
          failure = watched ? "dab " + std::to_string(times.size()) + " did not reach the canvas in " +
                                  std::to_string(kDabLimit.count()) + " s"
                            : "the stroke did not take the pointer's move in " +
                                  std::to_string(kDabLimit.count()) + " s";
          return false;
        }
        break;
      case Phase::Up:
        input.mouse(Mouse::Release, x + static_cast<float>(move), y);
        released = Clock::now();
        phase = Phase::End;
        break;
      case Phase::End:
        // A stroke ends once its release is handled, after all its dabs.
        if (progress) {
          if (Clock::now() - released <= kDabLimit) break;
          failure = "a stroke did not end in " + std::to_string(kDabLimit.count()) + " s after its release";
          return false;
        }
        if (!watched && found) {
          watched = find_reddest(core_state.model);
          if (!watched) {
            failure = "the stroke of a " + std::to_string(move) + "-pixel move painted no red texel";
            return false;
          }
        } else if (!watched && ++move > kMaxMove) {
          failure = "no move up to " + std::to_string(kMaxMove) + " pixels laid a dab";
          return false;
        }
        phase = Phase::Press;
        break;
    }
    return true;
  });
  if (!ok || times.size() != static_cast<std::size_t>(kDabs)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  state.counters["median_ms"] = 1e3 * sorted[sorted.size() / 2];
  state.counters["move_px"] = move;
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
        "frame time while a stroke is drawn / while the camera orbits"},
       {"BM_FramesWhileDraggingGradient", "BM_FramesWhileOrbiting",
        "frame time while the gradient is dragged / while the camera orbits (at most 1.5)"},
       {"BM_FramesWhileDraggingDecal", "BM_FramesWhileOrbiting",
        "frame time while the decal is dragged / while the camera orbits (at most 1.5)"},
       {"BM_DisplayBlit/64", "BM_DisplayBlit/512", "display blit, 64-pixel dab / 512-pixel dab (area 1/64)"},
       {"BM_DisplayBlit/0", "BM_DisplayBlit/512", "display blit, idle frame / 512-pixel dab"}});
}
