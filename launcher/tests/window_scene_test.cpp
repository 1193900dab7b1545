// A user manages the scene and the views with the mouse in the running
// program (Xvfb and lavapipe): opens the Scene inspector, mutes the demo
// model's surface with its Mute button (the document's surface is muted and
// counts as hidden, the warning offers Show All, which shows it again), then
// opens the View inspector and switches the panel to the UV view (the
// layout's panel shows the UV layout and the inspector its settings).

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using testing::Mouse;
using testing::push_mouse;

const tk::Node* text_in(UiApp& app, std::string_view within, std::string_view text) {
  const tk::Node* scope = testing::find_node(app, within);
  return scope ? testing::find_text(*scope, text) : nullptr;
}

TEST(WindowScene, MutingASurfaceAndSwitchingAPanelToTheUvViewWithTheMouse) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;

  struct Step {
    const char* what;
    std::function<const tk::Node*(UiApp&)> target;  // null: a look of the test
    std::function<void(UiApp&)> look;
  };
  bool muted = false, hidden = false, shown_again = false;
  std::optional<core::model::ViewportSceneContent> content;
  bool uv_settings = false;
  auto surface = [](UiApp& app) -> const core::model::MeshSurface* {
    const auto& s = app.state().model.surfaces.surfaces;
    return s.empty() ? nullptr : &s[0];
  };
  const std::vector<Step> steps = {
      {"the Scene inspector", [](UiApp& app) { return testing::find_node(app, "Scene"); }, nullptr},
      {"the first surface's Mute", [](UiApp& app) { return text_in(app, "outliner", "Mute"); }, nullptr},
      {"the muted surface", nullptr,
       [&](UiApp& app) {
         const auto* s = surface(app);
         muted = s && s->visibility_mute;
         hidden = s && !core::model::surface::is_effectively_visible(*s);
       }},
      {"Show All", [](UiApp& app) { return testing::find_node(app, "showallbtn"); }, nullptr},
      {"the surface shown again", nullptr,
       [&](UiApp& app) {
         const auto* s = surface(app);
         shown_again = s && !s->visibility_mute && core::model::surface::is_effectively_visible(*s);
       }},
      {"the View inspector", [](UiApp& app) { return testing::find_node(app, "View"); }, nullptr},
      {"UV View", [](UiApp& app) { return text_in(app, "viewport_inspector", "UV View"); }, nullptr},
      {"the panel's content", nullptr,
       [&](UiApp& app) {
         const auto& panels = app.state().model.layout.panels;
         if (!panels.empty()) content = panels[0].content;
         uv_settings = testing::find_node(app, "uv_settings_inspector") != nullptr;
       }},
  };

  enum class Phase { Loading, Find, Release, Settle, Done } phase = Phase::Loading;
  std::size_t step = 0;
  int frames = 0, phase_frame = 0;
  float x = 0, y = 0;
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
        if (!state.model.surfaces.surfaces.empty() && testing::find_node(s.app, "Scene") &&
            s.app.frames_presented() >= 5) {
          if (phase_frame == 0) phase_frame = frames;
          if (frames - phase_frame >= 10) next(Phase::Find);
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
          st.look(s.app);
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
  ASSERT_EQ(step, steps.size()) << "stopped before: " << (step < steps.size() ? steps[step].what : "");
  EXPECT_TRUE(muted) << "the Mute button mutes the document's surface";
  EXPECT_TRUE(hidden) << "a muted surface is not shown";
  EXPECT_TRUE(shown_again) << "Show All shows it again";
  EXPECT_EQ(content, core::model::ViewportSceneContent::Uv2d);
  EXPECT_TRUE(uv_settings) << "the View inspector lists the UV settings";
}

}  // namespace
}  // namespace launcher
