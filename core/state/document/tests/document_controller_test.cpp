// The document lifecycle over a real model, history and file system: saves
// (Save As included) with what follows them, opens, new documents, failures
// told to the user, and when a document counts as unsaved.
#include "core/state/document/document_controller.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/notification/notifications.hpp"
#include "core/model/model.hpp"
#include "core/state/document/document_file.hpp"
#include "core/state/history/history.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace core::state::document {
namespace {

namespace fs = std::filesystem;
using filesys::testing::TempTree;
using application::notification::NotificationKind;
using core::model::Model;
using core::state::history::History;
using core::state::history::HistoryEntry;
using core::state::history::HistoryRecorder;
using core::state::history::HistoryTarget;
using Kind = DocumentControllerState::Kind;

// An undo step that keeps nothing: undoing and redoing it only moves it
// between the lists.
class NoteStep final : public HistoryRecorder {
 public:
  explicit NoteStep(std::string label) : entry_{HistoryEntry::make(label)} {}
  // The target is left unused, so undoing or redoing through these steps changes no model. The
  // step handed back carries the label of the entry passed in and so looks the same in the other
  // list.
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget&) const override {
    return std::make_unique<NoteStep>(entry.label);
  }
  const HistoryEntry* entry() const override { return &entry_; }
  std::expected<void, FileError> disk_size() override { return {}; }
  // The view is taken from the step's own entry, so use it only while the step lives.
  std::string_view name() const override { return entry_.label; }

 private:
  HistoryEntry entry_;
};

// A model told apart by its texture sets' names.
Model named_model(std::vector<std::string> set_names) {
  // Apart from its name each added set keeps its default values, so the names and their order are
  // what the tests compare.
  Model model = Model::make_empty();
  for (auto& name : set_names) {
    core::model::TextureSet set;
    set.name = std::move(name);
    model.texture_sets.push_back(std::move(set));
  }
  return model;
}

// Keeps the order of the sets, so comparing the result with a list checks number, order and names
// at once.
std::vector<std::string> set_names(const Model& model) {
  std::vector<std::string> out;
  for (const auto& set : model.texture_sets) out.push_back(set.name);
  return out;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder tree, a
// controller without a file, a model holding the one set "open", and a history without steps.
class DocumentControllerTest : public ::testing::Test {
 protected:
  // Builds a path under the test folder and creates nothing there, so it can also name files and
  // folders that must be missing.
  PersistentFile file(const std::string& name) const { return PersistentFile::file_system(tree / name); }

  // Saves `content` as a document file of its own.
  PersistentFile document_file(const std::string& name, const Model& content) const {
    // Saves through `save_document` and not through the controller, so the current file, the
    // notices and the history stay as they were. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_TRUE(save_document(file(name), content));
    return file(name);
  }

  // Sets a state and lets the controller act on it once. The result tells whether the command
  // failed; what became of the state, the model and the history is read from the fixture
  // afterwards.
  std::expected<void, FileError> run(DocumentControllerState state) {
    controller.set_state(std::move(state));
    return controller.run_command({model, history});
  }

  // The listed notices as "message" or "message | detail", in order.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    // The detail is optional: a failed save gives "Document could not be saved | FileWriteFailed",
    // a successful one just "Document saved successfully".
    for (const auto& n : notifications->snapshot()) out.push_back(n.detail ? n.message + " | " + *n.detail : n.message);
    return out;
  }
  // Expires every listed notice.
  void forget_notices() {
    // Passing a time one hour ahead makes the present notices count as expired without waiting.
    // Tests that compare the whole list call this first, or the notices of their own setup would
    // show up in it. The expired ones land in `gone`, which is dropped.
    std::vector<application::notification::Notification> gone;
    notifications->expire(std::chrono::steady_clock::now() + std::chrono::hours(1), gone);
  }

  // Adds a step without touching the model, so a test can make the document count as unsaved while
  // its content stays the same.
  void record_step(const std::string& label) { history.push(std::make_unique<NoteStep>(label)); }

  TempTree tree;
  // Shared with the controller, so the tests read the same list it posts to. It must be declared
  // before `controller`, because members are built in order of declaration and the controller's
  // initializer uses it.
  std::shared_ptr<application::notification::Notifications> notifications =
      std::make_shared<application::notification::Notifications>();
  DocumentController controller{"qdx", notifications};
  Model model = named_model({"open"});
  History history;
};

TEST_F(DocumentControllerTest, SaveWritesTheDocumentAndTakesItsFile) {
  // The empty second argument means that nothing waits for the save. The target has no extension
  // on purpose: the file must come out as "cat.qdx", and the last check makes sure that no bare
  // "cat" was written beside it.
  ASSERT_TRUE(run(DocumentControllerState::save(file("cat"), {})));
  EXPECT_EQ(controller.state().kind(), Kind::Idle);
  EXPECT_EQ(set_names(load_document(file("cat.qdx"), "qdx").value()), std::vector<std::string>{"open"})
      << "a name without the extension writes the file with it";
  ASSERT_TRUE(controller.current_file());
  EXPECT_EQ(*controller.current_file(), file("cat.qdx")) << "the file written is the document's file";
  EXPECT_EQ(notices(), std::vector<std::string>{"Document saved successfully"});

  model = named_model({"changed"});
  // Saving to `current_file()` is what a plain save does after a Save As, so this checks that the
  // path kept by the first save, extension included, can be used again as it is.
  ASSERT_TRUE(run(DocumentControllerState::save(*controller.current_file(), {})));
  EXPECT_EQ(set_names(load_document(file("cat.qdx"), "qdx").value()), std::vector<std::string>{"changed"});
  EXPECT_FALSE(fs::exists(tree / "cat"));
}

TEST_F(DocumentControllerTest, SaveAsToTheSameNameInAnotherFolderMovesTheDocumentThere) {
  // Both folders must exist beforehand, since a save does not create a missing folder but fails
  // with `FileWriteFailed`.
  tree.dir("docs");
  tree.dir("other");
  ASSERT_TRUE(run(DocumentControllerState::save(file("docs/cat.qdx"), {})));
  const auto saved_before = controller.last_saved();
  ASSERT_TRUE(run(DocumentControllerState::save(file("other/cat.qdx"), {})));
  EXPECT_EQ(*controller.current_file(), file("other/cat.qdx"));
  // Not strictly greater, because two saves in quick succession may read the same clock value.
  EXPECT_GE(controller.last_saved(), saved_before);

  // The next save goes where the last one went; the first file stays as
  // it was saved.
  model = named_model({"later"});
  ASSERT_TRUE(run(DocumentControllerState::save(*controller.current_file(), {})));
  EXPECT_EQ(set_names(load_document(file("other/cat.qdx"), "qdx").value()), std::vector<std::string>{"later"});
  EXPECT_EQ(set_names(load_document(file("docs/cat.qdx"), "qdx").value()), std::vector<std::string>{"open"});
}

TEST_F(DocumentControllerTest, FailedSavesDropWhatWaitedAndTellTheUser) {
  // This file loads without trouble, so if the waiting open ran after a failed save, the model
  // would become "other". That the model stays "open" below shows the open was dropped.
  const PersistentFile other = document_file("other.qdx", named_model({"other"}));
  // A successful save first gives the controller a file and a save time, and the step after it
  // makes the document unsaved. Each failed save must leave all three as they are.
  ASSERT_TRUE(run(DocumentControllerState::save(file("cat.qdx"), {})));
  const auto saved_at = controller.last_saved();
  record_step("change");
  forget_notices();
  // `error` is what the command returns, `notice` what the user sees. The system's reason follows
  // a colon when there is one: the missing folder has it, while an embedded target is refused
  // before any system call and has none.
  struct Row {
    const char* name;
    PersistentFile target;
    std::string error;
    std::string notice;
  } rows[] = {
      {"into a missing folder", file("missing/cat.qdx"), "FileWriteFailed",
       "Document could not be saved | FileWriteFailed: No such file or directory"},
      {"an embedded file with another extension", PersistentFile::embedded("demo/cat.glb"), "FileExtensionError",
       "Document could not be saved | FileExtensionError"},
      {"an embedded file", PersistentFile::embedded("demo/cat.qdx"), "FileWriteFailed",
       "Document could not be saved | FileWriteFailed"},
  };
  for (const auto& row : rows) {
    // Cleared for each row, so that the list must hold exactly the one notice of this save.
    forget_notices();
    ::testing::internal::CaptureStdout();
    auto ran = run(DocumentControllerState::save(row.target, DocumentControllerState::open(other)));
    // Taken before the first ASSERT, which would otherwise leave the test with standard output
    // still captured.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(ran) << row.name;
    EXPECT_EQ(ran.error().debug_string(), row.error) << row.name;
    EXPECT_EQ(controller.state().kind(), Kind::Idle) << row.name << ": the open that waited is dropped";
    EXPECT_EQ(set_names(model), std::vector<std::string>{"open"}) << row.name;
    EXPECT_EQ(*controller.current_file(), file("cat.qdx")) << row.name;
    EXPECT_EQ(controller.last_saved(), saved_at) << row.name;
    EXPECT_EQ(history.undo_steps().size(), 1u) << row.name;
    EXPECT_TRUE(has_unsaved_changes(history)) << row.name;
    EXPECT_EQ(notices(), std::vector<std::string>{row.notice}) << row.name;
    EXPECT_EQ(notifications->snapshot().at(0).kind, NotificationKind::Error) << row.name;
    // A wrong extension is found before the save begins, so even the line that announces the write
    // must be absent.
    if (std::string(row.error) == "FileExtensionError") {
      EXPECT_EQ(out.find("Document Write"), std::string::npos) << "refused before anything is printed";
    }
  }
  EXPECT_EQ(document_controller_error(FileError::Kind::FileWriteFailed), "Document controller error: FileWriteFailed");
}

TEST_F(DocumentControllerTest, OpenReplacesTheDocumentOrLeavesItUntouched) {
  // Two sets where the open model has one, so the check after the open also notices sets that were
  // left over or lost.
  const PersistentFile other = document_file("other.qdx", named_model({"other", "sets"}));
  ASSERT_TRUE(run(DocumentControllerState::save(file("cat.qdx"), {})));
  record_step("change");
  forget_notices();

  const PersistentFile damaged = file("damaged.qdx");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // open. Its first byte, "n" (0x6e), is neither a Zstandard magic nor the start of a map or
  // array, so the load ends in `DeserializationError`.
  std::ofstream(damaged.path()) << "not a document";
  // Three different load errors, by content, by absence and by extension, must all end in the same
  // state. The picture need not exist, since `load_document` checks the extension before it reads.
  for (const PersistentFile& unreadable : {damaged, file("missing.qdx"), file("picture.png")}) {
    ASSERT_TRUE(run(DocumentControllerState::open(unreadable))) << "a file that does not read is no error";
    EXPECT_EQ(controller.state().kind(), Kind::DamagedFile);
    EXPECT_EQ(*controller.state().file(), unreadable);
    EXPECT_EQ(set_names(model), std::vector<std::string>{"open"});
    EXPECT_EQ(history.undo_steps().size(), 1u);
    EXPECT_EQ(*controller.current_file(), file("cat.qdx"));
    EXPECT_TRUE(notices().empty());
    // Runs the controller again without setting a state, as a repeated call would while the dialog
    // is open. The state must stay and the file must not be tried again as an error.
    ASSERT_TRUE(controller.run_command({model, history})) << "the dialog rests";
    EXPECT_EQ(controller.state().kind(), Kind::DamagedFile);
  }

  ASSERT_TRUE(run(DocumentControllerState::open(other)));
  EXPECT_EQ(controller.state().kind(), Kind::Idle);
  EXPECT_EQ(set_names(model), (std::vector<std::string>{"other", "sets"}));
  EXPECT_TRUE(history.undo_steps().empty());
  // The opened document starts with an empty history that still has room for 100 steps, so the
  // next changes can be undone.
  EXPECT_EQ(history.step_limit(), 100u);
  EXPECT_FALSE(has_unsaved_changes(history));
  EXPECT_EQ(*controller.current_file(), other);
  EXPECT_EQ(notices(), std::vector<std::string>{"Document opened successfully"});
}

TEST_F(DocumentControllerTest, SaveThenWhatWaitedRunsInOneCall) {
  const PersistentFile other = document_file("other.qdx", named_model({"other"}));
  // The order matters: the save must write the old model before the open replaces it. The file
  // then holds "open" while the model in memory is "other".
  ASSERT_TRUE(run(DocumentControllerState::save(file("cat.qdx"), DocumentControllerState::open(other))));
  EXPECT_EQ(set_names(load_document(file("cat.qdx"), "qdx").value()), std::vector<std::string>{"open"});
  EXPECT_EQ(set_names(model), std::vector<std::string>{"other"});
  EXPECT_EQ(*controller.current_file(), other);
  EXPECT_EQ(notices(), (std::vector<std::string>{"Document saved successfully", "Document opened successfully"}));

  ASSERT_TRUE(run(DocumentControllerState::save(file("cat.qdx"), DocumentControllerState::exit())));
  // Exit stays as the controller's state once the save is done, for the caller to act on.
  EXPECT_EQ(controller.state().kind(), Kind::Exit);
  // The temporary pointer moves into the state, so no one outside the chain holds the new model,
  // which is the condition for installing it.
  ASSERT_TRUE(run(DocumentControllerState::save(
      file("cat.qdx"), DocumentControllerState::new_document(std::make_shared<Model>(named_model({"new"}))))));
  EXPECT_EQ(set_names(model), std::vector<std::string>{"new"});
  EXPECT_FALSE(controller.current_file()) << "a new document is untitled";
}

TEST_F(DocumentControllerTest, NewInstallsAPreparedModelThatNoOneElseHolds) {
  ASSERT_TRUE(run(DocumentControllerState::save(file("cat.qdx"), {})));
  record_step("change");
  forget_notices();

  // Still held by its preparer: nothing happens, the document keeps its file.
  auto shared = std::make_shared<Model>(named_model({"prepared"}));
  // Passes a copy of the pointer, so `shared` still holds the model. Taking its content now would
  // empty it under its other holder, so the command returns success, goes idle and changes
  // nothing.
  ASSERT_TRUE(run(DocumentControllerState::new_document(shared)));
  EXPECT_EQ(controller.state().kind(), Kind::Idle);
  EXPECT_EQ(set_names(model), std::vector<std::string>{"open"});
  EXPECT_EQ(history.undo_steps().size(), 1u);
  ASSERT_TRUE(controller.current_file()) << "the document is not silently made untitled";
  EXPECT_EQ(*controller.current_file(), file("cat.qdx"));
  EXPECT_TRUE(notices().empty());
  EXPECT_EQ(set_names(*shared), std::vector<std::string>{"prepared"});

  // Moving the pointer gives up the test's hold, and the same request now installs the model,
  // clears the history and drops the file.
  ASSERT_TRUE(run(DocumentControllerState::new_document(std::move(shared))));
  EXPECT_EQ(set_names(model), std::vector<std::string>{"prepared"});
  EXPECT_TRUE(history.undo_steps().empty());
  EXPECT_FALSE(has_unsaved_changes(history));
  EXPECT_FALSE(controller.current_file());
  EXPECT_EQ(notices(), std::vector<std::string>{"New document created successfully"});
}

TEST_F(DocumentControllerTest, RestingStatesAreLeftAlone) {
  const auto saved_at = controller.last_saved();
  // The states with a waiting chain hold an exit, an open and a save. These must not start until
  // the user has answered, so running the controller may neither act on them nor change the
  // state's kind.
  const DocumentControllerState resting[] = {
      DocumentControllerState::idle(),
      DocumentControllerState::exit(),
      DocumentControllerState::unsaved_changes(DocumentControllerState::exit()),
      DocumentControllerState::unsaved_document(DocumentControllerState::open(file("a.qdx"))),
      DocumentControllerState::file_name_conflict(DocumentControllerState::save(file("a.qdx"), {}), file("a.qdx")),
      DocumentControllerState::damaged_file(file("a.qdx")),
  };
  for (const auto& state : resting) {
    ASSERT_TRUE(run(state)) << state.name();
    EXPECT_EQ(controller.state().kind(), state.kind()) << state.name();
    EXPECT_EQ(set_names(model), std::vector<std::string>{"open"});
    EXPECT_FALSE(controller.current_file());
    EXPECT_EQ(controller.last_saved(), saved_at);
  }
  // The conflict state carries a save to this very path, so a file here would mean that the
  // waiting save had run.
  EXPECT_FALSE(fs::exists(tree / "a.qdx"));
  EXPECT_TRUE(notices().empty());
}

TEST_F(DocumentControllerTest, StatesCopyTheirWholeChainAndShareFilesAndModels) {
  auto prepared = std::make_shared<Model>();
  const auto chain = DocumentControllerState::unsaved_document(
      DocumentControllerState::save(file("a.qdx"), DocumentControllerState::new_document(prepared)));
  DocumentControllerState copy = chain;
  ASSERT_EQ(copy.then()->kind(), Kind::Save);
  EXPECT_NE(copy.then(), chain.then()) << "the chain is copied";
  EXPECT_EQ(copy.then()->file()->shared_path(), chain.then()->file()->shared_path()) << "the file is shared";
  EXPECT_EQ(copy.then()->then()->model(), prepared) << "the model is shared";
  // The three holders are `prepared`, the state at the end of `chain` and its counterpart in
  // `copy`. Clearing `copy` releases one of them and leaves two.
  EXPECT_EQ(prepared.use_count(), 3);
  copy = {};
  EXPECT_EQ(prepared.use_count(), 2) << "dropping a state drops its chain";
}

TEST_F(DocumentControllerTest, UnsavedMeansAwayFromTheSavedDocument) {
  Model scratch;
  // The history needs a target to undo into, but the steps ignore it, so an empty scratch model
  // will do and the fixture's model stays out of it.
  HistoryTarget target{scratch};
  EXPECT_FALSE(has_unsaved_changes(history)) << "a new document";
  record_step("a");
  EXPECT_TRUE(has_unsaved_changes(history));
  ASSERT_TRUE(run(DocumentControllerState::save(file("cat.qdx"), {})));
  // Saving keeps the undo steps, so "unsaved" cannot mean "has steps to undo". The next lines show
  // the reverse too: after undoing past the save the list is empty, yet the document is unsaved.
  EXPECT_EQ(history.undo_steps().size(), 1u);
  EXPECT_FALSE(has_unsaved_changes(history)) << "right after a save the file holds the model, steps or not";
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_TRUE(history.undo_steps().empty());
  EXPECT_TRUE(has_unsaved_changes(history)) << "undone past the save: it differs from its file";
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_FALSE(has_unsaved_changes(history)) << "redone back to the save";
  record_step("b");
  EXPECT_TRUE(has_unsaved_changes(history)) << "a further step after the save";
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_FALSE(has_unsaved_changes(history));
  // The history is back at the saved point with "b" undone. Pushing "c" gives as many steps as "b"
  // did, and the document must count as unsaved again.
  record_step("c");
  EXPECT_TRUE(has_unsaved_changes(history)) << "a new step after undoing back to the save";

  // Saved with nothing to undo: clean until something changes.
  ASSERT_TRUE(history.undo(1, target));
  // At this save "a" can still be undone and "c" redone. Redoing "c" therefore leaves the saved
  // point, and undoing it returns there.
  ASSERT_TRUE(run(DocumentControllerState::save(file("cat.qdx"), {})));
  EXPECT_FALSE(has_unsaved_changes(history));
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_TRUE(has_unsaved_changes(history));
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_FALSE(has_unsaved_changes(history)) << "back where it was saved";
}

}  // namespace
}  // namespace core::state::document
