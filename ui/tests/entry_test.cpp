// The interface's root: the layers, the state lens, the document dialogs and
// the set-up and pending-import overlays.

#include <gtest/gtest.h>

#include "application/command/document_command.hpp"
#include "duviraza/scene/import.hpp"
#include "toolkit/testing/fake_state.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/resolution/resolution_field.hpp"
#include "ui/entry/setup_view.hpp"
#include "ui/entry/state_access.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/state_access.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using application::command::DocumentCommand;
using core::state::document::DocumentControllerState;
using filesys::PersistentFile;
using testing::contains;
using testing::InterfaceTest;

using RootView = InterfaceTest;

// Both overlays are optionals in the editor state, so the four rows cover their combinations. The
// root's children are listed bottom first: with both set, the set-up is child 1 and the pending
// import child 2, above the docked view at 0.
TEST_F(RootView, TheDockedViewLiesUnderTheSetUpAndThePendingImportOnTop) {
  struct Row {
    bool setup;
    bool pending;
    std::vector<std::string_view> layers;  // an id inside each root node, bottom first
  } rows[] = {
      {false, false, {"main_layout_container"}},
      {true, false, {"main_layout_container", "initial_setup_inspector_panel"}},
      {false, true, {"main_layout_container", "import_pending_dialog_panel"}},
      {true, true, {"main_layout_container", "initial_setup_inspector_panel", "import_pending_dialog_panel"}},
  };
  for (const Row& r : rows) {
    // The state outlives the row, so both optionals are cleared before they are filled. Without
    // this the third row would still hold the set-up made by the second and find three children
    // where it expects two.
    state->editor.initial_setup.reset();
    if (r.setup) state->editor.initial_setup.emplace();
    state->editor.pending_import.reset();
    if (r.pending) {
      scene_ir::scene::IrScene scene;
      scene.name = "Dino";
      state->editor.pending_import = std::move(scene);
    }
    show();
    const tk::Layer* ui = h.layer("ui");
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(ui->root.has_value());
    // The count must match before the loop indexes the children. It also catches an overlay that
    // should be absent, which the loop's presence checks would not see.
    ASSERT_EQ(ui->root->children.size(), r.layers.size()) << r.setup << r.pending;
    for (std::size_t i = 0; i < r.layers.size(); ++i) {
      EXPECT_TRUE(contains(ui->root->children[i], r.layers[i])) << r.layers[i];
    }
  }
}

// Document work left for the tick (set between two frames) puts a new
// document in place; the next frame shows it without any message: here an
// empty document, which brings its set-up.
TEST_F(RootView, ANewDocumentPutInPlaceByTheTickShowsInThatFrame) {
  // With the set-up gone from the start, the one seen at the end can only have come with the new
  // document.
  state->editor.initial_setup.reset();
  show();
  // Looks the layer up anew on each call, so the same check reads the tree before and after the
  // frame. A missing layer or an unbuilt root counts as no set-up.
  const auto shows_setup = [&] {
    const tk::Layer* ui = h.layer("ui");
    return ui && ui->root && contains(*ui->root, "initial_setup_inspector_panel");
  };
  ASSERT_FALSE(shows_setup());
  state->document.set_state(
      DocumentControllerState::new_document(std::make_shared<core::model::Model>(core::model::Model::make_empty())));
  // One bare frame, with no `show` and no message handled: the change of document itself has to
  // bring the new tree.
  h.frame();
  // Checked before the tree, so a failure tells whether the state was not replaced or the
  // interface did not follow it.
  ASSERT_TRUE(state->editor.initial_setup.has_value()) << "the tick put the new document in place";
  EXPECT_TRUE(shows_setup());
}

// The context is made by hand around a state of a foreign type, with no harness. The root view and
// `find_state` must answer with nothing, while the document lens has no value to fall back on and
// stops the process.
TEST(StateLens, AnotherKindOfStateBuildsNothingAndEndsTheProgramThroughTheLens) {
  toolkit::testing::FakeState fake;
  tk::BuildContext ctx;
  ctx.state = &fake;
  EXPECT_FALSE(entry::root_view(ctx).has_value()) << "no tree at all";
  EXPECT_EQ(partials::find_state(&fake), nullptr);
  // The death check runs the call in a child process and matches the text against its error
  // output, so the test itself goes on. The cast to void drops the result on purpose.
  EXPECT_DEATH((void)entry::document_controller_state(ctx), "Corrupted application state");
}

// ---------------------------------------------------------------------------
// Document dialogs

using DocumentDialogs = InterfaceTest;

// Asks `document_dialogs` for its nodes straight from the state, without drawing a frame. A row
// with an empty id stands for a state that needs no answer from the user and must give no node.
TEST_F(DocumentDialogs, EachWaitingStateShowsItsDialogWithItsButtons) {
  const PersistentFile file = PersistentFile::file_system(tree / "cat.qdx");
  struct Row {
    const char* name;
    DocumentControllerState state;
    std::string_view id;  // none: no dialog
    std::vector<std::string_view> buttons;
  } rows[] = {
      {"idle", DocumentControllerState::idle(), "", {}},
      {"quitting", DocumentControllerState::exit(), "", {}},
      {"unsaved changes", DocumentControllerState::unsaved_changes(DocumentControllerState::exit()),
       "unsaved_changes_warning",
       {"document.dialogs.buttons.cancel", "document.dialogs.buttons.dont_save", "document.dialogs.buttons.save"}},
      {"unsaved document", DocumentControllerState::unsaved_document(DocumentControllerState::exit()),
       "uncreated_document_warning",
       {"document.dialogs.buttons.cancel", "document.dialogs.buttons.dont_save", "document.dialogs.buttons.save"}},
      {"file name conflict",
       DocumentControllerState::file_name_conflict(DocumentControllerState::save(file, DocumentControllerState::idle()), file),
       "file_name_conflict_warning", {"document.dialogs.buttons.cancel", "document.dialogs.buttons.overwrite"}},
      {"damaged file", DocumentControllerState::damaged_file(file), "damaged_file_warning",
       {"document.dialogs.buttons.cancel"}},
  };
  for (Row& r : rows) {
    state->document.set_state(r.state);
    const auto nodes = entry::document_dialogs(state->document);
    if (r.id.empty()) {
      EXPECT_TRUE(nodes.empty()) << r.name;
      // There is no first node to look into for these states, so the row ends here.
      continue;
    }
    ASSERT_EQ(nodes.size(), 1u) << r.name;
    EXPECT_TRUE(contains(nodes[0], r.id)) << r.name;
    for (std::string_view button : r.buttons) EXPECT_TRUE(contains(nodes[0], button)) << r.name << " " << button;
  }
}

// Goes through the whole interface: state, dialog on screen, tap, queued command. Saving an
// unsaved document is left out of these rows because it asks for a file first, which the next test
// follows.
TEST_F(DocumentDialogs, ButtonsPostTheirCommands) {
  struct Row {
    DocumentControllerState state;
    std::string_view button;
    std::uint64_t tag;
  } rows[] = {
      {DocumentControllerState::unsaved_changes(DocumentControllerState::exit()), "document.dialogs.buttons.save",
       DocumentCommand::kConfirmSave},
      {DocumentControllerState::unsaved_changes(DocumentControllerState::exit()), "document.dialogs.buttons.dont_save",
       DocumentCommand::kProceed},
      {DocumentControllerState::unsaved_document(DocumentControllerState::exit()), "document.dialogs.buttons.cancel",
       DocumentCommand::kCancel},
  };
  for (Row& r : rows) {
    state->document.set_state(r.state);
    show();
    ASSERT_TRUE(h.tap_on(r.button)) << r.button;
    // Taking the messages empties the queue, so the next row counts only its own. They are not
    // handed to the core; the next row sets its own state instead.
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << r.button;
    const auto* command = tk::message_cast<DocumentCommand>(*posted[0]);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->tag(), r.tag) << r.button;
  }
}

// A document with no file yet has no place to save to, so its save button asks the platform for
// one and posts only when it gets a path. That command carries the chosen file and a tag of its
// own, not `kConfirmSave`.
TEST_F(DocumentDialogs, AnUnsavedDocumentAsksWhereToSaveAndACancelledDialogPostsNothing) {
  state->document.set_state(DocumentControllerState::unsaved_document(DocumentControllerState::exit()));
  show();
  // The answer has to be in place before the tap, because the queue is read straight after it. An
  // empty optional is the user's cancel.
  h.platform().answer_save_file(std::nullopt);
  ASSERT_TRUE(h.tap_on("document.dialogs.buttons.save"));
  EXPECT_TRUE(h.take_queued().empty()) << "cancelled: nothing, the prompt stays";
  // Draws the state again: the prompt must still follow from it, not merely linger from the
  // earlier frame.
  show();
  EXPECT_NE(h.find("uncreated_document_warning"), nullptr);

  const auto chosen = tree / "chosen.qdx";
  h.platform().answer_save_file(chosen);
  ASSERT_TRUE(h.tap_on("document.dialogs.buttons.save"));
  auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  const auto* command = tk::message_cast<DocumentCommand>(*posted[0]);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->tag(), DocumentCommand::kSaveToChosen);
  EXPECT_EQ(command->file(), PersistentFile::file_system(chosen));
}

// The extension is compared with its case, so "SCENE.QDX" is not a document. A name such as ".qdx"
// is all stem to the filesystem library and has no extension, so it counts as incompatible like
// "noext".
TEST_F(DocumentDialogs, AFileThatDidNotReadIsDamagedOnlyWithTheDocumentExtension) {
  struct Row {
    const char* name;
    bool damaged;
  } rows[] = {{"scene.qdx", true}, {"scene.fbx", false}, {"SCENE.QDX", false}, {".qdx", false}, {"noext", false}};
  for (const Row& r : rows) {
    state->document.set_state(DocumentControllerState::damaged_file(PersistentFile::file_system(tree / r.name)));
    const auto nodes = entry::document_dialogs(state->document);
    ASSERT_EQ(nodes.size(), 1u) << r.name;
    // The two checks are opposites, so a row passes only when one warning is shown and the other
    // is not.
    EXPECT_EQ(contains(nodes[0], "damaged_file_warning"), r.damaged) << r.name;
    EXPECT_EQ(contains(nodes[0], "incompatible_file_warning"), !r.damaged) << r.name;
  }
}

// ---------------------------------------------------------------------------
// Set-up and pending import

using SetupView = InterfaceTest;

// The answers are, in order, a cancel, a folder and two files. The first two post nothing; the
// last posts a single action for the first file and ignores the second.
TEST_F(SetupView, TheImportButtonLoadsTheFirstChosenFileAsTheSetUpsScene) {
  state->editor.initial_setup.emplace();
  show();
  ASSERT_NE(h.find("initial_setup_scene_hash_panel"), nullptr);
  // The content is no real mesh and need not be: the test takes the posted action without handing
  // it to the core, so nothing is loaded.
  const auto mesh = tree.file("dino.glb", "x");
  struct Row {
    std::vector<std::filesystem::path> answer;
    bool posted;
  } rows[] = {{{}, false}, {{tree.dir("folder")}, false}, {{mesh, tree / "other.glb"}, true}};
  for (const Row& r : rows) {
    h.platform().answer_pick_files(r.answer);
    ASSERT_TRUE(h.tap_on("initial_setup_import_scene_button"));
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), r.posted ? 1u : 0u);
    if (!r.posted) continue;
    const editor::EditorAction* action = editor::editor_action_of(*posted[0]);
    ASSERT_NE(action, nullptr);
    ASSERT_NE(action->get_if<editor::ImportSceneIntoSetup>(), nullptr);
    EXPECT_EQ(action->get_if<editor::ImportSceneIntoSetup>()->file, PersistentFile::file_system(mesh));
  }
  // The set-up is still on screen because none of the import actions above reached the core.
  ASSERT_TRUE(h.tap_on("setup.skip"));
  auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(editor::editor_action_of(*posted[0])->get_if<editor::SkipSetup>(), nullptr);
}

// Follows one choice through its full round: tap, property change, core state, next frame. The row
// for the custom size appears only after the core has stored the choice, so the count of
// "Resolution" ids goes from 1 to 2.
TEST_F(SetupView, ChoosingACustomResolutionShowsItsRowOnTheNextFrame) {
  scene_ir::scene::IrScene scene;
  scene.name = "Dino";
  scene.meshes.resize(1);
  state->editor.initial_setup.emplace();
  state->editor.initial_setup->scene = std::move(scene);
  show();
  // The choice's row and the custom size's row have the same label, so the
  // same id.
  const tk::Node* panel = h.find("initial_setup_inspector_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(testing::count_ids(*panel, "Resolution"), 1) << "the default resolution has no row of its own";
  // The resolution choice: the row's control holds the option buttons.
  const tk::Node* row = h.find(ui::i18n::tr("setup.resolution"));
  ASSERT_NE(row, nullptr);
  const tk::Node& options = row->children.back().children.at(0);
  ASSERT_EQ(options.children.size(), 2u);
  // The option is tapped by position, at the centre of its laid-out box. Index 1 is the custom
  // size, the same number the change carries as its value below.
  const auto [x, y] = testing::centre(options.children[1]);
  h.tap(x, y);
  auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  const auto* change = tk::message_cast<toolkit::widget::PropertyChange>(*posted[0]);
  ASSERT_NE(change, nullptr);
  // The stamp ties the change to this one property of the set-up, which is how the test knows the
  // tap reached the right control.
  EXPECT_EQ(change->key, state->editor.initial_setup->resolution_policy.stamp());
  // Phase 2 is the end of an edit. A tap posts it alone, with no begin (0) or running change (1)
  // before it.
  EXPECT_EQ(change->phase, 2);
  EXPECT_EQ(*tk::message_value<std::uint8_t>(*change->value), 1);
  // The change was taken off the queue, so it must be handed on by hand. `change` points into
  // `posted`, which has to stay alive until this call is done.
  state->handle_message(*change, {});
  show();
  // Found again after the rebuild, since the earlier pointer belongs to the former tree.
  panel = h.find("initial_setup_inspector_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(testing::count_ids(*panel, "Resolution"), 2);
}

// The first node of `node`'s subtree whose widget is a `T`, or null.
template <class T>
const tk::Node* find_widget(const tk::Node& node) {
  // A node without a widget gives a null pointer, which the cast passes through as no match. Types
  // derived from `T` match too.
  if (dynamic_cast<const T*>(node.widget.get())) return &node;
  // The node itself was tried first, so the search is in pre-order and stops at the first match.
  for (const tk::Node& child : node.children)
    if (const tk::Node* found = find_widget<T>(child)) return found;
  return nullptr;
}

// A size chosen in the custom resolution field is the new document's: the
// field opens the resolution selector, its confirmed size becomes the
// set-up's, and "Create Document" makes the texture set at that size.
TEST_F(SetupView, ACustomSizeChosenInTheFieldReachesTheNewDocument) {
  // A 2 by 1 rectangle whose texture coordinates fill the unit square, cut into two triangles
  // along the edge from corner 1 to corner 3. Faces name position/texture pairs, counted from 1.
  tree.file("quad.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                        "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
  auto scene = duviraza::scene::load_scene_file(PersistentFile::file_system(tree / "quad.obj"), false);
  ASSERT_TRUE(scene.has_value());
  state->editor.initial_setup.emplace();
  state->editor.initial_setup->scene = std::move(*scene);
  // Picks the custom size directly, with the value the option button posts in the test above, so
  // the field is there from the first frame.
  state->editor.initial_setup->resolution_policy.set(1);
  show();
  const tk::Node* panel = h.find("initial_setup_inspector_panel");
  ASSERT_NE(panel, nullptr);
  const tk::Node* field = find_widget<toolkit::widget::ResolutionField>(*panel);
  ASSERT_NE(field, nullptr) << "the custom size is a resolution field";
  const auto [x, y] = testing::centre(*field);
  h.tap(x, y);
  // The tap only asks for the selector's layer; frames must run before it can be found.
  h.settle();
  ASSERT_NE(h.layer("resolution_selector"), nullptr);
  // The button's id holds the size, so finding it also reads the selector's current choice. The
  // space before the closing bracket is part of the id.
  ASSERT_NE(h.find("Confirm (4096 x 4096 )"), nullptr) << "it starts from the set-up's size";
  ASSERT_TRUE(h.tap_on("1K Square"));
  // The preset changes the size inside the selector, and the confirm button gets its new id only
  // when it is rebuilt. Without these frames the tap on "Confirm (1024 x 1024 )" would find no
  // node.
  h.settle();
  ASSERT_TRUE(h.tap_on("Confirm (1024 x 1024 )"));
  // Until it is delivered, the confirmed size is only a waiting message and the set-up keeps 4096
  // x 4096.
  deliver();
  EXPECT_EQ(state->editor.initial_setup->resolution.get(), (mathlib::UVec2{1024, 1024}));

  show();
  ASSERT_TRUE(h.tap_on("setup.create_document"));
  deliver();
  // Creating the document ends the set-up, and clearing this optional is what takes its overlay
  // away.
  EXPECT_FALSE(state->editor.initial_setup.has_value());
  ASSERT_EQ(state->model.texture_sets.size(), 1u);
  const auto& set = state->model.texture_sets[0];
  EXPECT_EQ(set.reference_resolution, (mathlib::UVec2{1024, 1024}));
  ASSERT_FALSE(set.layers.empty());
  // The layer stores a resolution of its own, signed where the set's is unsigned, so the chosen
  // size must arrive in both places.
  EXPECT_EQ(set.layers[0].resolution, (mathlib::IVec2{1024, 1024}));
}

TEST_F(SetupView, ThePendingImportOffersToAddCreateOrDiscard) {
  scene_ir::scene::IrScene scene;
  scene.name = "Robot";
  state->editor.pending_import = std::move(scene);
  show();
  struct Row {
    std::string_view button;
    std::uint8_t tag;
  } rows[] = {{"import.add_to_current", editor::kTagOf<editor::AddPendingSceneToDocument>},
              {"import.create_new", editor::kTagOf<editor::CreateDocumentFromPendingScene>}};
  // Both buttons are tapped on the same drawn dialog. The actions are taken and not handled, so
  // the pending scene stays in the state and the second button is still there.
  for (const Row& r : rows) {
    ASSERT_TRUE(h.tap_on(r.button)) << r.button;
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(editor::editor_action_of(*posted[0])->tag(), r.tag) << r.button;
  }
}

}  // namespace
}  // namespace ui
