// Document commands: the controller's transitions, and the handler that runs
// them through the document lifecycle.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "application/command/document_command.hpp"
#include "core/state/document/document_file.hpp"
#include "core/state/document_commands.hpp"
#include "core/state/editor/dispatcher.hpp"
#include "core/state/testing/state_testing.hpp"

namespace core::state {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using application::command::DocumentCommand;
using document::DocumentControllerState;
using filesys::PersistentFile;
using Kind = DocumentControllerState::Kind;
using testing::StateTest;

// Tests document commands on two levels. The table test calls next_document_state directly, with
// file existence, version names and the fresh model supplied by callbacks, and compares the whole
// chain of states it returns. The fixture tests send messages through State::handle_message, which
// also carries the states out, and then look at the state kind, the notices, the model and the
// files in the test tree. A state that waits for an answer holds the state to go on with, so
// within a test each message acts on what the previous one left behind.
PersistentFile disk(const char* path) { return PersistentFile::file_system(std::filesystem::path(path)); }

// Builds the commands that bring a file along: tags 0, 4 and 6 in the table. The other tags there
// are built from the number alone.
DocumentCommand with_file(std::uint64_t tag, const PersistentFile& f) { return DocumentCommand::carrying(tag, f); }

// A state chain as a readable line: "Save(/a.qdx) -> Open(/b.qdx) -> Idle".
std::string describe(const DocumentControllerState& s) {
  std::string out(s.name());
  // States without a file print their bare name, so a dialog such as UnsavedChanges shows a path
  // only through the state waiting behind it.
  if (s.file()) out += "(" + s.file()->path().string() + ")";
  // The recursion ends at the first state with no successor. A lost or extra link therefore
  // changes the text: a save that forgot its waiting exit would not read "Save(/docs/new.qdx) ->
  // Exit".
  if (s.then()) out += " -> " + describe(*s.then());
  return out;
}

// Each row is a single step from a fixed state. The rows do not build on each other, so their
// order is free and a new case needs only a new row.
TEST(DocumentTransitions, EveryStateAndCommandOfTheController) {
  const PersistentFile current = disk("/docs/cat.qdx");
  const PersistentFile chosen = disk("/docs/new.qdx");
  const PersistentFile taken = disk("/docs/taken.qdx");
  // This and the next optional are named variables because the context stores a pointer to one of
  // them; a temporary would be gone before the transition reads it.
  const std::optional<PersistentFile> none;
  const std::optional<PersistentFile> titled = current;
  const auto fresh = std::make_shared<core::model::Model>();

  // Describes the document's situation for one transition. The callbacks capture the test's locals
  // by reference, so a context must not outlive the test body.
  auto context = [&](bool unsaved, bool has_file) {
    DocumentTransitionContext c;
    c.unsaved = unsaved;
    c.current_file = has_file ? &titled : &none;
    // Two paths count as existing. Saving under the chosen name goes straight to Save, while the
    // taken name leads to FileNameConflict. The document's own file exists too, yet a plain save
    // to it does not ask; picking it in the conflict dialog does.
    c.exists = [&](const PersistentFile& f) { return f == taken || f == current; };
    c.next_version = [](const PersistentFile&) -> std::expected<PersistentFile, filesys::FileError> {
      return disk("/docs/cat_001.qdx");
    };
    // Hands out the same shared model on each call, which lets the check after the table compare
    // pointers and not just equal contents.
    c.fresh_model = [&] { return fresh; };
    return c;
  };
  const auto idle = DocumentControllerState::idle();
  const auto open = DocumentControllerState::open(chosen);
  const auto quit = DocumentControllerState::exit();
  // The open waits inside the question: saving puts a Save in front of it, not saving runs it
  // directly, and cancelling drops it and gives Idle.
  const auto changes = DocumentControllerState::unsaved_changes(open);
  const auto untitled = DocumentControllerState::unsaved_document(quit);
  // Three links deep: the conflict holds the save to the taken file, and that save holds the exit.
  // Overwriting yields the inner save as it is; another name changes the save's file but must keep
  // the exit behind it.
  const auto conflict = DocumentControllerState::file_name_conflict(DocumentControllerState::save(taken, quit), taken);

  struct Row {
    const char* name;
    // A reference, so the states named here must be variables that live as long as the rows.
    const DocumentControllerState& from;
    DocumentCommand command;
    bool unsaved;
    bool has_file;
    std::string to;
  } rows[] = {
      {"open, nothing unsaved", idle, with_file(0, chosen), false, true, "Open(/docs/new.qdx)"},
      {"open, unsaved with a file", idle, with_file(0, chosen), true, true, "UnsavedChanges -> Open(/docs/new.qdx)"},
      {"open, unsaved without a file", idle, with_file(0, chosen), true, false, "UnsavedDocument -> Open(/docs/new.qdx)"},
      {"new, nothing unsaved", idle, DocumentCommand(1), false, false, "New"},
      {"new, unsaved", idle, DocumentCommand(1), true, true, "UnsavedChanges -> New"},
      {"close, nothing unsaved", idle, DocumentCommand(9), false, true, "Exit"},
      {"close, unsaved with a file", idle, DocumentCommand(9), true, true, "UnsavedChanges -> Exit"},
      {"close, unsaved without a file", idle, DocumentCommand(9), true, false, "UnsavedDocument -> Exit"},
      {"save with a file", idle, DocumentCommand(2), true, true, "Save(/docs/cat.qdx) -> Idle"},
      {"save without a file", idle, DocumentCommand(2), true, false, "Idle"},
      {"save a version", idle, DocumentCommand(3), false, true, "Save(/docs/cat_001.qdx) -> Idle"},
      {"save a version without a file", idle, DocumentCommand(3), false, false, "Idle"},
      {"save as a new file", idle, with_file(4, chosen), false, false, "Save(/docs/new.qdx) -> Idle"},
      {"save as an existing file", idle, with_file(4, taken), false, false,
       "FileNameConflict(/docs/taken.qdx) -> Save(/docs/taken.qdx) -> Idle"},
      {"dialog answers in idle are dropped", idle, DocumentCommand(7), true, true, "Idle"},
      {"unsaved changes: save", changes, DocumentCommand(5), true, true, "Save(/docs/cat.qdx) -> Open(/docs/new.qdx)"},
      {"unsaved changes: don't save", changes, DocumentCommand(7), true, true, "Open(/docs/new.qdx)"},
      {"unsaved changes: cancel", changes, DocumentCommand(8), true, true, "Idle"},
      {"unsaved changes: a second close", changes, DocumentCommand(9), true, true, "Idle"},
      {"unsaved document: chosen file", untitled, with_file(6, chosen), true, false, "Save(/docs/new.qdx) -> Exit"},
      {"unsaved document: chosen file exists", untitled, with_file(6, taken), true, false,
       "FileNameConflict(/docs/taken.qdx) -> Save(/docs/taken.qdx) -> Exit"},
      {"unsaved document: don't save", untitled, DocumentCommand(7), true, false, "Exit"},
      {"conflict: overwrite", conflict, DocumentCommand(7), true, false, "Save(/docs/taken.qdx) -> Exit"},
      {"conflict: another name", conflict, with_file(6, chosen), true, false, "Save(/docs/new.qdx) -> Exit"},
      // Another name chosen for a document that has a file saves there too.
      {"conflict: another name, document with a file", conflict, with_file(6, chosen), true, true,
       "Save(/docs/new.qdx) -> Exit"},
      {"conflict: another existing name", conflict, with_file(6, current), true, true,
       "FileNameConflict(/docs/cat.qdx) -> Save(/docs/cat.qdx) -> Exit"},
      {"conflict: cancel", conflict, DocumentCommand(8), true, false, "Idle"},
      {"quit state: anything dismisses it", quit, DocumentCommand(2), false, true, "Idle"},
  };
  for (const Row& r : rows) {
    auto next = next_document_state(r.from, r.command, context(r.unsaved, r.has_file));
    // Reading the state out of a failed result would be undefined, so an error ends the test here,
    // while a wrong chain in the next check lets the remaining rows run.
    ASSERT_TRUE(next) << r.name;
    EXPECT_EQ(describe(*next), r.to) << r.name;
  }
  // Unsaved and without a file, so the result is UnsavedDocument with New waiting behind it;
  // then() below reaches that New state.
  const auto new_state = next_document_state(idle, DocumentCommand(1), context(true, false));
  ASSERT_TRUE(new_state);
  EXPECT_EQ(new_state->then()->model(), fresh) << "the fresh document is made before the dialog and waits in it";

  // The context needs a file: without one, the table shows that saving a version ends in Idle, and
  // the error could not appear.
  auto failing = context(false, true);
  failing.next_version = [](const PersistentFile&) -> std::expected<PersistentFile, filesys::FileError> {
    return std::unexpected(filesys::FileError{filesys::FileError::Kind::FileVersioningError});
  };
  EXPECT_FALSE(next_document_state(idle, DocumentCommand(3), failing)) << "no version file: the error is returned";
}

// ---------------------------------------------------------------------------
// The handler with the real lifecycle

class DocumentHandler : public StateTest {
 protected:
  // The interface's table lies above the core: the handler's notices ask the
  // environment's lookup, here one that marks each key it is asked for.
  DocumentHandler() {
    // The environment is moved into the services, so the lookup has to be set before they start.
    StartEnvironment env = environment();
    env.interface_text = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    state = start_services(std::move(env));
  }
  void handle(const tk::Message& m) { state->handle_message(m, {}); }
  Kind kind() const { return state->document.state().kind(); }
  // Declared in the derived fixture, so it is destroyed before the members of StateTest. A test
  // may replace it to begin again with a new document.
  std::unique_ptr<State> state;
};

TEST_F(DocumentHandler, AMeshOpenedAsADocumentOffersANewDocumentInstead) {
  // The names cover a lower-case extension, an upper-case one, and a name with two dots in which
  // the last part decides. The test writes none of these files, so the notice depends on the name
  // alone.
  for (const char* name : {"dino.glb", "DINO.FBX", "a.b.stl"}) {
    // Empties the list so that the count of one below belongs to this round.
    state->notifications->take_all();
    handle(with_file(DocumentCommand::kOpen, PersistentFile::file_system(tree / name)));
    EXPECT_EQ(kind(), Kind::Idle) << name;
    const auto notices = state->notifications->snapshot();
    ASSERT_EQ(notices.size(), 1u) << name;
    EXPECT_EQ(notices[0].message, "<document.open_mesh.text>");
    EXPECT_EQ(notices[0].detail, std::optional<std::string>("<document.open_mesh.header>"));
    ASSERT_EQ(notices[0].actions.size(), 1u);
    EXPECT_EQ(notices[0].actions[0].label, "<import.create_new>");
    // The button's effect is a list of messages. Checking the posted message shows that pressing
    // it would ask for a new document, without running that command here.
    const auto& posted = notices[0].actions[0].response.messages;
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_NE(tk::message_cast<DocumentCommand>(*posted[0]), nullptr);
    EXPECT_EQ(tk::message_cast<DocumentCommand>(*posted[0])->tag(), DocumentCommand::kNew);
  }
  // A name that is only a dot and a mesh extension has no extension: it goes
  // to the controller, which fails to read it.
  handle(with_file(DocumentCommand::kOpen, PersistentFile::file_system(tree.file(".glb", "x"))));
  EXPECT_EQ(kind(), Kind::DamagedFile);
}

// Document commands under a running interaction are refused, and the user
// learns why nothing happened.
TEST_F(DocumentHandler, CommandsDuringAnInteractionAreRefusedVisibly) {
  // Set directly, without a real drag behind it, and left in place for all three commands.
  state->editor.interaction = editor::InteractionState::TweakModal;
  for (std::uint64_t tag : {DocumentCommand::kCloseRequest, DocumentCommand::kNew, DocumentCommand::kSave}) {
    state->notifications->take_all();
    handle(DocumentCommand(tag));
    EXPECT_EQ(kind(), Kind::Idle) << tag;
    const auto notices = state->notifications->snapshot();
    ASSERT_EQ(notices.size(), 1u) << tag;
    EXPECT_EQ(notices[0].message, "The document command was not run: finish the current interaction first");
  }
  // The refused close request left no trace: it is not kept to run later in the loop.
  EXPECT_FALSE(state->should_quit());
}

TEST_F(DocumentHandler, ClosingAsksOnlyWhenSomethingIsUnsaved) {
  handle(DocumentCommand(DocumentCommand::kCloseRequest));
  EXPECT_TRUE(state->should_quit()) << "nothing to lose";

  // The first State is already set to quit, which would make the later checks on should_quit
  // meaningless, so the second half starts from a new one.
  auto fresh = start();
  state = std::move(fresh);
  // One edit gives one undo step, which is enough to count as unsaved.
  state->apply(editor::AddDomain{"Color", core::model::DomainUsage::Color, core::model::CanvasFormat::ByteColor});
  ASSERT_EQ(state->history.undo_steps().size(), 1u);
  handle(DocumentCommand(DocumentCommand::kCloseRequest));
  // The document has no file yet, so the question is UnsavedDocument and not UnsavedChanges.
  EXPECT_EQ(kind(), Kind::UnsavedDocument);
  EXPECT_FALSE(state->should_quit());
  handle(DocumentCommand(DocumentCommand::kCancel));
  EXPECT_EQ(kind(), Kind::Idle);
  // Cancelling dropped the waiting exit, so the close has to be requested again before it can be
  // answered with Proceed.
  handle(DocumentCommand(DocumentCommand::kCloseRequest));
  handle(DocumentCommand(DocumentCommand::kProceed));
  EXPECT_TRUE(state->should_quit());
}

// Saving under another name while the document has a file writes the
// document there (the waiting save is not dropped).
TEST_F(DocumentHandler, AnotherNameInTheConflictDialogSavesEvenWithACurrentFile) {
  const PersistentFile first = PersistentFile::file_system(tree / "first.qdx");
  handle(with_file(DocumentCommand::kSaveAs, first));
  ASSERT_TRUE(std::filesystem::exists(first.path()));
  ASSERT_EQ(state->document.current_file(), std::optional(first));

  // Created with known contents, so that the last check can tell whether the save touched it.
  const PersistentFile taken = PersistentFile::file_system(tree.file("taken.qdx", "old"));
  handle(with_file(DocumentCommand::kSaveAs, taken));
  EXPECT_EQ(kind(), Kind::FileNameConflict);
  const PersistentFile other = PersistentFile::file_system(tree / "other.qdx");
  // Answers the open dialog: the waiting save gets this file in place of the taken one and runs at
  // once, which is why the state is back to Idle.
  handle(with_file(DocumentCommand::kSaveToChosen, other));
  EXPECT_EQ(kind(), Kind::Idle);
  EXPECT_TRUE(std::filesystem::exists(other.path())) << "the save went to the other name";
  EXPECT_EQ(filesys::testing::slurp(taken.path()), "old") << "the existing file is untouched";
}

// A name chosen without the extension is saved with it: the file asked
// about is the one that would be replaced.
TEST_F(DocumentHandler, ASaveAsWithoutTheExtensionAsksAboutTheFileItWouldReplace) {
  const auto taken = tree.file("cat.qdx", "old");
  // The extension must be added before the existence check. With "cat" looked up as it stands, no
  // file would be found and "cat.qdx" would be replaced without a question.
  handle(with_file(DocumentCommand::kSaveAs, PersistentFile::file_system(tree / "cat")));
  EXPECT_EQ(kind(), Kind::FileNameConflict);
  EXPECT_EQ(filesys::testing::slurp(taken), "old") << "nothing is written before the user answers";
  handle(DocumentCommand(DocumentCommand::kProceed));
  EXPECT_EQ(kind(), Kind::Idle);
  EXPECT_NE(filesys::testing::slurp(taken), "old") << "overwriting was confirmed";
  // Only the name with the extension is written; no second file appears under the bare name.
  EXPECT_FALSE(std::filesystem::exists(tree / "cat"));
}

// Save on a document that was never saved asks where to save, as Save As
// does; the file written, with the extension added, is the document's file
// from then on. A document with a file saves at once.
TEST_F(DocumentHandler, SavingADocumentWithoutAFileAsksWhereAndTakesTheFileWritten) {
  state->apply(editor::CreateTextureSet{"Set"});
  handle(DocumentCommand(DocumentCommand::kSave));
  // The controller itself stays in Idle for a save without a file; the question to the user
  // travels separately, as a pending request.
  EXPECT_EQ(kind(), Kind::Idle);
  ASSERT_TRUE(state->pending_request.has_value()) << "the save dialog is asked for";
  const auto* request = std::get_if<tk::SaveFileRequest>(&*state->pending_request);
  ASSERT_NE(request, nullptr);
  // Both the holder and the function inside it are tested, since the next lines call through it.
  ASSERT_TRUE(request->callback && *request->callback);
  EXPECT_TRUE((*request->callback)({}).empty()) << "a cancelled dialog saves nothing";

  // The callback saves nothing itself: it turns the chosen paths into messages, so it can be
  // called again after the cancelled answer. The path has no extension, as a user might type it.
  auto answer = (*request->callback)({tree / "cat"});
  ASSERT_EQ(answer.size(), 1u);
  ASSERT_NE(tk::message_cast<DocumentCommand>(*answer[0]), nullptr);
  EXPECT_EQ(tk::message_cast<DocumentCommand>(*answer[0])->tag(), DocumentCommand::kSaveAs);
  (void)state->take_pending();
  // The request pointer led into pending_request, which has just been taken, so from here on only
  // the answer is used.
  handle(*answer[0]);
  EXPECT_EQ(kind(), Kind::Idle);
  EXPECT_TRUE(std::filesystem::exists(tree / "cat.qdx"));
  EXPECT_FALSE(std::filesystem::exists(tree / "cat"));
  EXPECT_EQ(state->document.current_file(), std::optional(PersistentFile::file_system(tree / "cat.qdx")));

  state->apply(editor::CreateTextureSet{"Second"});
  handle(DocumentCommand(DocumentCommand::kSave));
  EXPECT_FALSE(state->pending_request.has_value()) << "a document with a file is saved without asking";
  // Reads the file back from disk, because the state in memory would show two texture sets even if
  // the second save had gone elsewhere.
  auto saved = document::load_document(PersistentFile::file_system(tree / "cat.qdx"), "qdx");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->texture_sets.size(), 2u) << "the second save went to the same file";
  // The extension is added only when it is missing; the current file already ends in it.
  EXPECT_FALSE(std::filesystem::exists(tree / "cat.qdx.qdx"));
}

TEST_F(DocumentHandler, ASavedDocumentOpensToTheSameModelWithAnEmptyHistory) {
  state->apply(editor::AddDomain{"Roughness", core::model::DomainUsage::Roughness, core::model::CanvasFormat::ByteChannel});
  state->apply(editor::CreateTextureSet{"Set"});
  // A copy, since the new document and the opened one both replace the state's model.
  const core::model::Model saved = state->model;
  const PersistentFile file = PersistentFile::file_system(tree / "round.qdx");
  handle(with_file(DocumentCommand::kSaveAs, file));
  // Saving keeps the undo steps. Whether something is unsaved is therefore not the same as whether
  // the history is empty.
  EXPECT_FALSE(state->history.undo_steps().empty());
  EXPECT_FALSE(document::has_unsaved_changes(state->history)) << "the file holds the model";

  handle(DocumentCommand(DocumentCommand::kNew));
  EXPECT_EQ(kind(), Kind::Idle) << "nothing unsaved after the save: no question";
  EXPECT_TRUE(state->model.texture_sets.empty());
  EXPECT_TRUE(state->editor.initial_setup.has_value()) << "the new, empty document asks for its set-up";

  handle(with_file(DocumentCommand::kOpen, file));
  EXPECT_EQ(kind(), Kind::Idle);
  EXPECT_EQ(state->model, saved);
  EXPECT_TRUE(state->history.undo_steps().empty());
  EXPECT_EQ(state->document.current_file(), std::optional(file));
}

// A set-up waiting over a new document ends when a document is opened in
// its place: the opened document is no new one to set up, and a Skip Setup
// that still arrives leaves it as it was read.
TEST_F(DocumentHandler, OpeningADocumentEndsTheSetUpOfTheNewOne) {
  state->apply(editor::AddDomain{"Color", core::model::DomainUsage::Color, core::model::CanvasFormat::ByteColor});
  // Index 1 reaches the first custom domain, as the last check of this test shows, so these
  // indices do not match positions in domains.custom.
  state->apply(editor::SetDomainEditEnabled{1, true});
  state->apply(editor::AddDomain{"Roughness", core::model::DomainUsage::Roughness, core::model::CanvasFormat::ByteChannel});
  state->apply(editor::CreateTextureSet{"Set"});
  const PersistentFile file = PersistentFile::file_system(tree / "painting.qdx");
  handle(with_file(DocumentCommand::kSaveAs, file));
  const core::model::Model saved = state->model;

  struct Row {
    const char* name;
    std::function<void()> replace;  // how the opened document replaces the new one
  } rows[] = {
      {"opened from the document panel", [&] { handle(with_file(DocumentCommand::kOpen, file)); }},
      {"opened between frames",
       [&] {
         // Places the Open state without a message, so the file is read by the following tick and
         // not by the command handler. Both routes have to end the set-up.
         state->document.set_state(DocumentControllerState::open(file));
         (void)state->tick(0.0, {});
       }},
  };
  for (const Row& row : rows) {
    handle(DocumentCommand(DocumentCommand::kNew));
    // The Skip Setup of the previous round may count as an unsaved change. Proceed then discards
    // it, and the new document appears either way.
    if (kind() == Kind::UnsavedChanges) handle(DocumentCommand(DocumentCommand::kProceed));
    ASSERT_TRUE(state->editor.initial_setup.has_value()) << row.name << ": the new document is set up first";
    row.replace();
    EXPECT_EQ(state->document.current_file(), std::optional(file)) << row.name;
    EXPECT_FALSE(state->editor.initial_setup.has_value()) << row.name;
    // Arrives after the set-up has ended, so it must change neither the domains nor their
    // switches.
    state->apply(editor::SkipSetup{});
    EXPECT_EQ(state->model, saved) << row.name << ": domains and their edit switches as saved";
    ASSERT_EQ(state->model.domains.custom.size(), 2u) << row.name;
    // Checked by itself as well, because the comparison above would also hold if the switch had
    // been off when the copy was made.
    EXPECT_TRUE(state->model.domains.custom[0].edit_enabled) << row.name;
  }
}

}  // namespace
}  // namespace core::state
