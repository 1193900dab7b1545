#include "core/state/history/history.hpp"

#include <gtest/gtest.h>

#include "core/state/history/layers_recorder.hpp"
#include "core/state/history/recorded_step.hpp"
#include "core/state/history/scene_snapshot.hpp"
#include "core/state/history/surface_snapshot.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

using core::model::Model;

// The scene step of a rename of texture set 0 from `before` to `after`.
void rename_step(History& history, Model& model, const std::string& after) {
  auto recorder = SceneRecorder::make(HistoryEntry::make("Rename " + after), model);
  ASSERT_TRUE(recorder);
  model.texture_sets[0].name = after;
  history.push(std::move(*recorder));
}

Model model_with_one_set() {
  Model m;
  m.texture_sets.push_back(texture_set("v0", {}));
  return m;
}

class HistoryTest : public HistoryFolders {};

TEST_F(HistoryTest, UndoAndRedoStepThroughTheListsAndRenameTheirFolders) {
  Model model = model_with_one_set();
  HistoryTarget target{model};
  History history;
  rename_step(history, model, "v1");
  rename_step(history, model, "v2");
  const fs::path first = folder_of(*history.undo_steps()[0]);
  const fs::path second = folder_of(*history.undo_steps()[1]);

  ASSERT_TRUE(history.undo(3, target)) << "three asked, two there";
  EXPECT_EQ(model.texture_sets[0].name, "v0");
  EXPECT_TRUE(history.undo_steps().empty());
  ASSERT_EQ(history.redo_steps().size(), 2u);
  EXPECT_EQ(history.redo_steps()[0]->name(), "Rename v2") << "the newest undone step is redone first";
  EXPECT_EQ(history.redo_steps()[1]->name(), "Rename v1");
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  for (const auto& step : history.redo_steps()) {
    EXPECT_TRUE(fs::exists(folder_of(*step) / "scene.bin"));
    EXPECT_GT(step->entry()->size_on_disk, 0u) << "measured after the step";
  }

  ASSERT_TRUE(history.undo(1, target)) << "nothing left to undo: nothing happens";
  EXPECT_EQ(model.texture_sets[0].name, "v0");

  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(model.texture_sets[0].name, "v1");
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(model.texture_sets[0].name, "v2");
  EXPECT_EQ(history.undo_steps().size(), 2u);
  EXPECT_TRUE(history.redo_steps().empty());
}

TEST_F(HistoryTest, PushDropsTheRedoStepsAndTheOldestBeyondTheLimit) {
  Model model = model_with_one_set();
  HistoryTarget target{model};
  History history;
  for (int i = 1; i <= 3; ++i) rename_step(history, model, "v" + std::to_string(i));
  ASSERT_TRUE(history.undo(2, target));
  std::vector<fs::path> redo_folders;
  for (const auto& s : history.redo_steps()) redo_folders.push_back(folder_of(*s));
  rename_step(history, model, "other");
  EXPECT_TRUE(history.redo_steps().empty());
  for (const auto& f : redo_folders) EXPECT_FALSE(fs::exists(f)) << f;

  History full;
  for (int i = 0; i < 100; ++i) rename_step(full, model, "n" + std::to_string(i));
  const fs::path oldest = folder_of(*full.undo_steps().front());
  rename_step(full, model, "n100");
  EXPECT_EQ(full.undo_steps().size(), 100u);
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_EQ(full.undo_steps().front()->name(), "Rename n1");
}

TEST_F(HistoryTest, ClearAndDropDeleteEveryFolder) {
  Model model = model_with_one_set();
  HistoryTarget target{model};
  std::vector<fs::path> folders;
  {
    History history;
    for (int i = 1; i <= 3; ++i) rename_step(history, model, "v" + std::to_string(i));
    ASSERT_TRUE(history.undo(1, target));
    history.clear();
    EXPECT_TRUE(history.undo_steps().empty());
    EXPECT_TRUE(history.redo_steps().empty());
    rename_step(history, model, "kept until the history goes");
    folders.push_back(folder_of(*history.undo_steps()[0]));
    ASSERT_TRUE(fs::exists(folders[0]));
  }
  EXPECT_FALSE(fs::exists(folders[0]));
  const fs::path root = application::history::HistoryFolder::root().value();
  EXPECT_TRUE(fs::is_empty(root)) << "no folder of any step is left";
}

// A step whose folder was deleted from outside: the scene kind saves the
// current state before reading, so its inverse survives; the surface kind
// reads first, writes nothing, and the history drops it with its error.
TEST_F(HistoryTest, StepWhoseFolderVanished) {
  Model model = model_with_one_set();
  model.surfaces.surfaces.push_back(surface_named("s", 2));
  HistoryTarget target{model};
  History history;
  rename_step(history, model, "v1");
  fs::remove_all(folder_of(*history.undo_steps().back()));
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model.texture_sets[0].name, "v1") << "nothing to apply";
  ASSERT_EQ(history.redo_steps().size(), 1u);
  EXPECT_TRUE(fs::exists(folder_of(*history.redo_steps()[0]) / "scene.bin"));

  history.clear();
  auto surface_step = SurfaceRecorder::make(HistoryEntry::make("Select"), model.surfaces.surfaces[0], 0);
  ASSERT_TRUE(surface_step);
  history.push(std::move(*surface_step));
  rename_step(history, model, "v2");
  fs::remove_all(folder_of(*history.undo_steps().back()));  // the rename's folder
  fs::remove_all(folder_of(*history.undo_steps().front()));  // the surface step's folder
  model.texture_sets[0].name = "v3";
  // The rename is undone first (nothing to apply, its inverse is kept); the
  // surface step then has nothing to save and ends the command.
  auto undone = history.undo(2, target);
  ASSERT_FALSE(undone);
  EXPECT_EQ(history_message_error(undone.error()), "History message error: FileWriteFailed");
  EXPECT_TRUE(history.undo_steps().empty()) << "both recorders of the failed step are dropped";
  EXPECT_EQ(history.redo_steps().size(), 1u);
}

// A recorder kind without an entry, and labels as they are.
class EntrylessRecorder final : public HistoryRecorder {
 public:
  explicit EntrylessRecorder(std::string* seen) : seen_(seen) {}
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget&) const override {
    *seen_ = entry.label;
    auto inverse = std::make_unique<SceneRecorder>(std::move(entry));
    (void)snapshot_folder(*inverse->entry());
    return inverse;
  }
  const HistoryEntry* entry() const override { return nullptr; }
  std::expected<void, FileError> disk_size() override { return {}; }
  std::string_view name() const override { return {}; }

 private:
  std::string* seen_;
};

TEST_F(HistoryTest, LabelsOfTheInverseSteps) {
  Model model = model_with_one_set();
  HistoryTarget target{model};
  History history;
  std::string seen = "-";
  history.push(std::make_unique<EntrylessRecorder>(&seen));
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(seen, "Unknown Step");
  EXPECT_EQ(history.redo_steps().back()->name(), "Unknown Step");

  auto empty_label = SceneRecorder::make(HistoryEntry::make(""), model);
  ASSERT_TRUE(empty_label);
  history.push(std::move(*empty_label));
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(history.redo_steps().back()->name(), "") << "an empty label stays empty";
}

// Whether the model is where it was last saved, after a script of history
// operations: p push a step, u undo, r redo, s mark saved, c clear, x a
// change whose step could not be recorded, f a step whose undo fails.
TEST_F(HistoryTest, SavedPointFollowsUndoAndRedo) {
  struct Row {
    const char* script;
    bool at_saved_point;
    std::size_t limit = 100;
  };
  const Row rows[] = {
      {"", true},
      {"p", false},
      {"ps", true},
      {"psu", false},  // undone to an empty list, yet not the saved file
      {"psur", true},
      {"pspu", true},
      {"pspur", false},
      {"pu", true},
      {"pup", false},
      {"pupu", true},
      {"psup", false},  // the saved state went with the redo step
      {"psupu", false},
      {"c", true},
      {"psc", true},
      {"pc", false},
      {"pcu", false},
      {"psx", false},
      {"psxur", false},
      {"f", false},
      {"psf", false},
      {"pppsuuu", false, 3},
      {"pppsuuurrr", true, 3},
      {"ppppuuu", false, 3},  // the oldest step, and the state before it, went past the limit
      {"spppp", false, 3},
  };
  for (const auto& row : rows) {
    Model model = model_with_one_set();
    HistoryTarget target{model};
    History history(row.limit);
    application::notification::Notifications notifications;
    int n = 0;
    for (const char op : std::string_view(row.script)) {
      switch (op) {
        case 'p': rename_step(history, model, "v" + std::to_string(++n)); break;
        case 'u': ASSERT_TRUE(history.undo(1, target)) << row.script; break;
        case 'r': ASSERT_TRUE(history.redo(1, target)) << row.script; break;
        case 's': history.mark_saved(); break;
        case 'c': history.clear(); break;
        case 'x':
          push_recorded_step(history, std::expected<std::unique_ptr<SceneRecorder>, FileError>(
                                          std::unexpected(FileError::Kind::FileWriteFailed)),
                             notifications);
          break;
        case 'f':
          // Without snapshot readers a layer step restores nothing and its
          // inverse gets no folder: the undo fails and both steps go.
          history.push(std::make_unique<LayersRecorder>(HistoryEntry::make("x")));
          ASSERT_FALSE(history.undo(1, target)) << row.script;
          break;
      }
    }
    EXPECT_EQ(history.is_at_saved_point(), row.at_saved_point) << "script " << row.script;
  }
}

}  // namespace
}  // namespace history_test
