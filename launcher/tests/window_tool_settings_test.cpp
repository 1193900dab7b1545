// A user sets a tool with the mouse in the running program (Xvfb and
// lavapipe): opens the Tool inspector, picks the fill in the gallery and its
// Settings tab, and fills the model under a click, first with the preset's
// element (the UV island under the pointer), then, after undo, with "Single
// Triangle" picked in the Element row: the choice reaches the fill preset and
// the next fill covers one triangle of the island.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/state/tool/tool_state.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace t = core::state::tool;
using testing::Mouse;
using testing::push_mouse;

// The label `text` inside the node with id `within`, in the application's
// layers.
const tk::Node* text_in(UiApp& app, std::string_view within, std::string_view text) {
  const tk::Node* scope = testing::find_node(app, within);
  return scope ? testing::find_text(*scope, text) : nullptr;
}

// The fill element of the fill preset the gallery selects.
std::optional<t::TopologyElement> fill_element(core::state::State& state) {
  const auto& tool = state.editor.tools.selected;
  if (!tool) return std::nullopt;
  std::shared_lock lock(tool->lock);
  const auto* fill = tool->options.get_if<t::FillOptions>();
  return fill ? std::optional(fill->element.get()) : std::nullopt;
}

TEST(WindowToolSettings, PickingSingleTriangleForTheFillFillsOneTriangleWhereTheUvIslandFillsTheIsland) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;

  // The user's steps: each waits for its node, clicks it (press, release a
  // frame later) and lets the interface settle.
  struct Step {
    const char* what;
    std::function<const tk::Node*(UiApp&)> target;  // null: an action of the test
    std::function<void(UiApp&)> action;
  };
  std::optional<t::TopologyElement> element_before, element_after;
  std::size_t island_texels = 0, undone_texels = 0, single_texels = 0;
  auto model = [](UiApp& app) { return testing::find_node(app, "v0"); };
  auto count = [](std::size_t& into) {
    return [&into](UiApp& app) { into = testing::red_texels(app.state().model); };
  };
  const std::vector<Step> steps = {
      {"the Tool inspector", [](UiApp& app) { return testing::find_node(app, "Tool"); }, nullptr},
      {"the gallery's Fill", [](UiApp& app) { return testing::find_node(app, "tool::fill"); }, nullptr},
      {"the Settings tab", [](UiApp& app) { return text_in(app, "tool_inspector_tabs", "Settings"); }, nullptr},
      {"the preset's element", nullptr, [&](UiApp& app) { element_before = fill_element(app.state()); }},
      {"the model with the preset's element", model, nullptr},
      {"count", nullptr, count(island_texels)},
      {"undo", nullptr,
       [](UiApp& app) {
         app.driver().post(
             std::make_unique<application::command::HistoryCommand>(application::command::HistoryCommand::undo(1)));
       }},
      {"count after undo", nullptr, count(undone_texels)},
      {"Single Triangle", [](UiApp& app) { return text_in(app, "Element", "Single Triangle"); }, nullptr},
      {"the chosen element", nullptr, [&](UiApp& app) { element_after = fill_element(app.state()); }},
      {"the model with a single triangle", model, nullptr},
      {"count", nullptr, count(single_texels)},
  };

  enum class Phase { Loading, Find, Release, Settle, Done } phase = Phase::Loading;
  std::size_t step = 0;
  int frames = 0, phase_frame = 0;
  float x = 0, y = 0;
  std::optional<std::string> renderer_error;
  LaunchOptions options;
  options.validation = true;
  options.on_validation_message = [](std::string_view m) { ADD_FAILURE() << m; };
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1000, 700);
    auto next = [&](Phase to) {
      phase = to;
      phase_frame = frames;
    };
    switch (phase) {
      case Phase::Loading:
        if (state.render.environment.processed && !state.model.surfaces.surfaces.empty() && model(s.app) &&
            s.app.frames_presented() >= 5) {
          if (phase_frame == 0) phase_frame = frames;
          if (frames - phase_frame >= 10) {
            renderer_error = state.render.renderer_error;
            // Red paint, so that the filled texels stand out from the
            // model's own colours.
            for (core::model::Domain& domain : state.model.domains.custom)
              domain.paint_color.borrow_mut()->primary.overwrite(mathlib::color::PickedColor(mathlib::color::Color{1, 0, 0, 1}));
            next(Phase::Find);
          }
        }
        break;
      case Phase::Find: {
        if (step == steps.size()) {
          next(Phase::Done);
          break;
        }
        const Step& st = steps[step];
        if (frames - phase_frame == 1) std::fprintf(stderr, "frame %d: %s\n", frames, st.what);
        if (!st.target) {
          st.action(s.app);
          ++step;
          next(Phase::Settle);
          break;
        }
        if (const tk::Node* node = st.target(s.app)) {
          std::tie(x, y) = testing::centre_of(*node);
          push_mouse(window, Mouse::Press, x, y);
          next(Phase::Release);
        } else if (frames - phase_frame > 200) {
          ADD_FAILURE() << "never found " << st.what;
          next(Phase::Done);
        }
        break;
      }
      case Phase::Release:
        push_mouse(window, Mouse::Release, x, y);
        ++step;
        next(Phase::Settle);
        break;
      case Phase::Settle:
        if (frames - phase_frame >= 10) next(Phase::Find);
        break;
      case Phase::Done: break;
    }
    if (phase == Phase::Done || frames > 3000) testing::close_discarding_changes(s.app, window, frames);
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  EXPECT_FALSE(renderer_error.has_value()) << *renderer_error;
  ASSERT_EQ(step, steps.size()) << "stopped before: " << (step < steps.size() ? steps[step].what : "");
  EXPECT_EQ(element_before, t::TopologyElement::UvIsland) << "the fill preset starts on the UV island";
  EXPECT_EQ(element_after, t::TopologyElement::SingleTriangle) << "the Element row's choice reached the preset";
  EXPECT_GT(island_texels, 2000u) << "the island under the click is filled";
  EXPECT_EQ(undone_texels, 0u);
  EXPECT_GT(single_texels, 0u) << "a single triangle is filled";
  // The island is a grid of many triangles (its mirror copy fills along with
  // it in both fills).
  EXPECT_GT(island_texels, 20 * single_texels) << "island " << island_texels << ", triangle " << single_texels;
}

}  // namespace
}  // namespace launcher
