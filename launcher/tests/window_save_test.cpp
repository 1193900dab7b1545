// A new user paints on the demonstration document and presses Ctrl+S: the
// document has no file yet, so the program asks where to save it (the save
// dialog, answered from a script), writes the file with the document
// extension and reopens it with the stroke in it.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "application/command/document_command.hpp"
#include "core/state/document/document_controller.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
#include "toolkit/testing/scripted_dialogs.hpp"
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"

namespace launcher {
namespace {

using application::command::DocumentCommand;
using Kind = core::state::document::DocumentControllerState::Kind;
using testing::Mouse;
using testing::push_mouse;

TEST(WindowSave, CtrlSOnANeverSavedDocumentAsksWhereAndTheFileReopensWithTheStroke) {
  if (!testing::has_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  testing::IsolatedUser user;
  const std::filesystem::path chosen = user.dir("documents") / "painting";
  const std::filesystem::path written = user / "documents" / "painting.qdx";
  auto dialogs = std::make_shared<toolkit::testing::ScriptedDialogs>();
  dialogs->answer_save_file(chosen);

  enum class Step { Loading, Stroke, Painted, Saving, Done } step = Step::Loading;
  int frames = 0, step_frame = 0, samples = 0;
  float cx = 0, cy = 0;
  std::size_t painted = 0;
  std::optional<std::size_t> reopened;
  std::optional<filesys::PersistentFile> saved_as;
  bool closing = false;
  LaunchOptions options;
  options.file_dialogs = dialogs;
  options.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    core::state::State& state = s.app.state();
    SDL_Window* window = s.platform.window_state->window();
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
            push_mouse(window, Mouse::Press, cx - 60, cy);
            next(Step::Stroke);
          }
        }
        break;
      case Step::Stroke:
        if (testing::push_stroke_frame(window, samples, cx, cy)) next(Step::Painted);
        break;
      case Step::Painted:
        if (frames - step_frame == 30) {
          painted = testing::red_texels(state.model);
          testing::push_key(window, SDL_SCANCODE_S, SDL_KMOD_LCTRL);
          next(Step::Saving);
        }
        break;
      case Step::Saving:
        // The dialog's answer comes back as a save as, which writes the file
        // and makes it the document's file.
        if (state.document.current_file()) {
          saved_as = state.document.current_file();
          next(Step::Done);
        }
        break;
      case Step::Done:
        // The undo list still holds the stroke, so closing asks about
        // unsaved changes, now of a document that has a file; the file is
        // written, so the answer is to close without saving again.
        if (frames == step_frame + 1) testing::push_close(window);
        if (state.document.state().kind() == Kind::UnsavedChanges && !closing) {
          closing = true;
          s.app.driver().post(std::make_unique<DocumentCommand>(DocumentCommand::kProceed));
        }
        break;
    }
    if (frames > 4000) testing::push_close(window);
  };
  ASSERT_EQ(testing::run_program({"quoda"}, std::move(options)), 0);
  ASSERT_GT(painted, 500u) << "the stroke painted the canvas";
  EXPECT_TRUE(closing) << "closing after the save asked about the changes of a document with a file";
  ASSERT_EQ(dialogs->dialogs.size(), 1u) << "Ctrl+S asked where to save once";
  EXPECT_TRUE(std::holds_alternative<toolkit::core::SaveFileDialog>(dialogs->dialogs[0]));
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(chosen)) << "written with the document extension";
  EXPECT_EQ(saved_as, std::optional(filesys::PersistentFile::file_system(written)));

  // The saved file, opened from the command line in a new run of the program.
  frames = 0;
  LaunchOptions again;
  again.after_iterate = [&](CallbackState& s, int) {
    ++frames;
    const core::state::State& state = s.app.state();
    if (!reopened && state.document.current_file() == std::optional(filesys::PersistentFile::file_system(written)))
      reopened = testing::red_texels(state.model);
    if (reopened || frames > 2000) testing::push_close(s.platform.window_state->window());
  };
  ASSERT_EQ(testing::run_program({"quoda", written.string()}, std::move(again)), 0);
  ASSERT_TRUE(reopened.has_value()) << "the saved file was not opened";
  EXPECT_EQ(*reopened, painted) << "the reopened document holds the stroke";
}

}  // namespace
}  // namespace launcher
