// Around the viewports in the running program (Xvfb and lavapipe), with the
// X server's pointer: a dab on the model; then the status bar's Radius/Flow popover, Exact, half the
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
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using testing::act;
using testing::click;
using testing::Step;
using testing::StepRun;
using testing::wait;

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
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<std::size_t> full_dab, half_dab;
  float radius = 0;
  std::uint64_t notice = 0;
  bool notice_gone = false, layer_shown_again = false;
  const std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      wait(10),
      testing::dab(),
      wait(30),
      act([&](CallbackState& s, StepRun&) {
        full_dab = testing::red_texels(s.app.state().model);
        testing::post_undo(s.app);
      }),
      wait(20),
      act([](CallbackState& s, StepRun& run) {
        if (testing::red_texels(s.app.state().model) != 0) run.failure = "the undo left red texels";
      }),
      click("radius_flow_button"),
      wait(10),
      click("status_exact_button"),
      // Half the radius, typed on the keypad key by key, then confirmed.
      testing::steps_from([&](CallbackState& s, StepRun&) {
        radius = s.app.state().editor.global_tool_state.radius[0].get();
        std::vector<Step> typing;
        for (const std::string& key : keys_of(radius / 2)) {
          typing.push_back(wait(5));
          typing.push_back(click("the keypad's key " + key, [key](UiApp& app) { return label_in(app, "keypad", key); }));
        }
        typing.push_back(wait(5));
        typing.push_back(click("the keypad's Confirm", [](UiApp& app) { return label_in(app, "keypad", "Confirm"); }));
        return typing;
      }),
      wait(10),
      [&](CallbackState& s, StepRun& run, int f) {
        const float now = s.app.state().editor.global_tool_state.radius[0].get();
        if (std::abs(now - radius / 2) <= radius * 0.01f) return true;
        if (f > 100) run.failure = "Exact set the radius " + std::to_string(now) + ", not half of " + std::to_string(radius);
        return false;
      },
      // The popover goes with a press outside it (on the status bar's blank
      // middle); the dab's own press then reaches the panel.
      wait(10),
      click("status_bar"),
      wait(10),
      testing::dab(),
      wait(30),
      act([&](CallbackState& s, StepRun&) {
        core::state::State& state = s.app.state();
        half_dab = testing::red_texels(state.model);
        application::notification::Notification n = application::notification::Notification::make("A status test notice");
        n.requested_duration = std::chrono::minutes(10);
        state.notifications->add(std::move(n));
        for (const auto& listed : state.notifications->snapshot())
          if (listed.message == "A status test notice") notice = listed.hash;
      }),
      wait(10),
      click("the notification's card", [&](UiApp& app) { return testing::find_node(app, std::to_string(notice)); }),
      [&](CallbackState& s, StepRun& run, int f) {
        core::state::State& state = s.app.state();
        bool listed = false;
        for (const auto& n : state.notifications->snapshot()) listed |= n.hash == notice;
        if (!listed && !testing::find_node(s.app, std::to_string(notice))) {
          notice_gone = true;
          const auto& surfaces = state.model.surfaces;
          const std::size_t set = *surfaces.surfaces[*surfaces.active_surface_idx].texture_set_idx;
          s.app.driver().post(editor::box_editor_action(
              editor::SetLayerVisibility{set, *state.model.texture_sets[set].active_layer_idx, false}));
          return true;
        }
        if (f > 300) run.failure = "the card stayed after its click";
        return false;
      },
      wait(5),
      click("the hidden layer's warning's Show layer", [](UiApp& app) { return label_in(app, "", "Show layer"); }),
      [&](CallbackState& s, StepRun& run, int f) {
        if (const auto* layer = active_layer(s.app.state()); layer && layer->visible && f >= 5) {
          layer_shown_again = !label_in(s.app, "", "Show layer") || f > 20;
          if (layer_shown_again) return true;
        } else if (f > 300) {
          run.failure = "Show layer did not show the layer";
        }
        return false;
      },
  };
  testing::StepOptions options;
  options.validation = true;
  options.width = 1200;
  options.height = 800;
  options.max_frames = 6000;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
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
