// A user manages the scene and the views with the mouse (the X server's
// pointer) in the running program (Xvfb and lavapipe): opens the Scene inspector, mutes the demo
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
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using testing::act;
using testing::click;
using testing::click_text;
using testing::Step;
using testing::StepRun;


TEST(WindowScene, MutingASurfaceAndSwitchingAPanelToTheUvViewWithTheMouse) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;

  bool muted = false, hidden = false, shown_again = false;
  std::optional<core::model::ViewportSceneContent> content;
  bool uv_settings = false;
  auto surface = [](UiApp& app) -> const core::model::MeshSurface* {
    const auto& s = app.state().model.surfaces.surfaces;
    return s.empty() ? nullptr : &s[0];
  };
  // The user's clicks, each followed by ten frames for the interface to
  // settle, and the test's looks between them.
  const std::vector<Step> steps = testing::settled({
      click("Scene"),
      click_text("outliner", "Mute"),
      act([&](CallbackState& s, StepRun&) {
        const auto* m = surface(s.app);
        muted = m && m->visibility_mute;
        hidden = m && !core::model::surface::is_effectively_visible(*m);
      }),
      click("showallbtn"),
      act([&](CallbackState& s, StepRun&) {
        const auto* m = surface(s.app);
        shown_again = m && !m->visibility_mute && core::model::surface::is_effectively_visible(*m);
      }),
      click("View"),
      click_text("viewport_inspector", "UV View"),
      act([&](CallbackState& s, StepRun&) {
        const auto& panels = s.app.state().model.layout.panels;
        if (!panels.empty()) content = panels[0].content;
        uv_settings = testing::find_node(s.app, "uv_settings_inspector") != nullptr;
      }),
  });
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  EXPECT_TRUE(muted) << "the Mute button mutes the document's surface";
  EXPECT_TRUE(hidden) << "a muted surface is not shown";
  EXPECT_TRUE(shown_again) << "Show All shows it again";
  EXPECT_EQ(content, core::model::ViewportSceneContent::Uv2d);
  EXPECT_TRUE(uv_settings) << "the View inspector lists the UV settings";
}

}  // namespace
}  // namespace launcher
