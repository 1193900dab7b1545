#pragma once

#include <memory>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/document/snapshot_writer.hpp"
#include "core/state/history/history_recorder.hpp"

// The undo step of a layer operation that replaces whole layers of a texture
// set (add, delete, duplicate, resize, fill, merge, masks, storages): its
// folder holds "layers", the layer span the operation saved before it
// changed anything (`core::model::document::replace_layer_span_result`).
namespace core::state::history {

class ModelSnapshotReaders;

/// Reads one span record ("struct LayerSpanData", "struct LayerSpanData with
/// 5 elements"): a map keyed by name or position (unknown keys skipped,
/// repeats refused; a missing `active_layer_idx` is absent, any other missing
/// field refused) or an array of the five fields; the layers through
/// `readers`. Errors: the codec's decode errors.
codec::DecodeResult<core::model::document::LayerSpanData> read_layer_span(codec::ValueDecoder& decoder,
                                                                          ModelSnapshotReaders& readers);

class LayersRecorder final : public EntryRecorder {
 public:
  /// Wraps an entry whose folder holds a "layers" file.
  explicit LayersRecorder(HistoryEntry entry) : EntryRecorder(std::move(entry)) {}

  /// Reads the stored span; when its texture set exists, its layers fit
  /// (`start + inserted_count` neither overflows nor passes the layer count)
  /// and its active layer names a layer of the result, saves the span as it
  /// is now into `entry` (its `inserted_count` layers, with the stored layer
  /// count to insert), and only when that worked replaces the span by the
  /// stored layers, sets the stored active layer and marks the texture set's
  /// display tiles. Anything else changes nothing and posts
  /// "notification.history.step_not_restored" on `target.notifications`.
  /// Without `target.snapshot_readers` nothing is read.
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const override;

 private:
  // The restore's work; false when the stored span could not be used.
  bool restore_span(LayersRecorder& inverse, HistoryTarget& target) const;
};

}  // namespace core::state::history
