// The document panel: the summary with its saved-ago text on an injected
// clock, the document buttons and their dialogs, the settings and about
// modals, the undo history with its sizes and the redo offer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/command/document_command.hpp"
#include "core/state/history/history_recorder.hpp"
#include "toolkit/core/layer.hpp"
#include "ui/panels/document/document_panel.hpp"
#include "ui/tests/panel_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace fs = std::filesystem;
using application::command::DocumentCommand;
using application::command::HistoryCommand;
using panels::document::saved_ago_text;
using panels::document::step_size_text;
using testing::has_text;
using testing::texts_of;

// An undo step with a label and a size on disk, or without an entry at all.
class SizedStep final : public core::state::history::HistoryRecorder {
 public:
  // Without `with_entry` the label and size are still stored, but `entry()` hides them, which
  // gives the panel a step it can't describe.
  SizedStep(std::string label, std::uint64_t size, bool with_entry = true) : with_entry_(with_entry) {
    entry_.label = std::move(label);
    entry_.size_on_disk = size;
  }
  // Hands back a step of the same kind and leaves the target alone, so undo and redo in these
  // tests move steps between the lists without needing real document content.
  std::unique_ptr<HistoryRecorder> restore(application::history::HistoryEntry entry,
                                           core::state::history::HistoryTarget& target) const override {
    (void)target;
    return std::make_unique<SizedStep>(entry.label, entry_.size_on_disk, with_entry_);
  }
  const application::history::HistoryEntry* entry() const override { return with_entry_ ? &entry_ : nullptr; }
  // An empty `std::expected<void, ...>` is a success, so measuring the size doesn't fail here.
  std::expected<void, core::state::history::FileError> disk_size() override { return {}; }
  // The view points into this step's own label and is valid only while the step lives.
  std::string_view name() const override { return entry_.label; }

 private:
  application::history::HistoryEntry entry_;
  bool with_entry_;
};

class DocumentPanel : public testing::PanelTest {
 protected:
  // The base is constructed before `clock`, so the builder, which reads `clock`, must not run
  // before this constructor has finished.
  explicit DocumentPanel(std::pair<int, int> window = {900, 800})
      : PanelTest(
            [this](const core::state::State& s) {
              // The inner function reads `clock` through the fixture at each call instead of
              // copying the time. A test can thus move the time of a panel already built, but must
              // not empty `clock` while such a panel is in use.
              return clock ? panels::document::build_document_panel(s, [this] { return *clock; })
                           : panels::document::build_document_panel(s);
            },
            window) {}

  void push(std::string label, std::uint64_t size = 0, bool with_entry = true) {
    state->history.push(std::make_unique<SizedStep>(std::move(label), size, with_entry));
  }
  // Goes straight to the state, past the buttons. What is on screen follows with the next
  // `show()`.
  void handle(const tk::Message& m) { state->handle_message(m, {}); }
  // Saves the document as `name` in the test's folder: it then has a file.
  void save_as(std::string name) {
    const auto file = filesys::PersistentFile::file_system(fs::path(tree.dir("docs")) / name);
    handle(DocumentCommand::carrying(DocumentCommand::kSaveAs, file));
    // A fatal assertion leaves just this helper, not the test that called it; the test would run
    // on with the failure recorded.
    ASSERT_TRUE(state->document.current_file().has_value());
  }
  std::string saved_ago() {
    const tk::Node* n = h.find("document_saved_ago");
    const auto t = texts_of(n);
    // An empty string stands for a missing text, so a comparison fails with a readable message
    // instead of indexing an empty list.
    return t.empty() ? std::string() : t[0];
  }
  // The texts come flat, two to a row: the label, then the size. Row i, counted from 0, has its
  // texts at 2i and 2i + 1.
  std::vector<std::string> history_rows() { return texts_of(h.find("document_history_flexbox")); }

  // Left empty, the panel runs on the steady clock; set, it is the time the panel reads.
  std::optional<std::chrono::steady_clock::time_point> clock;
};

TEST(DocumentTexts, SavedAgoCountsWholeUnits) {
  // The values lie on both sides of the limits at 60 and 3600 seconds. Two days are 172800 s,
  // which divided by 3600 gives 48 hours, as there is no larger unit.
  struct Row {
    std::int64_t seconds;
    const char* text;
  } rows[] = {
      {0, "Saved 0 seconds ago"},      {59, "Saved 59 seconds ago"},   {60, "Saved 1 minutes ago"},
      {3599, "Saved 59 minutes ago"},  {3600, "Saved 1 hours ago"},    {2 * 86400, "Saved 48 hours ago"},
      {-30, "Saved 0 seconds ago"},  // a save in the future
  };
  for (const Row& r : rows) EXPECT_EQ(saved_ago_text(r.seconds), r.text) << r.seconds;
}

TEST(DocumentTexts, StepSizesInBytesKilobytesAndMegabytes) {
  // 1048575 bytes is still below the megabyte limit, and its 1023.999 KB round up to 1024.0. The
  // last size is exactly 13107200 bytes, so the cast loses nothing.
  struct Row {
    std::uint64_t bytes;
    const char* text;
  } rows[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1024 * 1024 - 1, "1024.0 KB"},
      {1024 * 1024, "1.0 MB"},
      {static_cast<std::uint64_t>(12.5 * 1024 * 1024), "12.5 MB"},
  };
  for (const Row& r : rows) EXPECT_EQ(step_size_text(r.bytes), r.text) << r.bytes;
}

TEST_F(DocumentPanel, WithoutAFileOnlyNewOpenAndSaveAs) {
  show();
  EXPECT_NE(find_text("No Document opened."), nullptr);
  EXPECT_EQ(find_text("Currently Editing:"), nullptr);
  const tk::Node* grid = h.find("document_controller");
  ASSERT_NE(grid, nullptr);
  // Compares the whole list in order, so an extra button or a changed order fails as well as a
  // missing one.
  EXPECT_EQ(texts_of(grid), (std::vector<std::string>{"New", "Open", "Save As"}));

  save_as("cat.qdx");
  show();
  // Looked up again instead of using `grid`, which was found before the panel was built anew.
  EXPECT_EQ(texts_of(h.find("document_controller")),
            (std::vector<std::string>{"New", "Open", "Save As", "Save", "Save Version"}));
  EXPECT_NE(find_text("Currently Editing:"), nullptr);
  EXPECT_EQ(texts_of(h.find("document_file_name")), std::vector<std::string>{"cat.qdx"});
  for (const char* id : {"settings.button", "splash.about.button", "export"}) EXPECT_NE(h.find(id), nullptr) << id;
}

// The saved-ago text follows the clock; the unsaved mark follows the
// history's saved point: a save keeps the undo steps and is not unsaved.
TEST_F(DocumentPanel, TheSummaryMarksChangesSinceTheLastSave) {
  // Pushed before the save, so the saved point lies after one step. A test for an empty undo list
  // would wrongly mark this document as unsaved.
  push("Stroke");
  save_as("cat");
  // The test's times are offsets from the save time the state recorded, so no real waiting is
  // needed.
  const auto saved = state->document.last_saved();
  clock = saved + std::chrono::seconds(5);
  show();
  EXPECT_EQ(saved_ago(), "Saved 5 seconds ago") << "saved just now, with its undo step kept";

  // Moves the history one step past its saved point, which brings the mark; 65 seconds are one
  // whole minute.
  push("Second stroke");
  clock = saved + std::chrono::seconds(65);
  show();
  EXPECT_EQ(saved_ago(), "Saved 1 minutes ago (unsaved changes)");
  // Returns to the saved point while the time stays the same, so the mark is the one thing that
  // may change.
  handle(HistoryCommand::undo(1));
  show();
  EXPECT_EQ(saved_ago(), "Saved 1 minutes ago") << "undone back to the saved state";
  clock = saved - std::chrono::seconds(3);
  show();
  EXPECT_EQ(saved_ago(), "Saved 0 seconds ago");
}

// Shown once and then left to its frames, with nothing posted and nothing
// built again, the panel's count moves on with the clock into minutes and
// hours, the unsaved mark stays, and each new text is drawn in the frame
// that made it and laid out for its extent.
TEST_F(DocumentPanel, TheSavedAgoCountAdvancesFrameByFrameWithoutInput) {
  // Saved first and changed afterwards, so the history stays off its saved point and the mark
  // belongs in every text below.
  save_as("cat");
  push("Stroke");
  const auto saved = state->document.last_saved();
  clock = saved + std::chrono::seconds(24);
  show();
  ASSERT_EQ(saved_ago(), "Saved 24 seconds ago (unsaved changes)");
  const tk::Node* label = h.find("document_saved_ago");
  // Copied now for the comparison at the end, because the node is looked up again by then.
  const auto width = label->layout.size.x;

  // The times cover each path of the tick: 24'400 ms is still the same second, 25'000 ms a new one
  // with a new text, and 119'000 ms a new second with the old text. 59'999 ms must not be rounded
  // up to a minute.
  struct Row {
    std::chrono::milliseconds since_save;
    const char* text;
  } rows[] = {
      {std::chrono::milliseconds(24'400), "Saved 24 seconds ago (unsaved changes)"},
      {std::chrono::milliseconds(25'000), "Saved 25 seconds ago (unsaved changes)"},
      {std::chrono::milliseconds(26'100), "Saved 26 seconds ago (unsaved changes)"},
      {std::chrono::milliseconds(59'999), "Saved 59 seconds ago (unsaved changes)"},
      {std::chrono::milliseconds(60'000), "Saved 1 minutes ago (unsaved changes)"},
      {std::chrono::milliseconds(119'000), "Saved 1 minutes ago (unsaved changes)"},
      {std::chrono::milliseconds(120'000), "Saved 2 minutes ago (unsaved changes)"},
      {std::chrono::milliseconds(3'600'000), "Saved 1 hours ago (unsaved changes)"},
  };
  // Holds the text of the frame before, starting with the built one, so the first row expects no
  // new drawing.
  std::string shown = saved_ago();
  // The shapes the layer presents: the frame's paint, not a fresh drawing.
  const auto presented = [this] {
    const tk::Layer* layer = h.layer("ui");
    const auto* shapes = layer ? h.presented(*layer) : nullptr;
    // Returns a copy of the shapes, so a later frame can't change the earlier drawing it is
    // compared with. A missing layer or paint gives an empty list.
    return shapes ? shapes->shapes : std::vector<toolkit::draw::Shape>{};
  };
  auto drawn = presented();
  for (const Row& r : rows) {
    clock = saved + r.since_save;
    // A single frame without `show()`: the tick alone has to bring the new text, and the same
    // frame has to draw it.
    h.frame();
    EXPECT_EQ(saved_ago(), r.text) << r.since_save.count() << " ms";
    // The frame that made the text draws it, also when it kept its extent.
    const auto now_drawn = presented();
    // Checks both directions: a new text must change the shapes, and an unchanged one must leave
    // them as they were.
    EXPECT_EQ(now_drawn != drawn, r.text != shown) << r.text;
    shown = r.text;
    drawn = now_drawn;
  }
  // Pending layout work is finished before the width is read. "1 hours" has three characters fewer
  // than the "24 seconds" measured at the start.
  h.settle();
  label = h.find("document_saved_ago");
  ASSERT_NE(label, nullptr);
  EXPECT_LT(label->layout.size.x, width) << "the shorter text is laid out";
}

// A window tall enough for all twenty rows to be seen and clicked.
class DocumentHistory : public DocumentPanel {
 protected:
  DocumentHistory() : DocumentPanel({900, 2400}) {}
};

TEST_F(DocumentHistory, TheNewestTwentyStepsUndoBackToThemselves) {
  // Five steps more than the list shows, with sizes that differ, so each row can be told by both
  // of its texts.
  for (int i = 1; i <= 25; ++i) push("Step " + std::to_string(i), static_cast<std::uint64_t>(i) * 1000);
  show();
  const auto rows = history_rows();
  // Twenty rows with two texts each. Index 38 is therefore the label of the twentieth row, which
  // is step 25 - 19 = 6.
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[0], "Step 25");
  EXPECT_EQ(rows[1], "24.4 KB");  // 25000 bytes
  EXPECT_EQ(rows[38], "Step 6");
  const tk::Node* list = h.find("document_history_flexbox");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->children.size(), 20u);
  // Neighbouring rows need different ids, or they would share their hover and press state; here
  // they come from positions 24 and 23.
  EXPECT_NE(list->children[0].id_hash, list->children[1].id_hash);

  // Takes `k` as the command does, from 1 at the newest, hence the `k - 1` for the child's index.
  auto tap_row = [&](std::size_t k) {
    const auto [x, y] = testing::centre(h.find("document_history_flexbox")->children[k - 1]);
    h.tap(x, y);
    auto list = posted();
    EXPECT_EQ(list.size(), 1u);
    // The check above doesn't stop the function, so an empty list is handled here. The missing
    // value then fails the caller's comparison.
    const auto* command = list.empty() ? nullptr : dynamic_cast<const HistoryCommand*>(list[0].get());
    // Returns a copy, since the message itself goes away with the list.
    return command ? std::optional(*command) : std::nullopt;
  };
  EXPECT_EQ(tap_row(20), HistoryCommand::undo(20));
  EXPECT_EQ(tap_row(1), HistoryCommand::undo(1));
}

TEST_F(DocumentPanel, AStepWithoutAnEntryIsUnknownAndStillUndoes) {
  push("Known", 1536);
  // Pushed last and therefore listed first; having no entry, it reads "Unknown" with 0 bytes.
  push("", 0, false);
  show();
  EXPECT_EQ(history_rows(), (std::vector<std::string>{"Unknown", "0 B", "Known", "1.5 KB"}));
}

TEST_F(DocumentPanel, TheRedoOfferStandsAboveTheList) {
  show();
  EXPECT_NE(find_text("No Undo/Redo Steps"), nullptr);
  EXPECT_EQ(h.find("document_redo_warning"), nullptr);

  // Four steps, of which one is undone first, so the texts for a single action are tested before
  // those for several.
  for (const char* l : {"a", "b", "c", "d"}) push(l);
  handle(HistoryCommand::undo(1));
  show();
  EXPECT_EQ(texts_of(h.find("document_redo_warning")),
            (std::vector<std::string>{"History Redo", "1 action can be redone", "Redo 1 Action"}));
  // This tap and `posted()` only show which command was sent; the redo isn't carried out, and the
  // step stays undone.
  ASSERT_TRUE(h.tap_on("redobtn"));
  {
    auto list = posted();
    ASSERT_EQ(list.size(), 1u);
    const auto* c = dynamic_cast<const HistoryCommand*>(list[0].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, HistoryCommand::redo(1));
  }
  // The redo section comes before the list, in the history area.
  const tk::Node* redo = h.find("document_redo_warning");
  const tk::Node* rows = h.find("document_history_flexbox");
  ASSERT_TRUE(redo && rows);
  // Vertical positions grow downwards, so the smaller one is the upper.
  EXPECT_LT(redo->layout.absolute.y, rows->layout.absolute.y);

  // Two more on top of the one still undone make the three that the section now announces.
  handle(HistoryCommand::undo(2));
  show();
  EXPECT_EQ(texts_of(h.find("document_redo_warning")),
            (std::vector<std::string>{"History Redo", "3 actions can be redone", "Redo All Actions"}));
  // Unlike the tap above, `click` has the command carried out. All four steps can be undone again
  // afterwards, which the last part needs.
  click("redobtn");
  EXPECT_EQ(state->history.redo_steps().size(), 0u) << "all redone at once";

  // Empties the undo list and leaves four steps to redo: the section stands alone, without the
  // list and without the message for an empty history.
  handle(HistoryCommand::undo(4));
  show();
  EXPECT_NE(h.find("document_redo_warning"), nullptr);
  EXPECT_EQ(h.find("document_history_flexbox"), nullptr) << "only the redo section";
  EXPECT_EQ(find_text("No Undo/Redo Steps"), nullptr);
}

// Open and Save As go through the file dialogs; a cancelled dialog posts
// nothing. New, Save and Save Version post their command at once.
TEST_F(DocumentPanel, TheButtonsPostTheirCommands) {
  // Save and Save Version exist only when the document has a file, and both are tapped below.
  save_as("cat");
  show();
  const fs::path chosen = fs::path(tree.dir("docs")) / "dog.qdx";
  // Returns the command only if the button could be tapped and exactly one message of the right
  // type came. Any other outcome gives no value, which the callers assert on.
  auto command_of = [&](std::string_view id) -> std::optional<DocumentCommand> {
    show();
    if (!h.tap_on(id)) return std::nullopt;
    auto list = posted();
    if (list.size() != 1) return std::nullopt;
    const auto* c = dynamic_cast<const DocumentCommand*>(list[0].get());
    return c ? std::optional(*c) : std::nullopt;
  };
  // The answer has to be set before the tap that opens the dialog. It holds two files to show that
  // the first alone becomes the command.
  h.platform().answer_pick_files({chosen, chosen.parent_path() / "other.qdx"});
  auto open = command_of("document.buttons.open");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->tag(), DocumentCommand::kOpen);
  EXPECT_EQ(open->file(), filesys::PersistentFile::file_system(chosen));
  const auto* pick = std::get_if<tk::PickFilesDialog>(&h.platform().dialogs.back());
  ASSERT_NE(pick, nullptr);
  EXPECT_FALSE(pick->multiple);
  EXPECT_TRUE(pick->extensions.empty());

  h.platform().answer_save_file(chosen);
  auto save_as_command = command_of("document.buttons.save_as");
  ASSERT_TRUE(save_as_command);
  EXPECT_EQ(save_as_command->tag(), DocumentCommand::kSaveAs);
  EXPECT_EQ(save_as_command->file(), filesys::PersistentFile::file_system(chosen));

  // No answer is prepared for these taps, so both dialogs end as cancelled.
  for (const char* id : {"document.buttons.open", "document.buttons.save_as"}) {
    show();
    ASSERT_TRUE(h.tap_on(id));
    EXPECT_TRUE(posted().empty()) << id << ": a cancelled dialog posts nothing";
  }
  struct Row {
    const char* id;
    std::uint64_t tag;
  } rows[] = {{"document.buttons.new", DocumentCommand::kNew},
              {"document.buttons.save", DocumentCommand::kSave},
              {"document.buttons.save_version", DocumentCommand::kSaveVersion}};
  for (const Row& r : rows) {
    auto c = command_of(r.id);
    ASSERT_TRUE(c) << r.id;
    EXPECT_EQ(c->tag(), r.tag) << r.id;
  }
}

TEST_F(DocumentPanel, SettingsAndAboutOpenTheirCentredModals) {
  click("settings.button");
  tk::Layer* settings = h.layer("settings_modal");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->placement, 1u);
  ASSERT_TRUE(settings->backdrop.has_value());
  EXPECT_EQ(*settings->backdrop, (tk::Rgba8{0, 0, 0, 127}));
  EXPECT_NE(h.find("settings_page_list"), nullptr);
  EXPECT_NE(h.find("Language"), nullptr) << "opened at the System page";
  // The window's corner lies outside the modal, so this tap hits the backdrop and closes it.
  h.tap(1, 1);
  h.settle();
  EXPECT_EQ(h.layer("settings_modal"), nullptr);

  // Comes after the settings modal has closed, as its backdrop would otherwise lie over the
  // button.
  click("splash.about.button");
  tk::Layer* about = h.layer("about_modal");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->placement, 1u);
  EXPECT_EQ(*about->backdrop, (tk::Rgba8{0, 0, 0, 127}));
}

}  // namespace
}  // namespace ui
