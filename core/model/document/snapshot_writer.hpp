#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/history/history_entry.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/model.hpp"

// The undo snapshots written in the document's encoding: "model" (the whole
// `Model` record) and "layers" (a run of layers of one texture set), each
// one Zstandard frame (level 3) in the folder of a history entry, written
// through the file layer's atomic replace. Every failure reaches the caller,
// so an operation never records an undo step whose snapshot is missing.
// Main thread (the one that owns the model).
namespace core::model::document {

/// The snapshot files' names in an entry's folder.
inline constexpr std::string_view kModelSnapshotFile = "model";
inline constexpr std::string_view kLayersSnapshotFile = "layers";

/// Why a snapshot was not written.
struct SnapshotError {
  enum class Kind : std::uint8_t {
    TextureSetOutOfRange,  ///< no texture set at the index (checked before the disk is touched)
    SpanOutOfRange,        ///< the span overflows or passes the last layer (likewise)
    Folder,                ///< the entry's history folder could not be made
    Write,                 ///< creating the file, encoding the value, finishing the frame or the file
  };
  Kind kind = Kind::Write;
  /// The cause, for diagnostic lines; empty for the range kinds.
  std::string detail;

  /// "texture set out of range", "span out of range", "cannot create the
  /// history folder: <detail>", "cannot write the snapshot: <detail>".
  std::string to_string() const;
  friend bool operator==(const SnapshotError&, const SnapshotError&) = default;
};

/// The layers an operation is about to replace: in texture set
/// `texture_set_idx`, `count` layers from `start` are saved, and the undo
/// removes the `inserted_count` layers the operation puts in their place.
struct LayerSpan {
  std::size_t texture_set_idx = 0;
  std::size_t start = 0;
  std::size_t count = 0;
  std::size_t inserted_count = 0;
};

/// The record of a "layers" snapshot, in stored order: undoing means, in
/// texture set `texture_set_idx`, removing `inserted_count` layers at
/// `start`, inserting `layers` there and making `active_layer_idx` the
/// active layer again. What the readers of the snapshot produce.
struct LayerSpanData {
  std::uint64_t texture_set_idx = 0;
  std::uint64_t start = 0;
  std::uint64_t inserted_count = 0;
  std::optional<std::uint64_t> active_layer_idx;
  std::vector<layer::CanvasLayer> layers;

  friend bool operator==(const LayerSpanData&, const LayerSpanData&) = default;
};

/// The `LayerSpanData` map: 0x85, "texture_set_idx", "start",
/// "inserted_count", "active_layer_idx" (nil when none), "layers". The same
/// bytes as the content of a "layers" snapshot of that span.
codec::EncodeStatus write_layer_span_data(codec::ValueEncoder& encoder, const LayerSpanData& data);

/// Writes the whole `model` into the file "model" of `entry`'s history
/// folder (created with its parents when missing), replacing a file of that
/// name. No range checks. Errors: Folder; Write (the file is then not left
/// in place, but the folder is). Callers must not record an undo step on
/// failure.
[[nodiscard]] std::expected<void, SnapshotError> write_model_snapshot(const application::history::HistoryEntry& entry,
                                                                      const Model& model);

/// Writes the layers of `span` as they are now, with the texture set's
/// active layer index and `span.inserted_count`, into the file "layers" of
/// `entry`'s history folder, replacing a file of that name. A span of count
/// 0 still writes the file. Errors: TextureSetOutOfRange and SpanOutOfRange
/// (nothing created on disk); Folder; Write.
[[nodiscard]] std::expected<void, SnapshotError> write_layer_span_snapshot(
    const application::history::HistoryEntry& entry, const Model& model, const LayerSpan& span);

/// Writes the layer-span snapshot and hands `entry` back for the layers
/// recorder that will own it. On failure the entry's history folder is
/// removed with everything in it, the entry is dropped and the error
/// returned: a failed snapshot leaves nothing on disk and no undo step.
[[nodiscard]] std::expected<application::history::HistoryEntry, SnapshotError> replace_layer_span_result(
    application::history::HistoryEntry entry, const Model& model, const LayerSpan& span);

}  // namespace core::model::document
