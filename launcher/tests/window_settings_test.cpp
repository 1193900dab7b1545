// A user changes settings with the mouse and the keyboard (the X server's)
// in the running program (Xvfb and lavapipe), in a configuration folder of
// the test's own: adds a layer, opens Doc → Settings → Keymap, clicks Undo's
// binding (Ctrl+Z), switches Ctrl off, opens the key picker, presses U and
// applies: "settings.toml" holds `document_undo = "U"` and U alone undoes
// the step, also after a restart. Choosing Maya on the Navigation page makes
// Alt with the left button orbit the 3D camera.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "application/settings/key_binding.hpp"
#include "core/state/editor/editor_action.hpp"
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
using testing::click_text;
using testing::Mouse;
using testing::run_steps;
using testing::Step;
using testing::StepRun;

// The node with id `id` inside the node with id `within`, in the
// application's layers.
const tk::Node* node_in(UiApp& app, std::string_view within, std::string_view id) {
  const tk::Node* scope = testing::find_node(app, within);
  return scope ? testing::find_node(*scope, tk::Node().with_id(id).id_hash) : nullptr;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A click on the dimmed backdrop, away from the modal's box: the modal
// closes.
Step click_backdrop() { return testing::click_at(4, 4); }

Step add_layer() {
  return act([](CallbackState& s, StepRun&) {
    s.app.driver().post(editor::box_editor_action(editor::AddLayer{0, editor::NewLayerKind::Canvas}));
  });
}

// The left button at (dx, dy) from the 3D panel's centre: pressed, moved
// with the button held, or released.
Step mouse_on_model(Mouse kind, float dx, float dy) {
  return act([kind, dx, dy](CallbackState& s, StepRun& run) {
    const auto [x, y] = testing::centre_of(*testing::find_node(s.app, "v0"));
    run.input->mouse(kind, x + dx, y + dy);
  });
}

TEST(WindowSettings, UndoBoundToUAloneUndoesAndKeepsItsKeyAfterARestartAndMayaOrbitsWithAlt) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  const std::filesystem::path settings_file = std::filesystem::path(user.dir("config")) / "quoda" / "settings.toml";

  std::size_t steps_with_layer = 0, steps_after_u = 0;
  std::string file_after_apply;
  std::optional<application::settings::KeyBinding> undo_binding;
  std::optional<mathlib::camera::Camera> camera_before, camera_after;
  const auto camera = [](UiApp& app) { return app.state().model.layout.panels.at(0).camera_3d.camera; };
  // The user's clicks and keys, each followed by ten frames for the
  // interface to settle, and the test's looks between them.
  const std::vector<Step> first = testing::settled({
      add_layer(),
      act([&](CallbackState& s, StepRun&) { steps_with_layer = s.app.state().history.undo_steps().size(); }),
      click("Doc"),
      click("settings.button"),
      click_text("settings_page_list", "Keymap"),
      click("document_undo.binding"),
      click("Ctrl off",
            [](UiApp& app) {
              const tk::Node* row = node_in(app, "keyboard_body", "Ctrl");
              return row && row->children.size() > 1 ? &row->children[1] : nullptr;
            }),
      click("keymap_picker_key"),
      testing::key(XK_u),
      click("keymap_picker_apply"),
      act([&](CallbackState& s, StepRun&) {
        file_after_apply = read_text(settings_file);
        undo_binding = (*s.app.state().settings.settings->try_borrow())->keymap.find("document_undo")->binding;
      }),
      click_backdrop(),
      testing::key(XK_u),
      act([&](CallbackState& s, StepRun&) { steps_after_u = s.app.state().history.undo_steps().size(); }),
      // Navigation: Maya.
      click("settings.button"),
      click_text("settings_page_list", "Navigation"),
      click_text("Control Keymap", "Maya"),
      click_backdrop(),
      act([&](CallbackState& s, StepRun& run) {
        camera_before = camera(s.app);
        run.input->hold_key(XK_Alt_L, true);
      }),
      mouse_on_model(Mouse::Press, 0, 0),
      mouse_on_model(Mouse::Drag, 40, 10),
      mouse_on_model(Mouse::Drag, 120, 30),
      mouse_on_model(Mouse::Release, 120, 30),
      act([&](CallbackState& s, StepRun& run) {
        run.input->hold_key(XK_Alt_L, false);
        camera_after = camera(s.app);
      }),
  });
  ASSERT_TRUE(run_steps(first));
  EXPECT_NE(file_after_apply.find("document_undo = \"U\"\n"), std::string::npos) << file_after_apply;
  EXPECT_EQ(undo_binding, application::settings::KeyBinding::chord(24));
  ASSERT_GE(steps_with_layer, 1u);
  EXPECT_EQ(steps_after_u, steps_with_layer - 1) << "U alone undid the new layer";
  EXPECT_NE(read_text(settings_file).find("keymap_preset = \"Maya\""), std::string::npos);
  ASSERT_TRUE(camera_before && camera_after);
  EXPECT_FALSE(*camera_before == *camera_after) << "Alt with the left button orbits the camera";

  // After a restart, U still undoes.
  std::size_t restarted_with_layer = 0, restarted_after_u = 0;
  const std::vector<Step> second = testing::settled({
      add_layer(),
      act([&](CallbackState& s, StepRun&) { restarted_with_layer = s.app.state().history.undo_steps().size(); }),
      testing::key(XK_u),
      act([&](CallbackState& s, StepRun&) { restarted_after_u = s.app.state().history.undo_steps().size(); }),
  });
  ASSERT_TRUE(run_steps(second));
  ASSERT_GE(restarted_with_layer, 1u);
  EXPECT_EQ(restarted_after_u, restarted_with_layer - 1) << "U undoes after the restart";
}

}  // namespace
}  // namespace launcher
