// A user changes settings with the mouse in the running program (Xvfb and
// lavapipe), in a configuration folder of the test's own: adds a layer, opens
// Doc → Settings → Keymap, clicks Undo's binding (Ctrl+Z), switches Ctrl off,
// opens the key picker, presses U and applies: "settings.toml" holds
// `document_undo = "U"` and U alone undoes the step, also after a restart.
// Choosing Maya on the Navigation page makes Alt with the left button orbit
// the 3D camera.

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
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using testing::Mouse;
using testing::push_mouse;

// The node with id `id` inside the node with id `within`, in the
// application's layers.
const tk::Node* node_in(UiApp& app, std::string_view within, std::string_view id) {
  const tk::Node* scope = testing::find_node(app, within);
  return scope ? testing::find_node(*scope, tk::Node().with_id(id).id_hash) : nullptr;
}
const tk::Node* text_in(UiApp& app, std::string_view within, std::string_view text) {
  const tk::Node* scope = testing::find_node(app, within);
  return scope ? testing::find_text(*scope, text) : nullptr;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One step of the user: a click on the node `target` finds (pressed, then
// released a frame later), or, without a target, an action of the test.
// Ten frames pass after each step.
struct Step {
  const char* what;
  std::function<const tk::Node*(UiApp&)> target;
  std::function<void(UiApp&, SDL_Window*)> action;
};

// Runs the program through `steps` once the demonstration document shows,
// then closes it discarding changes. Returns the number of steps done.
std::size_t run_steps(const std::vector<Step>& steps) {
  enum class Phase { Loading, Find, Release, Settle, Done } phase = Phase::Loading;
  std::size_t step = 0;
  int frames = 0, phase_frame = 0;
  float x = 0, y = 0;
  LaunchOptions options;
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    SDL_Window* window = s.platform.window_state->window();
    if (frames == 1) testing::place_window(window, 1000, 700);
    auto next = [&](Phase to) {
      phase = to;
      phase_frame = frames;
    };
    switch (phase) {
      case Phase::Loading:
        if (testing::shows_demonstration(s.app)) {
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
          st.action(s.app, window);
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
    if (phase == Phase::Done || frames > 4000) testing::close_discarding_changes(s.app, window, frames);
  };
  EXPECT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  return step;
}

// A press and release on the dimmed backdrop, away from the modal's box:
// the modal closes.
void click_backdrop(UiApp&, SDL_Window* window) {
  push_mouse(window, Mouse::Press, 4, 4);
  push_mouse(window, Mouse::Release, 4, 4);
}

// The key event of `code` going down or up with `mod` held.
void push_key_event(SDL_Window* window, SDL_Scancode code, SDL_Keymod mod, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.windowID = SDL_GetWindowID(window);
  e.key.scancode = code;
  e.key.key = SDL_GetKeyFromScancode(code, mod, false);
  e.key.mod = mod;
  e.key.down = down;
  SDL_PushEvent(&e);
}

Step add_layer() {
  return {"add a layer", nullptr, [](UiApp& app, SDL_Window*) {
            app.driver().post(editor::box_editor_action(editor::AddLayer{0, editor::NewLayerKind::Canvas}));
          }};
}

TEST(WindowSettings, UndoBoundToUAloneUndoesAndKeepsItsKeyAfterARestartAndMayaOrbitsWithAlt) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  const std::filesystem::path settings_file = std::filesystem::path(user.dir("config")) / "quoda" / "settings.toml";

  std::size_t steps_with_layer = 0, steps_after_u = 0;
  std::string file_after_apply;
  std::optional<application::settings::KeyBinding> undo_binding;
  std::optional<mathlib::camera::Camera> camera_before, camera_after;
  const auto camera = [](UiApp& app) { return app.state().model.layout.panels.at(0).camera_3d.camera; };
  const std::vector<Step> first = {
      add_layer(),
      {"count the steps", nullptr,
       [&](UiApp& app, SDL_Window*) { steps_with_layer = app.state().history.undo_steps().size(); }},
      {"Doc", [](UiApp& app) { return testing::find_node(app, "Doc"); }, nullptr},
      {"Settings", [](UiApp& app) { return testing::find_node(app, "settings.button"); }, nullptr},
      {"Keymap", [](UiApp& app) { return text_in(app, "settings_page_list", "Keymap"); }, nullptr},
      {"Undo's binding", [](UiApp& app) { return testing::find_node(app, "document_undo.binding"); }, nullptr},
      {"Ctrl off",
       [](UiApp& app) {
         const tk::Node* row = node_in(app, "keyboard_body", "Ctrl");
         return row && row->children.size() > 1 ? &row->children[1] : nullptr;
       },
       nullptr},
      {"the key picker", [](UiApp& app) { return testing::find_node(app, "keymap_picker_key"); }, nullptr},
      {"press U", nullptr,
       [](UiApp&, SDL_Window* window) { testing::push_key(window, SDL_SCANCODE_U, SDL_KMOD_NONE); }},
      {"Apply", [](UiApp& app) { return testing::find_node(app, "keymap_picker_apply"); }, nullptr},
      {"read the file", nullptr,
       [&](UiApp& app, SDL_Window*) {
         file_after_apply = read_text(settings_file);
         undo_binding = (*app.state().settings.settings->try_borrow())->keymap.find("document_undo")->binding;
       }},
      {"close the modal", nullptr, click_backdrop},
      {"press U", nullptr,
       [](UiApp&, SDL_Window* window) { testing::push_key(window, SDL_SCANCODE_U, SDL_KMOD_NONE); }},
      {"count the steps", nullptr,
       [&](UiApp& app, SDL_Window*) { steps_after_u = app.state().history.undo_steps().size(); }},
      // Navigation: Maya.
      {"Settings", [](UiApp& app) { return testing::find_node(app, "settings.button"); }, nullptr},
      {"Navigation", [](UiApp& app) { return text_in(app, "settings_page_list", "Navigation"); }, nullptr},
      {"Maya", [](UiApp& app) { return text_in(app, "Control Keymap", "Maya"); }, nullptr},
      {"close the modal", nullptr, click_backdrop},
      {"Alt down", nullptr,
       [&](UiApp& app, SDL_Window* window) {
         camera_before = camera(app);
         push_key_event(window, SDL_SCANCODE_LALT, SDL_KMOD_LALT, true);
       }},
      {"press on the model", nullptr,
       [](UiApp& app, SDL_Window* window) {
         const auto [x, y] = testing::centre_of(*testing::find_node(app, "v0"));
         push_mouse(window, Mouse::Press, x, y);
       }},
      {"drag", nullptr,
       [](UiApp& app, SDL_Window* window) {
         const auto [x, y] = testing::centre_of(*testing::find_node(app, "v0"));
         push_mouse(window, Mouse::Drag, x + 40, y + 10);
       }},
      {"drag on", nullptr,
       [](UiApp& app, SDL_Window* window) {
         const auto [x, y] = testing::centre_of(*testing::find_node(app, "v0"));
         push_mouse(window, Mouse::Drag, x + 120, y + 30);
       }},
      {"release", nullptr,
       [](UiApp& app, SDL_Window* window) {
         const auto [x, y] = testing::centre_of(*testing::find_node(app, "v0"));
         push_mouse(window, Mouse::Release, x + 120, y + 30);
       }},
      {"Alt up", nullptr,
       [&](UiApp& app, SDL_Window* window) {
         push_key_event(window, SDL_SCANCODE_LALT, SDL_KMOD_NONE, false);
         camera_after = camera(app);
       }},
  };
  const std::size_t done = run_steps(first);
  ASSERT_EQ(done, first.size()) << "stopped before: " << (done < first.size() ? first[done].what : "");
  EXPECT_NE(file_after_apply.find("document_undo = \"U\"\n"), std::string::npos) << file_after_apply;
  EXPECT_EQ(undo_binding, application::settings::KeyBinding::chord(24));
  ASSERT_GE(steps_with_layer, 1u);
  EXPECT_EQ(steps_after_u, steps_with_layer - 1) << "U alone undid the new layer";
  EXPECT_NE(read_text(settings_file).find("keymap_preset = \"Maya\""), std::string::npos);
  ASSERT_TRUE(camera_before && camera_after);
  EXPECT_FALSE(*camera_before == *camera_after) << "Alt with the left button orbits the camera";

  // After a restart, U still undoes.
  std::size_t restarted_with_layer = 0, restarted_after_u = 0;
  const std::vector<Step> second = {
      add_layer(),
      {"count the steps", nullptr,
       [&](UiApp& app, SDL_Window*) { restarted_with_layer = app.state().history.undo_steps().size(); }},
      {"press U", nullptr,
       [](UiApp&, SDL_Window* window) { testing::push_key(window, SDL_SCANCODE_U, SDL_KMOD_NONE); }},
      {"count the steps", nullptr,
       [&](UiApp& app, SDL_Window*) { restarted_after_u = app.state().history.undo_steps().size(); }},
  };
  ASSERT_EQ(run_steps(second), second.size());
  ASSERT_GE(restarted_with_layer, 1u);
  EXPECT_EQ(restarted_after_u, restarted_with_layer - 1) << "U undoes after the restart";
}

}  // namespace
}  // namespace launcher
