#include "core/state/history/layer_recorder.hpp"

#include "application/history/history_folder.hpp"
#include "core/model/model.hpp"

namespace core::state::history {

std::unique_ptr<HistoryRecorder> LayerRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  std::optional<std::size_t> inverse_active;
  auto& sets = target.model.texture_sets;
  if (texture_set_idx_ < sets.size()) {
    auto& set = sets[texture_set_idx_];
    if (remove_index_ < set.layers.size() && insert_index_ < set.layers.size()) {
      inverse_active = set.active_layer_idx;
      move_element(set.layers, remove_index_, insert_index_);
      set.active_layer_idx = active_layer_idx_;
      core::model::mark_all_display_tiles_dirty(set);
    }
  }
  // The inverse step needs a folder for the history to measure; without one
  // the history drops it like any step whose folder is missing.
  (void)application::history::HistoryFolder::create(entry);
  return std::make_unique<LayerRecorder>(std::move(entry), inverse_active, texture_set_idx_, insert_index_,
                                         remove_index_);
}

}  // namespace core::state::history
