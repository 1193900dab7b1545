// Around the viewports in the running program (Xvfb and lavapipe): a dab on
// the model; then the status bar's Radius/Flow popover, Exact, half the
// radius typed on the keypad and confirmed, and a dab at the same place
// paints about a quarter of the texels. A notification's card goes with a
// click on it. Hiding the active layer brings its warning, whose "Show
// layer" fix shows the layer again.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "application/command/document_command.hpp"
#include "application/notification/notification.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using testing::Mouse;
using testing::push_mouse;

// The label `text` in the layer `layer` (any layer when empty).
const tk::Node* label_in(UiApp& app, std::string_view layer, std::string_view text) {
  for (tk::Layer& l : app.driver().layers())
    if (l.root && (layer.empty() || l.name == layer))
      if (const tk::Node* f = testing::find_text(*l.root, text)) return f;
  return nullptr;
}

// The keys that type `value` on the keypad: its decimal text, four places.
std::vector<std::string> keys_of(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
  std::vector<std::string> out;
  for (const char* c = text; *c; ++c) out.emplace_back(1, *c);
  return out;
}

const core::model::layer::CanvasLayer* active_layer(const core::state::State& state) {
  const auto& surfaces = state.model.surfaces;
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return nullptr;
  const auto& set_index = surfaces.surfaces[*surfaces.active_surface_idx].texture_set_idx;
  if (!set_index || *set_index >= state.model.texture_sets.size()) return nullptr;
  return state.model.texture_sets[*set_index].active_layer();
}

TEST(WindowStatus, ExactHalfRadiusPaintsAQuarterACardClickDismissesAndShowLayerShowsIt) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  enum class Step { Loading, Dab, Undo, OpenPopover, OpenKeypad, Type, Confirm, DabAgain, Notice, Dismissed, Hide, Fix, Done };
  Step step = Step::Loading;
  std::optional<std::size_t> full_dab, half_dab;
  float radius = 0;
  std::vector<std::string> keys;
  std::uint64_t notice = 0;
  bool notice_gone = false, layer_shown_again = false;
  int frames = 0, step_frame = 0;
  float cx = 0, cy = 0;
  std::optional<std::pair<float, float>> release_at, drag_to;
  std::string failure;
  LaunchOptions options;
  options.validation = true;
  options.on_validation_message = [](std::string_view m) { ADD_FAILURE() << m; };
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1200, 800);
    const tk::Node* panel = testing::find_node(s.app, "v0");
    if (drag_to) {
      push_mouse(window, Mouse::Drag, drag_to->first, drag_to->second);
      release_at = drag_to;
      drag_to.reset();
      return;
    }
    if (release_at) {
      push_mouse(window, Mouse::Release, release_at->first, release_at->second);
      release_at.reset();
      return;
    }
    auto next = [&](Step to) {
      step = to;
      step_frame = frames;
    };
    auto click = [&](const tk::Node& node) {
      const auto [x, y] = testing::centre_of(node);
      push_mouse(window, Mouse::Press, x, y);
      release_at = std::pair{x, y};
    };
    // A press, a move of 12 pixels down, the release: one dab (a click that
    // does not move paints nothing yet).
    auto dab = [&] {
      push_mouse(window, Mouse::Press, cx, cy);
      drag_to = std::pair{cx, cy + 12};
    };
    auto fail = [&](std::string why) {
      failure = std::move(why);
      next(Step::Done);
    };
    const int waited = frames - step_frame;
    switch (step) {
      case Step::Loading:
        if (state.render.environment.processed && !state.model.surfaces.surfaces.empty() && panel &&
            s.app.frames_presented() >= 5) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            testing::choose_brush_colour(s.app, {1, 0, 0, 1});
            std::tie(cx, cy) = testing::centre_of(*panel);
            next(Step::Dab);
          }
        }
        break;
      case Step::Dab:
        if (waited == 10) dab();
        if (waited == 40) {
          full_dab = testing::red_texels(state.model);
          s.app.driver().post(
              std::make_unique<application::command::HistoryCommand>(application::command::HistoryCommand::undo(1)));
          next(Step::Undo);
        }
        break;
      case Step::Undo:
        if (waited == 20) {
          if (testing::red_texels(state.model) != 0) return fail("the undo left red texels");
          if (const tk::Node* b = testing::find_node(s.app, "radius_flow_button")) click(*b);
          else return fail("no Radius/Flow button in the status bar");
          next(Step::OpenPopover);
        }
        break;
      case Step::OpenPopover:
        if (waited >= 10) {
          if (const tk::Node* exact = testing::find_node(s.app, "status_exact_button")) {
            radius = state.editor.global_tool_state.radius[0].get();
            keys = keys_of(radius / 2);
            click(*exact);
            next(Step::OpenKeypad);
          } else if (waited > 200) {
            return fail("the Radius/Flow popover never showed Exact");
          }
        }
        break;
      case Step::OpenKeypad:
      case Step::Type:
        if (waited >= 5) {
          if (keys.empty()) {
            if (const tk::Node* confirm = label_in(s.app, "keypad", "Confirm")) click(*confirm);
            next(Step::Confirm);
          } else if (const tk::Node* key = label_in(s.app, "keypad", keys.front())) {
            click(*key);
            keys.erase(keys.begin());
            next(Step::Type);
          } else if (waited > 200) {
            return fail("the keypad never showed its key " + keys.front());
          }
        }
        break;
      case Step::Confirm:
        if (waited >= 10) {
          const float now = state.editor.global_tool_state.radius[0].get();
          if (std::abs(now - radius / 2) > radius * 0.01f) {
            if (waited > 100) return fail("Exact set the radius " + std::to_string(now) + ", not half of " + std::to_string(radius));
            return;
          }
          next(Step::DabAgain);
        }
        break;
      case Step::DabAgain:
        if (waited == 10) {
          // The popover goes with a press outside it (on the status bar's
          // blank middle); the dab's own press then reaches the panel.
          if (const tk::Node* bar = testing::find_node(s.app, "status_bar")) click(*bar);
        }
        if (waited == 20) dab();
        if (waited == 50) {
          half_dab = testing::red_texels(state.model);
          application::notification::Notification n = application::notification::Notification::make("A status test notice");
          n.requested_duration = std::chrono::minutes(10);
          state.notifications->add(std::move(n));
          for (const auto& listed : state.notifications->snapshot())
            if (listed.message == "A status test notice") notice = listed.hash;
          next(Step::Notice);
        }
        break;
      case Step::Notice:
        if (waited >= 10) {
          if (const tk::Node* card = testing::find_node(s.app, std::to_string(notice))) {
            click(*card);
            next(Step::Dismissed);
          } else if (waited > 300) {
            return fail("the notification's card never showed");
          }
        }
        break;
      case Step::Dismissed: {
        bool listed = false;
        for (const auto& n : state.notifications->snapshot()) listed |= n.hash == notice;
        if (!listed && !testing::find_node(s.app, std::to_string(notice))) {
          notice_gone = true;
          const auto& surfaces = state.model.surfaces;
          const std::size_t set = *surfaces.surfaces[*surfaces.active_surface_idx].texture_set_idx;
          s.app.driver().post(editor::box_editor_action(
              editor::SetLayerVisibility{set, *state.model.texture_sets[set].active_layer_idx, false}));
          next(Step::Hide);
        } else if (waited > 300) {
          return fail("the card stayed after its click");
        }
        break;
      }
      case Step::Hide:
        if (waited >= 5) {
          if (const tk::Node* fix = label_in(s.app, "", "Show layer")) {
            click(*fix);
            next(Step::Fix);
          } else if (waited > 300) {
            return fail("the hidden layer's warning never showed");
          }
        }
        break;
      case Step::Fix:
        if (const auto* layer = active_layer(state); layer && layer->visible && waited >= 5) {
          layer_shown_again = !label_in(s.app, "", "Show layer") || waited > 20;
          if (layer_shown_again) next(Step::Done);
        } else if (waited > 300) {
          return fail("Show layer did not show the layer");
        }
        break;
      case Step::Done: break;
    }
    if (step == Step::Done || frames > 6000) testing::close_discarding_changes(s.app, window, frames);
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_TRUE(full_dab && half_dab) << "the program never showed the demonstration model";
  EXPECT_GT(*full_dab, 50u) << "a dab paints";
  // Half the radius: about a quarter of the area (the 12 pixels the press
  // moved and the model's texel density leave some slack).
  EXPECT_GT(*half_dab * 100, *full_dab * 12) << "half " << *half_dab << " full " << *full_dab;
  EXPECT_LT(*half_dab * 100, *full_dab * 42) << "half " << *half_dab << " full " << *full_dab;
  EXPECT_TRUE(notice_gone);
  EXPECT_TRUE(layer_shown_again);
}

}  // namespace
}  // namespace launcher
