// The core state as the toolkit's frame driver uses it: theme, commits,
// shortcuts, files handed to the program, undo and redo, dismissed
// notifications and property changes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "application/command/document_command.hpp"
#include "application/notification/dismiss_notification.hpp"
#include "application/settings/theme_settings.hpp"
#include "application/history/history_folder.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/history/history_recorder.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/viewport/scene_drawer.hpp"
#include "core/state/viewport/viewport.hpp"
#include "toolkit/core/platform_requests.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using application::command::DocumentCommand;
using application::command::HistoryCommand;
using application::settings::KeyBinding;
using testing::StateTest;
using toolkit::widget::PropertyChange;

// The value is boxed under its own static type, so the caller's literal decides what the receiver
// sees: 0.5f travels as a float, 0.5 as a double. The default phase 2 marks a final change; 0 and
// 1 stand for a drag and its continuation.
std::unique_ptr<tk::Message> change_of(std::uint64_t stamp, auto value, std::uint8_t phase = 2) {
  return std::make_unique<PropertyChange>(tk::box_message(value), stamp, phase);
}

// Each test gets its own started state. The base class is constructed first, so its folders and
// captured lines exist when start() runs, and the state, a member of the derived class, is
// destroyed before them.
class CoreState : public StateTest {
 protected:
  CoreState() : state(start()) {}
  void handle(const tk::Message& m) { state->handle_message(m, {}); }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (const auto& n : state->notifications->snapshot()) out.push_back(n.message);
    return out;
  }
  std::unique_ptr<State> state;
};

// ---------------------------------------------------------------------------
// Theme and commits

TEST_F(CoreState, ThemeFollowsTheVariantTheSystemAndTheSpacing) {
  using application::settings::ThemeSpacing;
  using application::settings::ThemeVariant;
  // Spacing is in units of 1/256 pixel: 1536 is 6 pixels, 512 is 2 and 2560 is 10. The first two
  // rows set the system to the opposite of the variant, so a theme that followed the system there
  // would fail; the two System rows must follow it.
  struct Row {
    ThemeVariant variant;
    bool system_dark;
    ThemeSpacing spacing;
    bool dark;
    std::int32_t spacing_value;  // logical units
  } rows[] = {
      {ThemeVariant::Dark, false, ThemeSpacing::Default, true, 1536},
      {ThemeVariant::Light, true, ThemeSpacing::Compact, false, 512},
      {ThemeVariant::System, true, ThemeSpacing::Spacious, true, 2560},
      {ThemeVariant::System, false, ThemeSpacing::Default, false, 1536},
  };
  for (const Row& r : rows) {
    {
      auto s = state->settings.settings->borrow_mut();
      s->theme.theme_variant.overwrite(r.variant);
      s->theme.theme_spacing.overwrite(r.spacing);
    }
    *system_dark = r.system_dark;
    auto theme = state->theme();
    EXPECT_EQ(theme->is_dark(), r.dark) << static_cast<int>(r.variant) << " " << r.system_dark;
    EXPECT_EQ(theme->spacing, r.spacing_value) << static_cast<int>(r.spacing);
  }
  // While the settings are being written the dark theme stands in, unchanged.
  auto writing = state->settings.settings->borrow_mut();
  // Compares addresses, so it must be the very same object. The last row left the variant at
  // System with a light system, so a theme worked out from the settings would have been light.
  EXPECT_EQ(state->theme().get(), state->dark_theme.get());
}

TEST_F(CoreState, CommitsAreFinalChangesAndActionsThatEndAnEdit) {
  auto pointer = [](tk::PointerPhase phase) {
    editor::ViewportPointer p;
    p.sample.phase = static_cast<std::uint8_t>(phase);
    return editor::box_editor_action(p);
  };
  struct Row {
    const char* name;
    std::unique_ptr<tk::Message> message;
    bool commit;
  };
  // Rows own their messages through a unique_ptr and can't be copied, which rules out filling the
  // vector from an initializer list; they are moved in one at a time.
  std::vector<Row> rows;
  // The first three rows share stamp and value and differ in the phase alone, so the phase must be
  // what makes a property change a commit.
  rows.push_back({"dragging change", change_of(7, 0.5f, 0), false});
  rows.push_back({"continuing change", change_of(7, 0.5f, 1), false});
  rows.push_back({"final change", change_of(7, 0.5f, 2), true});
  rows.push_back({"pointer move", pointer(tk::PointerPhase::Move), false});
  rows.push_back({"pointer up", pointer(tk::PointerPhase::Up), true});
  rows.push_back({"camera key", editor::box_editor_action(editor::ViewportCameraKey{}), false});
  rows.push_back({"begin modal", editor::box_editor_action(editor::BeginModal{}), false});
  rows.push_back({"tweak drag", editor::box_editor_action(editor::TweakDrag{}), false});
  // Cancelling counts as a commit as well: what matters is that the edit is over, not whether it
  // kept its result.
  rows.push_back({"cancel modal", editor::box_editor_action(editor::CancelModal{}), true});
  rows.push_back({"add layer", editor::box_editor_action(editor::AddLayer{}), true});
  rows.push_back({"document command", std::make_unique<DocumentCommand>(DocumentCommand::kSave), true});
  for (const Row& r : rows) EXPECT_EQ(state->is_commit(*r.message), r.commit) << r.name;
}

// ---------------------------------------------------------------------------
// Shortcuts

TEST_F(CoreState, ShortcutsFireTheMatchingBindingsThenAlwaysTheCameraKey) {
  constexpr std::uint32_t kS = 22, kB = 5;
  // Each binding posts a plain int as its message, so the numbers found in the queue tell which
  // bindings fired and in what order. A release message is set for a pair alone; "hold b" sends 3
  // when pressed and 30 when released.
  auto binding = [](std::string id, KeyBinding key, int press, std::optional<int> release = std::nullopt) {
    application::settings::KeymapBinding b;
    b.id = std::move(id);
    b.binding = key;
    b.action.press = tk::box_message(press);
    if (release) b.action.release = tk::box_message(*release);
    return b;
  };
  {
    auto s = state->settings.settings->borrow_mut();
    auto& list = s->keymap.bindings;
    // The default bindings are dropped so that a key used below can't fire one of them as well and
    // add a message that is not an int.
    list.clear();
    list.push_back(binding("save", KeyBinding::chord(kS, true), 1));
    list.push_back(binding("plain s", KeyBinding::chord(kS), 2));
    list.push_back(binding("hold b", KeyBinding::key(kB), 3, 30));
    list.push_back(binding("right button", KeyBinding::mouse(1), 4));
    list.push_back(binding("also ctrl s", KeyBinding::chord(kS, true), 5));
    list.push_back(binding("disabled", KeyBinding::disabled(), 6));
  }
  // A KeyInput holds the code, then flags for release, shift and ctrl; chords answer to it. A
  // KeyStateInput holds the code, 1 for the keyboard or 0 for the mouse, then 0 for press or 1 for
  // release; single keys and buttons answer to it. Code 1 therefore fires "right button" from the
  // mouse but not from the keyboard. The disabled binding's 6 is in no row.
  struct Row {
    const char* name;
    tk::InputEvent event;
    std::vector<int> fired;
  } rows[] = {
      {"chord with ctrl, both bindings in list order", tk::KeyInput{kS, false, false, true, false}, {1, 5}},
      {"chord repeat fires again", tk::KeyInput{kS, false, false, true, false}, {1, 5}},
      {"no modifiers: only the plain chord", tk::KeyInput{kS, false, false, false, false}, {2}},
      {"shift held: no chord matches", tk::KeyInput{kS, false, true, false, false}, {}},
      {"release of a single-message chord", tk::KeyInput{kS, true, false, true, false}, {}},
      {"key press of a pair", tk::KeyStateInput{kB, 1, 0}, {3}},
      {"key release of a pair", tk::KeyStateInput{kB, 1, 1}, {30}},
      {"same code from the mouse", tk::KeyStateInput{kB, 0, 0}, {}},
      {"mouse button", tk::KeyStateInput{1, 0, 0}, {4}},
      {"keyboard key with the button's code", tk::KeyStateInput{1, 1, 0}, {}},
      {"text", tk::TextInput{"s"}, {}},
      {"wheel", tk::WheelInput{0, 1, 0, 0}, {}},
  };
  for (const Row& r : rows) {
    tk::MessageList queue;
    state->shortcut_input(r.event, queue);
    // Stops the test before queue.back() would be called on an empty list.
    ASSERT_FALSE(queue.empty()) << r.name;
    std::vector<int> fired;
    // Leaves out the last message, which is checked separately below. Ctrl+S gives a queue of
    // three: 1, 5 and the camera key, so i runs over 0 and 1.
    for (std::size_t i = 0; i + 1 < queue.size(); ++i) fired.push_back(*tk::message_value<int>(*queue[i]));
    EXPECT_EQ(fired, r.fired) << r.name;
    const editor::EditorAction* last = editor::editor_action_of(*queue.back());
    ASSERT_NE(last, nullptr) << r.name;
    EXPECT_NE(last->get_if<editor::ViewportCameraKey>(), nullptr) << r.name << ": the camera sees every key";
  }
  tk::MessageList queue;
  state->shortcut_input(tk::PointerInput{}, queue);
  EXPECT_TRUE(queue.empty()) << "pointer events are no shortcuts";
  // Held to the end of the test. The queue is still empty from the pointer event, so a size of 1
  // afterwards means that no binding was read and the camera key was still sent.
  auto writing = state->settings.settings->borrow_mut();
  state->shortcut_input(tk::KeyInput{kS, false, false, true, false}, queue);
  ASSERT_EQ(queue.size(), 1u) << "settings being written: only the camera key";
}

// ---------------------------------------------------------------------------
// Files handed to the program

TEST_F(CoreState, FilesOpenAsDocumentsOrImportAsScenesAndAreAlwaysAnnounced) {
  enum class Posted { Nothing, Open, Import };
  // The expected results rest on the name alone, as the test creates none of these files. The
  // document extension must be in lower case, while scene extensions match in either case.
  // "a.b.obj" counts by its last extension. ".stl" is a bare name with a leading dot, which
  // std::filesystem treats as having no extension, so nothing is posted.
  struct Row {
    const char* path;
    Posted posted;
  } rows[] = {
      {"/docs/cat.qdx", Posted::Open},    {"/docs/CAT.QDX", Posted::Nothing}, {"/m/dino.glb", Posted::Import},
      {"/m/DINO.FBX", Posted::Import},    {"/m/a.b.obj", Posted::Import},     {"/m/.stl", Posted::Nothing},
      {"/m/notes.txt", Posted::Nothing},  {"/m/noext", Posted::Nothing},
  };
  for (const Row& r : rows) {
    // Empties the list between rows, so that the comparison with exactly one announcement below is
    // about this row's file.
    state->notifications->take_all();
    const auto file = filesys::PersistentFile::file_system(std::filesystem::path(r.path));
    tk::MessageList queue;
    // Opening only queues a message; the document or scene is not loaded here. The announcement,
    // in contrast, is in the notification list at once, even for files that post nothing.
    state->open_file(file, queue);
    EXPECT_EQ(listed(), std::vector<std::string>{"Received file: " + std::filesystem::path(r.path).filename().string()})
        << r.path;
    switch (r.posted) {
      case Posted::Nothing:
        EXPECT_TRUE(queue.empty()) << r.path;
        break;
      case Posted::Open: {
        ASSERT_EQ(queue.size(), 1u) << r.path;
        const auto* command = tk::message_cast<DocumentCommand>(*queue[0]);
        ASSERT_NE(command, nullptr) << r.path;
        EXPECT_EQ(command->tag(), DocumentCommand::kOpen);
        EXPECT_EQ(command->file(), file);
        break;
      }
      case Posted::Import: {
        ASSERT_EQ(queue.size(), 1u) << r.path;
        const editor::EditorAction* action = editor::editor_action_of(*queue[0]);
        ASSERT_NE(action, nullptr) << r.path;
        ASSERT_NE(action->get_if<editor::ImportSceneFile>(), nullptr) << r.path;
        EXPECT_EQ(action->get_if<editor::ImportSceneFile>()->file, file);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Undo and redo

// A step whose snapshot folder exists; its inverse gets a folder only when
// `inverse_keeps_folder`, so measuring a lost inverse fails.
class FolderStep final : public history::EntryRecorder {
 public:
  // Asking for the snapshot folder in the constructor puts one on disk for each step, inverses
  // included. The counter belongs to the test and is handed on to the inverses, so it adds up undo
  // and redo together.
  FolderStep(std::string_view label, bool inverse_keeps_folder, int* restores)
      : EntryRecorder(application::history::HistoryEntry::make(label)),
        inverse_keeps_folder_(inverse_keeps_folder),
        restores_(restores) {
    (void)history::snapshot_folder(entry_);
  }
  // Builds the inverse from the label with the same settings, so a step can go back and forth
  // between undo and redo and keep its name. The target is left alone: these tests are about the
  // lists and the folders.
  std::unique_ptr<history::HistoryRecorder> restore(application::history::HistoryEntry entry,
                                                    history::HistoryTarget& target) const override {
    (void)target;
    // Counted before the inverse exists, so a restore whose inverse is later lost is counted too.
    ++*restores_;
    auto inverse = std::make_unique<FolderStep>(entry.label, inverse_keeps_folder_, restores_);
    // Must come after the constructor, which has just made the folder being removed. The inverse
    // is still returned as a valid object; the failure shows up in the history when it measures
    // the missing folder.
    if (!inverse_keeps_folder_) application::history::HistoryFolder::remove(inverse->entry()->folder);
    return inverse;
  }

 private:
  bool inverse_keeps_folder_;
  int* restores_;
};

TEST_F(CoreState, UndoAndRedoMoveStepsAndEveryCommandRefreshes) {
  int restores = 0;
  // Pushed in this order, the steps are undone as three, two, one. The last one undone is the
  // first to be redone, which is why "one" is the step that redo(1) brings back below.
  for (const char* label : {"one", "two", "three"}) state->history.push(std::make_unique<FolderStep>(label, true, &restores));
  handle(HistoryCommand::undo(5));
  EXPECT_EQ(restores, 3) << "a count beyond the list undoes every step";
  EXPECT_TRUE(state->history.undo_steps().empty());
  EXPECT_EQ(state->history.redo_steps().size(), 3u);
  handle(HistoryCommand::redo(1));
  EXPECT_EQ(state->history.undo_steps().size(), 1u);
  EXPECT_EQ(state->history.undo_steps().back()->name(), "one");

  // While an interaction holds the editor the history stays.
  state->editor.interaction = editor::InteractionState::PointerModal;
  // Clear is held back as well, not just undo and redo. The sizes stay at one undo and two redo
  // steps, as the redo above left them.
  for (const HistoryCommand& c : {HistoryCommand::undo(1), HistoryCommand::redo(1), HistoryCommand::clear()}) handle(c);
  EXPECT_EQ(state->history.undo_steps().size(), 1u);
  EXPECT_EQ(state->history.redo_steps().size(), 2u);
  state->editor.interaction = editor::InteractionState::Idle;

  handle(HistoryCommand::clear());
  EXPECT_TRUE(state->history.undo_steps().empty());
  EXPECT_TRUE(state->history.redo_steps().empty());
  auto root = application::history::HistoryFolder::root();
  ASSERT_TRUE(root);
  // Seven folders were made on the way: three for the pushed steps, three for the inverses of the
  // undo and one for the inverse of the redo. An empty root shows that the replaced steps took
  // theirs along as well as the cleared ones.
  EXPECT_TRUE(std::filesystem::is_empty(*root)) << "every step's folder went with it";
  // The refresh pass ran: the empty document asks for its set-up.
  EXPECT_TRUE(state->editor.initial_setup.has_value());
}

// An undo whose inverse step cannot be kept is lost with it; the user is told.
TEST_F(CoreState, AnUndoThatCannotBeReversedTellsTheUser) {
  int restores = 0;
  state->history.push(std::make_unique<FolderStep>("kept", true, &restores));
  // Pushed last, so it is undone first. Its inverse can't be kept, and of the two steps asked for
  // the second is not tried: "kept" stays in the undo list and restores stops at 1.
  state->history.push(std::make_unique<FolderStep>("lost", false, &restores));
  ::testing::internal::CaptureStderr();
  handle(HistoryCommand::undo(2));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(restores, 1) << "the command stops at the failure";
  EXPECT_NE(err.find("History message error: "), std::string::npos) << err;
  // The undone step is in neither list now: it has left the undo list, and its inverse never
  // reached the redo list.
  EXPECT_TRUE(state->history.redo_steps().empty());
  EXPECT_EQ(state->history.undo_steps().size(), 1u);
  const auto notices = state->notifications->snapshot();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, "Undo or redo was applied, but cannot be reversed: its undo data could not be saved");
  EXPECT_EQ(notices[0].kind, application::notification::NotificationKind::Error);
}

// The file an export run leaves to share reaches the platform: the frame's
// take hands it over once as a share request; a file the platform cannot
// read (embedded) is not offered.
TEST_F(CoreState, ThePendingFileShareIsTakenOnceAsAShareRequest) {
  const auto file = std::filesystem::path(tree.dir("out")) / "export.zip";
  state->editor.pending_file_share = filesys::PersistentFile::file_system(file);
  // The take turns the pending file into a request and empties the field in the same go, which is
  // what makes the second take come back with nothing.
  auto taken = state->take_pending();
  ASSERT_TRUE(taken.has_value());
  const auto* share = std::get_if<tk::ShareFileRequest>(&*taken);
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->file, file);
  EXPECT_FALSE(state->editor.pending_file_share.has_value());
  EXPECT_FALSE(state->take_pending().has_value()) << "taken once";

  state->editor.pending_file_share = filesys::PersistentFile::embedded("builtin/x.png");
  // An embedded file has no path to hand over. The field is emptied all the same, so the file is
  // dropped and not tried again on each later frame.
  EXPECT_FALSE(state->take_pending().has_value());
  EXPECT_FALSE(state->editor.pending_file_share.has_value());

  // A request waiting already goes first; the share follows a frame later.
  state->pending_request = tk::OpenUrlRequest{"https://example.org"};
  state->editor.pending_file_share = filesys::PersistentFile::file_system(file);
  // One request leaves per call. The first take returns the waiting address request and must leave
  // the pending share where it is for the second.
  auto first = state->take_pending();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::holds_alternative<tk::OpenUrlRequest>(*first));
  auto second = state->take_pending();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<tk::ShareFileRequest>(*second));
}

// ---------------------------------------------------------------------------
// Notifications

TEST_F(CoreState, DismissingMovesTheFirstMatchingNotificationOnly) {
  state->notifications->add_text("first");
  state->notifications->add_text("second");
  const auto notices = state->notifications->snapshot();
  // A hash that neither notice carries: nothing is removed, and nothing is added to the dismissed
  // list.
  handle(application::notification::DismissNotification(12345));
  EXPECT_EQ(listed(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(state->dismissed_notifications.empty());
  // The second notice is dismissed, not the first, so the match must go by hash and not by
  // position. The notice is moved to the dismissed list with its text intact.
  handle(application::notification::DismissNotification(notices[1].hash));
  EXPECT_EQ(listed(), std::vector<std::string>{"first"});
  ASSERT_EQ(state->dismissed_notifications.size(), 1u);
  EXPECT_EQ(state->dismissed_notifications[0].message, "second");
}

// Open, Save As, Import and Export start with a file dialog: on a system
// where none can be shown, the user is told so instead of seeing nothing.
TEST_F(CoreState, AFileDialogThatCannotBeShownBecomesAnErrorNotice) {
  // The system's own text goes into the detail, while the message shown is a fixed sentence that
  // says what to install.
  handle(toolkit::core::FileDialogUnavailable("File dialog driver unsupported"));
  const auto notices = state->notifications->snapshot();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, "No file dialog could be shown: install zenity or a desktop portal");
  EXPECT_EQ(notices[0].detail, std::optional<std::string>("File dialog driver unsupported"));
  EXPECT_EQ(notices[0].kind, application::notification::NotificationKind::Error);
}

// ---------------------------------------------------------------------------
// Property changes

TEST_F(CoreState, PropertyChangesReachTheValueWithTheirStamp) {
  // A change carries just a stamp and a value, so the handler has to find the owner by searching
  // the values that exist. The set-up is optional and is created here so that its stamped values
  // can be found too.
  state->editor.initial_setup.emplace();
  auto& setup = *state->editor.initial_setup;
  auto& panel = state->model.layout.panels[0];
  auto& tools = state->editor.global_tool_state;
  const float nan = std::numeric_limits<float>::quiet_NaN();

  handle(*change_of(state->model.layout.split_ratio.stamp(), 0.05f, 1));
  EXPECT_EQ(state->model.layout.split_ratio.get(), 0.05f) << "any phase, no range check";
  handle(*change_of(tools.flow.stamp(), 0.25f));
  EXPECT_EQ(tools.flow.get(), 0.25f);
  handle(*change_of(tools.radius[2].stamp(), 3.0f));
  EXPECT_EQ(tools.radius[2].get(), 3.0f);
  // A test for "has it changed" by comparison holds for NaN against anything, so NaN gets through
  // and is stored like any other value.
  handle(*change_of(panel.settings_3d.hdri_intensity.stamp(), nan));
  EXPECT_TRUE(std::isnan(panel.settings_3d.hdri_intensity.get())) << "NaN differs from every value";
  handle(*change_of(panel.settings_2d.use_pixel_grid.stamp(), false));
  EXPECT_FALSE(panel.settings_2d.use_pixel_grid.get());
  handle(*change_of(setup.resolution_policy.stamp(), std::uint8_t{1}));
  EXPECT_EQ(setup.resolution_policy.get(), 1);
  // The message carries a U32Pair while the stored value is a UVec2: the handler converts between
  // them, so a sender must box the pair type.
  handle(*change_of(setup.resolution.stamp(), toolkit::widget::U32Pair{2048, 1024}));
  EXPECT_EQ(setup.resolution.get(), (mathlib::UVec2{2048, 1024}));

  // A value of another type, or a stamp nobody has, changes nothing.
  const std::uint64_t flow_stamp = tools.flow.stamp();
  // The stamp is right but the type is not. The value is not converted, so flow keeps 0.25 and
  // does not become 0.5.
  handle(*change_of(flow_stamp, 0.5));  // a double, not a float
  EXPECT_EQ(tools.flow.get(), 0.25f);
  handle(*change_of(std::uint64_t{0}, 0.75f));
  EXPECT_EQ(tools.flow.get(), 0.25f);
  EXPECT_EQ(tools.flow.stamp(), flow_stamp) << "a value keeps its stamp";
}

TEST_F(CoreState, ASettingChangeIsWrittenBackAndAnEqualValueWritesNothing) {
  using application::settings::ThemeVariant;
  const auto file = tree / "config" / "settings.toml";
  // The read borrow is a temporary that ends with this statement. It must be gone before handle()
  // runs, since the change has to write to the same settings.
  const std::uint64_t stamp = state->settings.settings->borrow()->theme.theme_variant.stamp();
  handle(*change_of(stamp, ThemeVariant::System));
  // The file is read straight after the change with no frame in between, so writing back is part
  // of handling the message.
  EXPECT_NE(filesys::testing::slurp(file).find("theme_variant = \"System\""), std::string::npos);
  // With the file gone, any write would create it again, so its absence after the second, equal
  // change proves that none took place.
  std::filesystem::remove(file);
  handle(*change_of(stamp, ThemeVariant::System));
  EXPECT_FALSE(std::filesystem::exists(file)) << "the same value writes nothing";
}

// ---------------------------------------------------------------------------
// Lighting environment

TEST_F(CoreState, TheEnvironmentStartsNeutralAndIsReplacedByAPicture) {
  // The starting environment has 16-texel faces and a first value of 0.25. Both differ from what
  // the picture below gives, so a replacement can't be mistaken for the old one.
  EXPECT_EQ(state->render.environment.face_width, 16u);
  EXPECT_EQ(state->render.environment.cube_texels.front(), 0.25f);
  editor::EnvironmentPicture picture;
  picture.width = 16;
  picture.height = 8;
  // Rows 0 to 3, the top half, are red at 2.0 and the lower four at 0.5. A value above 1 also
  // shows that the brightness is not clamped on the way into the cube.
  picture.pixel = [](std::uint32_t, std::uint32_t row) { return mathlib::Vec4{row < 4 ? 2.0f : 0.5f, 0.0f, 0.0f, 1.0f}; };
  picture.processing.sample_count = 64;
  static_cast<editor::EditorHost&>(*state).set_environment(picture);
  EXPECT_EQ(state->render.environment.face_width, 2u) << "faces of min(16, 8) / 4 texels";
  EXPECT_EQ(state->render.environment.settings.sample_count, 64u);
  EXPECT_EQ(state->render.environment.settings.prefiltered_mip_count, std::nullopt) << "0 asks for the size's own count";
  EXPECT_FALSE(state->render.environment.processed);
  // The +Y face looks at the top half of the picture.
  const std::size_t top_face = 2 * 2 * 2 * 4;
  // +Y is the third face, index 2. Each face has 2 x 2 texels of 4 floats, so it begins at float 2
  // x 16 = 32, the red of its first texel. The upper half has one colour throughout, so blending
  // neighbours still gives exactly 2.0.
  EXPECT_EQ(state->render.environment.cube_texels[top_face], 2.0f);
}

// ---------------------------------------------------------------------------
// Thumbnails

// A thumbnail made by the service thread is announced once, on the first
// frame's message poll after it arrived: one `AssetManagerThumbnailsUpdated`
// (whose dispatch marks the viewports for redraw and runs the display) and
// its line; later polls have nothing to announce.
TEST_F(CoreState, AnArrivedThumbnailIsAnnouncedOnce) {
  // The bytes are in farbfeld format although the name ends in .png.
  const auto file = tree.file("pictures/red.png", asset::fixture::farbfeld_fill(8, 8, {255, 0, 0, 255}));
  auto& thumbnails = state->assets.thumbnails;
  tk::MessageList queue;
  state->poll_events(queue);
  EXPECT_TRUE(queue.empty()) << "nothing arrived yet";
  thumbnails.request(filesys::make_shared_path(file), 7);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The answer comes from another thread, so the test waits in short steps, with a limit that
  // keeps a lost answer from hanging it. Results are collected here, before the poll: the
  // announcement must still follow when they have already been taken.
  while (thumbnails.is_pending(7) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    thumbnails.take_results();
  }
  ASSERT_FALSE(thumbnails.is_pending(7)) << "the service thread answered";
  // Drops what start-up and the wait may have printed, so the exact comparison below sees the
  // poll's own line and nothing else.
  lines->clear();
  state->poll_events(queue);
  ASSERT_EQ(queue.size(), 1u);
  const editor::EditorAction* action = editor::editor_action_of(*queue.front());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->tag(), editor::kTagOf<editor::AssetManagerThumbnailsUpdated>);
  EXPECT_EQ(*lines, std::vector<std::string>{"Emitting AssetManagerThumbnailsUpdated message"});
  // The queue is not cleared before this poll, so a size that stays at 1 means nothing was added.
  state->poll_events(queue);
  EXPECT_EQ(queue.size(), 1u) << "announced once";
}

// ---------------------------------------------------------------------------
// Picking through the viewports

TEST_F(CoreState, PickSurfaceCastsItsRayThroughThePanelsViewportCamera) {
  // Two triangles facing +z side by side: (0, 0)-(1, 0)-(0, 1) and the same
  // three units along x.
  for (const float dx : {0.0f, 3.0f}) {
    // The corners run counter-clockwise seen from +z, in agreement with the normals set below. The
    // first pass becomes surface 0 with x from 0 to 1, the second surface 1 with x from 3 to 4.
    const std::vector<mathlib::Vec3> positions = {{dx, 0, 0}, {dx + 1, 0, 0}, {dx, 1, 0}};
    core::model::TriangleMesh mesh;
    mesh.positions = core::model::SharedArray<mathlib::Vec3>(positions);
    mesh.indices = core::model::SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2});
    mesh.uvs = core::model::SharedArray<mathlib::Vec2>(std::vector<mathlib::Vec2>{{0, 0}, {1, 0}, {0, 1}});
    mesh.normals = core::model::SharedArray<mathlib::Vec3>(std::vector<mathlib::Vec3>(3, {0, 0, 1}));
    mesh.tangents = core::model::SharedArray<mathlib::Vec4>(std::vector<mathlib::Vec4>(3, {1, 0, 0, 1}));
    state->model.surfaces.surfaces.push_back(core::model::MeshSurface::make(mesh));
  }
  const auto problems = core::model::surface::rebuild_surfaces(state->model);
  ASSERT_TRUE(problems.empty()) << problems.size();
  state->sync_viewport_states();  // one viewport per panel of the layout
  ASSERT_FALSE(state->render.viewports.empty());
  // Equal to the number of viewports, so as an index it is the first one without a viewport; the
  // last pick below uses it.
  const std::size_t panels = state->render.viewports.size();
  auto& viewport = state->render.viewports[0];
  // An odd size has a true middle pixel: the centre of pixel 50 is at 50.5 / 101 = 0.5, so the ray
  // runs along the camera's axis and meets z = 0 right below the eye.
  viewport.render_size = {101, 101};

  // The centre pixel of a camera looking down -z picks what lies below it.
  struct Case {
    // Both eyes stand over the inside of a triangle: 0.25 along x and y from its corner, and 0.25
    // + 0.25 is below 1. Surface 1 is picked first and then 0, so the second pick has to change
    // the active surface.
    mathlib::Vec3 eye;
    std::optional<std::size_t> active;
  } cases[] = {{{3.25f, 0.25f, 5.0f}, 1}, {{0.25f, 0.25f, 5.0f}, 0}};
  for (const Case& c : cases) {
    viewport.render_camera.position = c.eye;
    const auto seen = state->viewport_ray_camera(0);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->render_size, (mathlib::IVec2{101, 101}));
    state->apply(editor::PickSurface{0, {50, 50}});
    EXPECT_EQ(state->model.surfaces.active_surface_idx, c.active) << c.eye.x;
  }
  // Between the two, or a panel without a viewport: the active one stays.
  viewport.render_camera.position = {2.0f, 0.25f, 5.0f};
  state->apply(editor::PickSurface{0, {50, 50}});
  EXPECT_FALSE(state->viewport_ray_camera(panels).has_value());
  state->apply(editor::PickSurface{static_cast<editor::Index>(panels), {50, 50}});
  EXPECT_EQ(state->model.surfaces.active_surface_idx, 0u);
}

}  // namespace
}  // namespace core::state

namespace core::state {
namespace {

// Each stencil reset puts its own part of every viewport's stencil back:
// offset (0, 0), rotation 0, size 200 pixels.
TEST_F(CoreState, StencilResetsPutEachPartBackInEveryViewport) {
  state->model.layout.panels.resize(2);
  state->model.layout.distribution = core::model::PanelDistribution::Split;
  state->sync_viewport_states();
  ASSERT_EQ(state->render.viewports.size(), 2u);
  // None of these values is what a reset puts back, so a part that was reset can be told from one
  // left alone. They are set again before the second round, because the first has already cleared
  // the offset.
  auto scramble = [&] {
    for (auto& v : state->render.viewports) {
      v.stencil_offset = {12.0f, -7.0f};
      v.stencil_rotation = 1.25f;
      v.stencil_scale = 37.0f;
    }
  };
  scramble();
  state->apply(editor::ResetStencilPosition{});
  for (const auto& v : state->render.viewports) {
    EXPECT_EQ(v.stencil_offset, (mathlib::Vec2{0.0f, 0.0f}));
    EXPECT_EQ(v.stencil_rotation, 1.25f);
    EXPECT_EQ(v.stencil_scale, 37.0f);
  }
  scramble();
  // Rotation and scale are reset one after the other and then checked together with the offset,
  // which neither may touch. The actions name no panel; both viewports must change.
  state->apply(editor::ResetStencilRotation{});
  state->apply(editor::ResetStencilScale{});
  for (const auto& v : state->render.viewports) {
    EXPECT_EQ(v.stencil_offset, (mathlib::Vec2{12.0f, -7.0f}));
    EXPECT_EQ(v.stencil_rotation, 0.0f);
    EXPECT_EQ(v.stencil_scale, 200.0f);
  }
}

// ---------------------------------------------------------------------------
// Viewport rectangles

// A panel's laid-out rectangle sizes its viewport in the whole device
// pixels the window shows, exactly as the panel's drawing sizes it from its
// shape: the two agree, so a panel whose edge falls between pixels is not
// resized back and forth every frame. Reference boards and records past the
// panels change nothing.
TEST_F(CoreState, ViewportRectanglesSizeThePanelAsItsDrawingDoes) {
  state->model.layout.panels.resize(2);
  state->model.layout.distribution = core::model::PanelDistribution::Split;
  state->sync_viewport_states();
  ASSERT_EQ(state->render.viewports.size(), 2u);
  // The box starts at (10, 20) pixels and not at the origin, so a size taken from the right and
  // bottom edges alone would come out too large.
  auto record = [](std::uint64_t panel, tk::Lu width, tk::Lu height, float scale) {
    tk::ViewportRecord r;
    r.left = 10 * tk::kLuPixel;
    r.top = 20 * tk::kLuPixel;
    r.right = r.left + width;
    r.bottom = r.top + height;
    r.panel = panel;
    r.scale = scale;
    return r;
  };
  // Widths are in 1/256 pixel: 25830 is 100.898 pixels and rounds to 101, 25702 is 100.398 and
  // rounds to 100. At scale 2 the first is 201.797 device pixels, rounded to 202 and halved to
  // 101. Rounding comes before dividing by the scale. Each row's size differs from the one before
  // (300, 101, 100, 101), so each first call really resizes.
  struct Row {
    const char* name;
    tk::Lu width;  // logical units
    float scale;
    mathlib::IVec2 render_size;  // the rectangle's device pixels at the scale, in logical pixels
  } rows[] = {
      {"whole pixels", 300 * 256, 1.0f, {300, 100}},
      {"100.9 px is 101 device pixels", 25830, 1.0f, {101, 100}},
      {"100.4 px is 100 device pixels", 25702, 1.0f, {100, 100}},
      {"at scale 2, 100.9 px is 202 device pixels", 25830, 2.0f, {101, 100}},
  };
  viewport::Viewport& v = state->render.viewports[0];
  viewport::ScenePanelDrawer drawer(0);
  for (const Row& r : rows) {
    state->set_viewport_rect(record(0, r.width, 100 * 256, r.scale), {});
    EXPECT_EQ(v.render_size, r.render_size) << r.name;
    // The panel's drawing then sizes it from its shape: no change, so the
    // CPU texels made for this size stay.
    v.ensure_targets();
    toolkit::draw::Shape shape;
    shape.w = toolkit::draw::to_device(r.width, r.scale);
    shape.h = toolkit::draw::to_device(100 * 256, r.scale);
    // Works out the size a second time, from the shape in device pixels. If it differed by one
    // pixel from the rectangle's, the viewport would be resized and the queued refresh checked
    // below would be gone.
    drawer.frame_hook(*state, shape, r.scale);
    EXPECT_EQ(v.render_size, r.render_size) << r.name;
    EXPECT_TRUE(v.gbuffer_refresh.borrow()->has_value()) << r.name << ": resized by the drawing";
    state->set_viewport_rect(record(0, r.width, 100 * 256, r.scale), {});
    EXPECT_TRUE(v.gbuffer_refresh.borrow()->has_value()) << r.name << ": the same rectangle again changes nothing";
  }
  // A new size queues the whole panel for CPU texels of that size (made at
  // once with the window's GPU; none here).
  state->set_viewport_rect(record(0, 200 * 256, 100 * 256, 1.0f), {});
  EXPECT_EQ(v.render_size, (mathlib::IVec2{200, 100}));
  ASSERT_TRUE(v.gbuffer_refresh.borrow()->has_value());
  // Exactly one rectangle, of the new size: the refresh queued for the last row's 101 x 100 was
  // replaced and not added to.
  EXPECT_EQ(v.gbuffer_refresh.borrow()->value().recompute, (std::vector<viewport::RefreshRect>{{0, 0, 200, 100}}));

  // A reference board sizes its viewport itself; a record past the panels
  // or past the viewports changes nothing.
  state->model.layout.panels[1].content = core::model::ViewportSceneContent::ReferenceBoard;
  // A copy taken before the call, so the comparison is with the old size even if the viewport
  // changes.
  const mathlib::IVec2 board = state->render.viewports[1].render_size;
  state->set_viewport_rect(record(1, 640 * 256, 480 * 256, 1.0f), {});
  EXPECT_EQ(state->render.viewports[1].render_size, board);
  state->set_viewport_rect(record(2, 640 * 256, 480 * 256, 1.0f), {});
  // Now panel 2 exists but sync_viewport_states() has not run, so there are still two viewports.
  // The call before covered an index past the panels; this one covers a panel whose viewport is
  // not there yet, and none may be created for it.
  state->model.layout.panels.resize(3);
  state->set_viewport_rect(record(2, 640 * 256, 480 * 256, 1.0f), {});
  EXPECT_EQ(state->render.viewports.size(), 2u);
  EXPECT_EQ(v.render_size, (mathlib::IVec2{200, 100}));
}

}  // namespace
}  // namespace core::state
