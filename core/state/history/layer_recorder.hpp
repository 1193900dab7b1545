#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/state/history/history_recorder.hpp"

// The undo step of a layer move inside one texture set. A move is undone by
// the opposite move, so the step keeps no snapshot file: only the two
// positions and the active layer to put back. Its entry's folder exists but
// stays empty.
namespace core::state::history {

class LayerRecorder final : public EntryRecorder {
 public:
  /// The step of a move of texture set `texture_set_idx`'s layer from
  /// position f to t: restore takes the layer at `remove_index` (t) out,
  /// puts it back at `insert_index` (f) and makes `active_layer_idx` (the
  /// active layer from before the move, none included) active again. The
  /// entry's folder must exist for the history to measure it.
  LayerRecorder(HistoryEntry entry, std::optional<std::size_t> active_layer_idx, std::size_t texture_set_idx,
                std::size_t remove_index, std::size_t insert_index)
      : EntryRecorder(std::move(entry)),
        active_layer_idx_(active_layer_idx),
        texture_set_idx_(texture_set_idx),
        remove_index_(remove_index),
        insert_index_(insert_index) {}

  /// Moves the layer back when the texture set still exists and both
  /// positions name layers of it, restoring the active layer and marking the
  /// set's display tiles; otherwise changes nothing. Either way the returned
  /// inverse step holds `entry` (whose folder is created) with the two
  /// positions swapped and, when the move happened, the active layer from
  /// before this restore.
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const override;

  std::optional<std::size_t> active_layer_idx() const { return active_layer_idx_; }
  std::size_t texture_set_idx() const { return texture_set_idx_; }
  std::size_t remove_index() const { return remove_index_; }
  std::size_t insert_index() const { return insert_index_; }

 private:
  std::optional<std::size_t> active_layer_idx_;
  std::size_t texture_set_idx_;
  std::size_t remove_index_;
  std::size_t insert_index_;
};

/// Moves the element at `from` to `to` (both below `items.size()`), the
/// others keeping their order. Main thread (the owner of `items`).
template <typename T>
void move_element(std::vector<T>& items, std::size_t from, std::size_t to) {
  T moving = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
}

}  // namespace core::state::history
