// The program as a new user meets it, run through SDL's callbacks under Xvfb
// and lavapipe: it starts on its demonstration document with the docked view
// drawn, saves the document through the document controller, quits when the
// window manager's close request comes through the X server, and opens the
// saved file again from the command line.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "application/command/document_command.hpp"
#include "application/history/history_folder.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "toolkit/core/theme.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
using application::command::DocumentCommand;
using Kind = core::state::document::DocumentControllerState::Kind;

using testing::find_node;
using testing::run_program;


// The colour seen most often inside a node's box on the screen (0xRRGGBB).
std::optional<std::uint32_t> main_colour(const testing::ScreenImage& image, const tk::Node& node) {
  std::map<std::uint32_t, std::size_t> counts;
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  const int x1 = x0 + node.layout.size.x / tk::kLuPixel, y1 = y0 + node.layout.size.y / tk::kLuPixel;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (auto p = image.at(x, y)) ++counts[*p];
  if (counts.empty()) return std::nullopt;
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > best->second) best = it;
  return best->first;
}

// A theme box's fill as the screen shows it (0xRRGGBB).
std::uint32_t screen_colour(tk::StyleSpec spec) {
  const std::uint32_t fill = tk::Theme::dark().style(spec, tk::kNormal).fill;
  return (fill & 0xFFu) << 16 | (fill & 0xFF00u) | (fill >> 16 & 0xFFu);
}

// Two cameras that differ by rounding at most: the same projection, and
// positions, directions and planes within a hundred-thousandth of their
// size.
bool cameras_agree(const mathlib::camera::Camera& a, const mathlib::camera::Camera& b) {
  const auto close = [](float x, float y) { return std::fabs(x - y) <= 1e-5f * std::max({1.0f, std::fabs(x), std::fabs(y)}); };
  const auto close3 = [&](mathlib::Vec3 x, mathlib::Vec3 y) { return close(x.x, y.x) && close(x.y, y.y) && close(x.z, y.z); };
  return a.projection == b.projection && close3(a.position, b.position) && close3(a.forward, b.forward) &&
         close3(a.up, b.up) && close(a.near, b.near) && close(a.far, b.far);
}

TEST(WindowApplication, StartsOnTheDemoDocumentSavesItAndOpensItAgainFromTheCommandLine) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  Display* display = input.display();
  ASSERT_NE(display, nullptr);
  const std::filesystem::path saved_file = user.dir("documents") / "demo.qdx";

  // First run: the demonstration document, drawn; then Save As.
  std::optional<core::model::Model> saved;
  std::optional<std::uint32_t> inspector_colour, main_panel_colour;
  bool had_mesh = false;
  bool gpu_prepared = false;
  int frames = 0;
  bool save_posted = false;
  LaunchOptions first;
  first.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    // The window is larger than the test's screen: it is made to fit and
    // moved into view first, as a user would.
    if (frames == 1) {
      SDL_SetWindowSize(window, 1200, 760);
      SDL_SetWindowPosition(window, 0, 0);
    }
    if (!inspector_colour && frames >= 30 && s.app.frames_presented() >= 3) {
      had_mesh = !state.model.surfaces.surfaces.empty();
      // The core's GPU preparation ran in the window's frames: renderer,
      // processed environment, the texture sets' material textures.
      gpu_prepared = state.render.renderer.borrow()->has_value() && state.render.environment.processed &&
                     !state.model.texture_sets.empty() &&
                     std::ranges::all_of(state.model.texture_sets,
                                         [](const core::model::TextureSet& set) { return set.material.has_value(); });
      const testing::ScreenImage image = testing::read_screen_window(display, testing::XInput::x11_window(window));
      const tk::Node* inspector = find_node(s.app, "main_inspector_panel");
      const tk::Node* main = find_node(s.app, "main_panel");
      if (inspector && main && !image.pixels.empty()) {
        inspector_colour = main_colour(image, *inspector).value_or(0);
        main_panel_colour = main_colour(image, *main).value_or(0);
      }
    }
    if (inspector_colour && !save_posted) {
      save_posted = true;
      s.app.driver().post(std::make_unique<DocumentCommand>(DocumentCommand::carrying(
          DocumentCommand::kSaveAs, filesys::PersistentFile::file_system(saved_file))));
    }
    if (save_posted && !saved && state.document.current_file()) saved = state.model;
    if (saved) input.request_close(window);
    if (frames > 2000) input.request_close(window);  // a safety net: never hang the suite
  };
  ASSERT_EQ(run_program({"quoda"}, std::move(first)), 0);
  ASSERT_TRUE(had_mesh) << "the demonstration mesh was imported at start-up";
  EXPECT_TRUE(gpu_prepared) << "the window's frames prepared the core's GPU resources";
  ASSERT_TRUE(inspector_colour && main_panel_colour) << "the window was read back";
  // The inspector bar lies on its themed panel (the theme's box of class
  // (1, 0)); the main panel is covered by the 3D panel's picture, not the
  // window's background.
  EXPECT_EQ(*inspector_colour, screen_colour(tk::StyleSpec{1, 0, {}}));
  EXPECT_NE(*main_panel_colour, screen_colour(tk::StyleSpec{1, 0, {}}));
  ASSERT_TRUE(saved.has_value()) << "the save did not finish";
  ASSERT_TRUE(std::filesystem::exists(saved_file));

  // Second run: the saved file on the command line replaces the start-up
  // document (nothing was changed there, so no dialog asks first).
  std::optional<bool> same;
  frames = 0;
  LaunchOptions second;
  second.gpu = false;
  second.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    if (!same && state.document.current_file() &&
        state.document.current_file()->path() == saved_file) {
      // A panel is framed on its content when it first shows it: the opened
      // panels frame the model as the saved ones did, up to rounding.
      core::model::Model opened = state.model;
      for (std::size_t i = 0; i < opened.layout.panels.size() && i < saved->layout.panels.size(); ++i) {
        auto& camera = opened.layout.panels[i].camera_3d.camera;
        if (cameras_agree(camera, saved->layout.panels[i].camera_3d.camera))
          camera = saved->layout.panels[i].camera_3d.camera;
      }
      same = opened == *saved;
      EXPECT_EQ(state.document.state().kind(), Kind::Idle);
    }
    if (same || frames > 2000) input.request_close(s.platform.window_state->window());
  };
  ASSERT_EQ(run_program({"quoda", saved_file.string()}, std::move(second)), 0);
  ASSERT_TRUE(same.has_value()) << "the file was not opened";
  EXPECT_TRUE(*same) << "the opened document equals the saved one";
}

// Quitting leaves no undo snapshot of the run behind.
TEST(WindowApplication, QuittingRemovesThisRunsHistoryFolders) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  int frames = 0;
  std::optional<std::filesystem::path> history;
  LaunchOptions options;
  options.gpu = false;
  options.after_iterate = [&](CallbackState& s, int) {
    core::state::State& state = s.app.state();
    if (++frames == 2) {
      state.apply(core::state::editor::AddLayer{0, core::state::editor::NewLayerKind::Canvas});
      ASSERT_FALSE(state.history.undo_steps().empty());
      history = application::history::HistoryFolder::root().value();
      EXPECT_FALSE(std::filesystem::is_empty(*history));
    }
    if (frames == 3) s.app.driver().post(std::make_unique<DocumentCommand>(DocumentCommand::kCloseRequest));
    if (frames == 5) {
      // The unsaved-document dialog: don't save.
      EXPECT_EQ(state.document.state().kind(), Kind::UnsavedDocument);
      s.app.driver().post(std::make_unique<DocumentCommand>(DocumentCommand::kProceed));
    }
    if (frames > 600) input.request_close(s.platform.window_state->window());
  };
  ASSERT_EQ(run_program({"quoda"}, std::move(options)), 0);
  ASSERT_TRUE(history.has_value());
  EXPECT_FALSE(std::filesystem::exists(*history)) << "the run's history folder is gone";
}

// The core posts the refusal of a mesh opened as a document in the
// interface's words: the program hands it the interface's table, which lies
// above the core.
TEST(WindowApplication, AMeshOpenedAsADocumentIsRefusedInTheInterfacesWords) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  testing::XInput input;
  int frames = 0;
  std::vector<application::notification::Notification> shown;
  LaunchOptions options;
  options.gpu = false;
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    if (frames == 2)
      s.app.driver().post(std::make_unique<DocumentCommand>(DocumentCommand::carrying(
          DocumentCommand::kOpen, filesys::PersistentFile::file_system(user.dir("meshes") / "dino.glb"))));
    if (frames == 4) shown = s.app.state().notifications->snapshot();
    if (frames == 4 || frames > 600) input.request_close(s.platform.window_state->window());
  };
  ASSERT_EQ(run_program({"quoda"}, std::move(options)), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "To open this file, create a new Quoda document first, then import scene geometry.");
  EXPECT_EQ(shown[0].detail, std::optional<std::string>("Incompatible Quoda Document"));
  ASSERT_EQ(shown[0].actions.size(), 1u);
  EXPECT_EQ(shown[0].actions[0].label, "Create New Document");
}

}  // namespace
}  // namespace launcher
