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

namespace launcher {
namespace {

using Kind = core::state::document::DocumentControllerState::Kind;
using testing::Mouse;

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
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  testing::XInput input;
  ASSERT_TRUE(input.available()) << "the display has no XTest";
  const std::filesystem::path chosen = user.dir("documents") / "painting";
  const std::filesystem::path written = user / "documents" / "painting.qdx";
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_save_file(chosen);

  enum class Step { Loading, Stroke, Painted, Saving, Closing } step = Step::Loading;
  int frames = 0, step_frame = 0, samples = 0;
  float cx = 0, cy = 0;
  std::size_t painted = 0;
  std::optional<filesys::PersistentFile> saved_as;
  bool asked_after_save = false;
  LaunchOptions options;
  options.file_dialogs = dialogs;
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    input.aim(window);
    if (frames == 1) testing::place_window(window, 1000, 700);
    auto next = [&](Step to) {
      step = to;
      step_frame = frames;
    };
    switch (step) {
      case Step::Loading:
        if (testing::shows_demonstration(s.app)) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            testing::choose_brush_colour(s.app, {1, 0, 0, 1});
            std::tie(cx, cy) = testing::centre_of(*testing::find_node(s.app, "v0"));
            input.mouse(Mouse::Press, cx - 60, cy);
            next(Step::Stroke);
          }
        }
        break;
      case Step::Stroke:
        if (testing::stroke_frame(input.sender(), samples, cx, cy)) next(Step::Painted);
        break;
      case Step::Painted:
        if (frames - step_frame == 30) {
          painted = testing::red_texels(state.model);
          input.key(XK_s, {XK_Control_L});
          next(Step::Saving);
        }
        break;
      case Step::Saving:
        // The dialog's answer comes back as a save as, which writes the file
        // and makes it the document's file.
        if (state.document.current_file()) {
          saved_as = state.document.current_file();
          next(Step::Closing);
        }
        break;
      case Step::Closing:
        // The file holds what the window shows: closing quits at once. Were
        // the question asked, it is answered so that the run ends.
        if (frames == step_frame + 5) input.request_close(window);
        if (asks_about_changes(state) && !asked_after_save) {
          asked_after_save = true;
          input.click_node(s.app, "document.dialogs.buttons.dont_save");
        }
        break;
    }
    if (frames > 4000) testing::close_discarding_changes(s.app, window, frames, input.closer());
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  ASSERT_GT(painted, 500u) << "the stroke painted the canvas";
  ASSERT_EQ(step, Step::Closing) << "the program never got through the steps";
  EXPECT_FALSE(asked_after_save) << "closing right after a successful save asked about unsaved changes";
  ASSERT_EQ(dialogs->dialogs.size(), 1u) << "Ctrl+S asked where to save once";
  EXPECT_TRUE(std::holds_alternative<toolkit::core::SaveFileDialog>(dialogs->dialogs[0]));
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(chosen)) << "written with the document extension";
  EXPECT_EQ(saved_as, std::optional(filesys::PersistentFile::file_system(written)));

  // The saved file, opened from the command line in a new run of the program,
  // painted once more and closed: now the question comes.
  enum class Again { Opening, Stroke, Painted, Closing, Done } again_step = Again::Opening;
  frames = step_frame = samples = 0;
  std::optional<std::size_t> reopened, repainted;
  bool asked = false;
  LaunchOptions again;
  again.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    input.aim(window);
    if (frames == 1) testing::place_window(window, 1000, 700);
    auto next = [&](Again to) {
      again_step = to;
      step_frame = frames;
    };
    switch (again_step) {
      case Again::Opening:
        if (shows_document(s.app, written)) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            reopened = testing::red_texels(state.model);
            std::tie(cx, cy) = testing::centre_of(*testing::find_node(s.app, "v0"));
            // Another row of the model, below the first stroke.
            cy += 40;
            input.mouse(Mouse::Press, cx - 60, cy);
            next(Again::Stroke);
          }
        }
        break;
      case Again::Stroke:
        if (testing::stroke_frame(input.sender(), samples, cx, cy)) next(Again::Painted);
        break;
      case Again::Painted:
        if (frames - step_frame == 30) {
          repainted = testing::red_texels(state.model);
          input.request_close(window);
          next(Again::Closing);
        }
        break;
      case Again::Closing:
        if (asks_about_changes(state)) {
          asked = true;
          if (input.click_node(s.app, "document.dialogs.buttons.dont_save")) next(Again::Done);
        } else if (frames - step_frame > 300) {
          next(Again::Done);
        }
        break;
      case Again::Done:
        if (!asked) testing::close_discarding_changes(s.app, window, frames, input.closer());
        break;
    }
    if (frames > 4000) testing::close_discarding_changes(s.app, window, frames, input.closer());
  };
  ASSERT_EQ(testing::run_program({"quoda", written.string()}, std::move(again)), 0);
  ASSERT_TRUE(reopened.has_value()) << "the saved file was not opened";
  EXPECT_EQ(*reopened, painted) << "the reopened document holds the stroke";
  ASSERT_TRUE(repainted.has_value());
  EXPECT_GT(*repainted, *reopened + 500) << "the further stroke painted";
  EXPECT_TRUE(asked) << "closing after the further stroke asked about it";
}

TEST(WindowSave, OpeningTheSavedFileAfterNewEndsTheSetUpAndPaintingGoesOn) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  testing::XInput input;
  ASSERT_TRUE(input.available()) << "the display has no XTest";
  const std::filesystem::path written = user.dir("documents") / "painting.qdx";
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_save_file(written);
  dialogs->answer_pick_files({written});

  enum class Step { Loading, Stroke, Painted, SaveAs, Saving, New, SetUp, Open, Opened, Stroke2, Painted2, Done };
  Step step = Step::Loading;
  int frames = 0, step_frame = 0, samples = 0;
  float cx = 0, cy = 0;
  std::size_t painted = 0;
  std::optional<std::size_t> after_open, repainted;
  bool set_up_shown = false, set_up_after_open = true, colour_editable = false;
  std::string stuck;
  LaunchOptions options;
  options.file_dialogs = dialogs;
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
    input.aim(window);
    if (frames == 1) testing::place_window(window, 1000, 700);
    auto next = [&](Step to) {
      step = to;
      step_frame = frames;
    };
    const int waited = frames - step_frame;
    // Clicks the node `id` once it is laid out and things settled, then goes
    // on to `to`; gives up after 300 frames.
    auto click = [&](std::string_view id, Step to) {
      if (waited >= 10 && input.click_node(s.app, id)) {
        next(to);
      } else if (waited > 300) {
        stuck = std::string(id);
        next(Step::Done);
      }
    };
    switch (step) {
      case Step::Loading:
        if (testing::shows_demonstration(s.app)) {
          if (step_frame == 0) step_frame = frames;
          if (frames - step_frame >= 10) {
            testing::choose_brush_colour(s.app, {1, 0, 0, 1});
            std::tie(cx, cy) = testing::centre_of(*testing::find_node(s.app, "v0"));
            input.mouse(Mouse::Press, cx - 60, cy);
            next(Step::Stroke);
          }
        }
        break;
      case Step::Stroke:
        if (testing::stroke_frame(input.sender(), samples, cx, cy)) next(Step::Painted);
        break;
      case Step::Painted:
        if (waited == 30) painted = testing::red_texels(state.model);
        if (waited >= 30) click("Doc", Step::SaveAs);
        break;
      case Step::SaveAs: click("document.buttons.save_as", Step::Saving); break;
      case Step::Saving:
        if (state.document.current_file()) next(Step::New);
        break;
      case Step::New: click("document.buttons.new", Step::SetUp); break;
      case Step::SetUp:
        // Were the question asked, the changes are let go.
        if (asks_about_changes(state)) {
          if (waited >= 10) input.click_node(s.app, "document.dialogs.buttons.dont_save");
        } else if (testing::find_node(s.app, "initial_setup_inspector_panel")) {
          set_up_shown = true;
          next(Step::Open);
        } else if (waited > 300) {
          stuck = "the set-up of the new document";
          next(Step::Done);
        }
        break;
      case Step::Open: click("document.buttons.open", Step::Opened); break;
      case Step::Opened:
        if (shows_document(s.app, written)) {
          if (!after_open) {
            after_open = testing::red_texels(state.model);
            step_frame = frames;
          } else if (waited >= 10) {
            set_up_after_open = testing::find_node(s.app, "initial_setup_inspector_panel") != nullptr;
            for (const core::model::Domain& d : state.model.domains.custom)
              if (d.usage == core::model::DomainUsage::Color) colour_editable = d.edit_enabled;
            // The skip button, were it still there, would take the edit
            // switch away; a user would press it to get at the document.
            input.click_node(s.app, "setup.skip");
            std::tie(cx, cy) = testing::centre_of(*testing::find_node(s.app, "v0"));
            cy += 40;
            samples = 0;
            next(Step::Stroke2);
          }
        } else if (waited > 600) {
          stuck = "the opened document";
          next(Step::Done);
        }
        break;
      case Step::Stroke2:
        if (waited == 10) input.mouse(Mouse::Press, cx - 60, cy);
        if (waited > 10 && testing::stroke_frame(input.sender(), samples, cx, cy)) next(Step::Painted2);
        break;
      case Step::Painted2:
        if (waited == 30) {
          repainted = testing::red_texels(state.model);
          next(Step::Done);
        }
        break;
      case Step::Done: break;
    }
    if (step == Step::Done || frames > 5000) testing::close_discarding_changes(s.app, window, frames, input.closer());
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  ASSERT_TRUE(stuck.empty()) << "never got past " << stuck;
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
