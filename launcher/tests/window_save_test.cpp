// A new user paints on the demonstration document and saves it: Ctrl+S on a
// document without a file asks where to save it (the save dialog, answered
// from a script), writes the file with the document extension, and closing
// right after the save asks nothing; the file reopens with the stroke in it,
// and closing after a further stroke asks about that change. Doc → Save As,
// New and Open of the saved file bring the painting back without the new
// document's set-up over it, and painting goes on. Mouse, keys and the close
// request go through the X server.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "core/model/domain.hpp"
#include "core/state/document/document_controller.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
#include "toolkit/testing/scripted_dialogs.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

using Kind = core::state::document::DocumentControllerState::Kind;
using testing::act;
using testing::click;
using testing::Step;
using testing::StepRun;
using testing::wait;

bool asks_about_changes(const core::state::State& state) {
  const Kind kind = state.document.state().kind();
  return kind == Kind::UnsavedChanges || kind == Kind::UnsavedDocument;
}

// Whether the program shows `file` as the open document, painted: its mesh
// in, the 3D panel laid out, a few frames presented.
bool shows_document(UiApp& app, const std::filesystem::path& file) {
  const core::state::State& state = app.state();
  return state.document.current_file() == std::optional(filesys::PersistentFile::file_system(file)) &&
         !state.model.surfaces.surfaces.empty() && app.frames_presented() >= 5 &&
         testing::find_node(app, "v0") != nullptr;
}

TEST(WindowSave, CtrlSAsksWhereClosingAfterTheSaveAsksNothingAndAFurtherStrokeIsAskedAbout) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  const std::filesystem::path chosen = user.dir("documents") / "painting";
  const std::filesystem::path written = user / "documents" / "painting.qdx";
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_save_file(chosen);

  std::size_t painted = 0;
  std::optional<filesys::PersistentFile> saved_as;
  bool asked_after_save = false;
  const std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      testing::stroke(),
      wait(30),
      act([&](CallbackState& s, StepRun&) { painted = testing::red_texels(s.app.state().model); }),
      testing::key(XK_s, {XK_Control_L}),
      // The dialog's answer comes back as a save as, which writes the file
      // and makes it the document's file.
      [&](CallbackState& s, StepRun& run, int f) {
        saved_as = s.app.state().document.current_file();
        if (f > 600) run.failure = "the document never got a file";
        return saved_as.has_value();
      },
      wait(5),
      // The file holds what the window shows: closing quits at once.
      act([](CallbackState&, StepRun& run) { run.input->request_close(run.window); }),
      [&](CallbackState& s, StepRun& run, int f) {
        if (asks_about_changes(s.app.state())) {
          asked_after_save = true;
          run.failure = "closing right after the save asked about unsaved changes";
        } else if (f > 300) {
          run.failure = "closing did not quit";
        }
        return s.app.state().should_quit();
      },
  };
  testing::StepOptions options;
  options.launch.file_dialogs = dialogs;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_GT(painted, 500u) << "the stroke painted the canvas";
  EXPECT_FALSE(asked_after_save) << "closing right after a successful save asked about unsaved changes";
  ASSERT_EQ(dialogs->dialogs.size(), 1u) << "Ctrl+S asked where to save once";
  EXPECT_TRUE(std::holds_alternative<toolkit::core::SaveFileDialog>(dialogs->dialogs[0]));
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(chosen)) << "written with the document extension";
  EXPECT_EQ(saved_as, std::optional(filesys::PersistentFile::file_system(written)));

  // The saved file, opened from the command line in a new run of the program,
  // painted once more, on another row of the model below the first stroke,
  // and closed: now the question comes, and "don't save" ends the run.
  std::optional<std::size_t> reopened, repainted;
  bool asked = false;
  const std::vector<Step> again = {
      act([&](CallbackState& s, StepRun&) { reopened = testing::red_texels(s.app.state().model); }),
      testing::stroke(40),
      wait(30),
      act([&](CallbackState& s, StepRun& run) {
        repainted = testing::red_texels(s.app.state().model);
        run.input->request_close(run.window);
      }),
      [&](CallbackState& s, StepRun& run, int f) {
        asked = asks_about_changes(s.app.state());
        if (f > 300) run.failure = "closing asked nothing";
        return asked;
      },
      testing::click("document.dialogs.buttons.dont_save"),
      testing::quits(),
  };
  testing::StepOptions again_options;
  again_options.args = {"quoda", written.string()};
  again_options.ready = [&](UiApp& app) { return shows_document(app, written); };
  ASSERT_TRUE(testing::run_steps(again, std::move(again_options)));
  ASSERT_TRUE(reopened.has_value()) << "the saved file was not opened";
  EXPECT_EQ(*reopened, painted) << "the reopened document holds the stroke";
  ASSERT_TRUE(repainted.has_value());
  EXPECT_GT(*repainted, *reopened + 500) << "the further stroke painted";
  EXPECT_TRUE(asked) << "closing after the further stroke asked about it";
}

TEST(WindowSave, OpeningTheSavedFileAfterNewEndsTheSetUpAndPaintingGoesOn) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  const std::filesystem::path written = user.dir("documents") / "painting.qdx";
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_save_file(written);
  dialogs->answer_pick_files({written});

  std::size_t painted = 0;
  std::optional<std::size_t> after_open, repainted;
  bool set_up_shown = false, set_up_after_open = true, colour_editable = false;
  const std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      testing::stroke(),
      wait(30),
      act([&](CallbackState& s, StepRun&) { painted = testing::red_texels(s.app.state().model); }),
      wait(10),
      testing::save_as_from_document_panel(),
      wait(10),
      click("document.buttons.new"),
      [&](CallbackState& s, StepRun& run, int f) {
        if (testing::find_node(s.app, "initial_setup_inspector_panel")) {
          set_up_shown = true;
          return true;
        }
        // Were the question asked, the changes are let go.
        if (asks_about_changes(s.app.state()) && f % 20 == 10)
          run.input->click_node(s.app, "document.dialogs.buttons.dont_save");
        if (f > 300) run.failure = "the set-up of the new document never showed";
        return false;
      },
      wait(10),
      click("document.buttons.open"),
      [&](CallbackState& s, StepRun& run, int f) {
        if (shows_document(s.app, written)) {
          after_open = testing::red_texels(s.app.state().model);
          return true;
        }
        if (f > 600) run.failure = "the opened document never showed";
        return false;
      },
      wait(10),
      act([&](CallbackState& s, StepRun& run) {
        set_up_after_open = testing::find_node(s.app, "initial_setup_inspector_panel") != nullptr;
        for (const core::model::Domain& d : s.app.state().model.domains.custom)
          if (d.usage == core::model::DomainUsage::Color) colour_editable = d.edit_enabled;
        // The skip button, were it still there, would take the edit switch
        // away; a user would press it to get at the document.
        run.input->click_node(s.app, "setup.skip");
        std::tie(run.cx, run.cy) = testing::centre_of(*testing::find_node(s.app, "v0"));
      }),
      wait(10),
      testing::stroke(40),
      wait(30),
      act([&](CallbackState& s, StepRun&) { repainted = testing::red_texels(s.app.state().model); }),
  };
  testing::StepOptions options;
  options.launch.file_dialogs = dialogs;
  options.max_frames = 5000;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_GT(painted, 500u) << "the first stroke painted";
  EXPECT_TRUE(set_up_shown) << "the new document asked for its set-up";
  ASSERT_TRUE(after_open.has_value()) << "the saved file was not opened";
  EXPECT_EQ(*after_open, painted) << "the opened document holds the stroke";
  EXPECT_FALSE(set_up_after_open) << "the set-up of the new document stayed over the opened one";
  EXPECT_TRUE(colour_editable) << "the Color domain's edit switch as saved";
  ASSERT_TRUE(repainted.has_value());
  EXPECT_GT(*repainted, *after_open + 500) << "a stroke on the opened document paints";
}

}  // namespace
}  // namespace launcher
