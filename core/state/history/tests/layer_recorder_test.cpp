/*
 * Exercises the step that moves one layer within a texture set, first through a History and then
 * by calling restore directly. Such a step holds only positions and the active layer to bring
 * back, so its folder stays empty but still has to exist and go away with the recorder. Each
 * restore returns the inverse step with the two positions swapped, which is what lets undo and
 * redo alternate.
 */
#include "core/state/history/layer_recorder.hpp"

#include <gtest/gtest.h>

#include "application/history/history_folder.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

using application::history::HistoryFolder;

class LayerRecorderTest : public HistoryFolders {
 protected:
  core::model::Model model;
  HistoryTarget target{model, nullptr};

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& l : model.texture_sets[0].layers) out.push_back(l.name);
    return out;
  }
};

// The step of moving A from 0 to 3 in A, B, C, D with active layer 1.
TEST_F(LayerRecorderTest, UndoAndRedoMoveTheLayerBackAndForth) {
  model.texture_sets.push_back(texture_set("Set", {"B", "C", "D", "A"}));
  model.texture_sets[0].active_layer_idx = 0;
  auto entry = HistoryEntry::make("Reposition Layer");
  ASSERT_TRUE(HistoryFolder::create(entry));
  History history;
  // After the entry come the active layer to bring back, the texture set, the position to take the
  // layer from and the position to put it at. Undo takes A from 3, inserts it at 0 and activates
  // layer 1; the inverse then moves from 0 to 3 and brings back active layer 0.
  history.push(std::make_unique<LayerRecorder>(std::move(entry), 1, 0, 3, 0));

  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(model.texture_sets[0].active_layer_idx, 1u);
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "D", "A"}));
  EXPECT_EQ(model.texture_sets[0].active_layer_idx, 0u);
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(model.texture_sets[0].active_layer_idx, 1u);
}

TEST_F(LayerRecorderTest, EmptyFolderOfSizeZeroRemovedWithTheStep) {
  auto entry = HistoryEntry::make("Reposition Layer");
  ASSERT_TRUE(HistoryFolder::create(entry));
  auto recorder = std::make_unique<LayerRecorder>(std::move(entry), std::nullopt, 0, 1, 0);
  const auto folder = folder_of(*recorder);
  ASSERT_TRUE(recorder->disk_size());
  EXPECT_EQ(recorder->entry()->size_on_disk, 0u);
  EXPECT_EQ(recorder->name(), "Reposition Layer");
  recorder.reset();
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// A step whose positions name no layers any more changes nothing; its
// inverse swaps the positions and carries no active layer.
TEST_F(LayerRecorderTest, RestoreOutOfRangeChangesNothing) {
  model.texture_sets.push_back(texture_set("Set", {"A", "B"}));
  model.texture_sets[0].active_layer_idx = 1;
  // With two layers there is no position 3. The stored active layer, 0, differs from the current
  // 1, so the check after the restore also shows that it was not applied.
  const LayerRecorder step(HistoryEntry::make("Reposition Layer"), 0, 0, 3, 0);
  // No folder is created for this entry beforehand, so the one found at the end was made by
  // restore, even though nothing was moved.
  auto inverse = step.restore(HistoryEntry::make("Reposition Layer"), target);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(model.texture_sets[0].active_layer_idx, 1u);
  const auto& swapped = dynamic_cast<const LayerRecorder&>(*inverse);
  EXPECT_EQ(swapped.remove_index(), 0u);
  EXPECT_EQ(swapped.insert_index(), 3u);
  EXPECT_FALSE(swapped.active_layer_idx().has_value());
  EXPECT_TRUE(std::filesystem::is_directory(folder_of(*inverse))) << "the inverse step has its folder";
}

}  // namespace
}  // namespace history_test
