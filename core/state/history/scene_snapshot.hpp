#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/state/history/history_recorder.hpp"
#include "mathlib/color/blend_mode.hpp"

// The scene snapshot, "scene.bin": the scene-level properties of a document
// (the active surface; each surface's name, mute and solo flags, texture set
// and symmetry; each texture set's name and active layer; each layer's name,
// opacity, visibility and blend mode), tied to the document by position
// only. One MessagePack map, uncompressed, without header.
namespace core::state::history {

struct SceneRecorderLayerData {
  std::string name;
  float blend_factor = 1.0f;
  bool visible = true;
  mathlib::color::BlendMode blend_mode = mathlib::color::BlendMode::Mix;

  friend bool operator==(const SceneRecorderLayerData&, const SceneRecorderLayerData&) = default;
};

struct SceneRecorderTextureSetData {
  std::string name;
  std::optional<std::size_t> active_layer_idx;
  std::vector<SceneRecorderLayerData> layers;

  friend bool operator==(const SceneRecorderTextureSetData&, const SceneRecorderTextureSetData&) = default;
};

struct SceneRecorderSurfaceData {
  std::string name;
  bool visibility_mute = false;
  bool visibility_solo = false;
  std::optional<std::size_t> texture_set_idx;
  core::model::SymmetryConfig symm_config;

  friend bool operator==(const SceneRecorderSurfaceData&, const SceneRecorderSurfaceData&) = default;
};

/// The whole snapshot. Owns copies of every text.
struct SceneRecorderData {
  std::optional<std::size_t> active_surface;
  std::vector<SceneRecorderSurfaceData> surfaces;
  std::vector<SceneRecorderTextureSetData> texture_sets;

  friend bool operator==(const SceneRecorderData&, const SceneRecorderData&) = default;
};

/// The snapshot of `model`'s scene-level properties. Pure.
SceneRecorderData capture_scene(const core::model::Model& model);

/// Writes the snapshot as the map of three entries "active_surface",
/// "surfaces" and "texture_sets" (records keyed by field name in declaration
/// order; blend modes by name). Errors: the encoder's first failure.
codec::EncodeStatus write_scene_recorder_data(codec::ValueEncoder& encoder, const SceneRecorderData& data);

/// Reads one snapshot value: each record as a map (keys by name, bytes or
/// position; unknown keys skipped; repeats refused; a missing optional index
/// absent, any other missing field refused) or as an array of all its
/// fields; lists as arrays (or empty byte strings). All or nothing. Errors:
/// the codec's decode errors with the texts "struct SceneRecorderData",
/// "struct SceneRecorderSurfaceData", ... and "... with N elements".
codec::DecodeResult<SceneRecorderData> read_scene_recorder_data(codec::ValueDecoder& decoder);

/// Decodes the bytes of a "scene.bin": the first value; bytes after it are
/// ignored.
codec::DecodeResult<SceneRecorderData> decode_scene_snapshot(std::span<const std::uint8_t> bytes);

/// Puts the snapshot back into `model`, by position: the active surface, then
/// each stored surface, texture set and layer that the model still has;
/// entries beyond either side's count are left alone. A stored index that
/// names no surface, texture set or layer of the model after that makes the
/// snapshot unusable: then nothing changes and false is returned. Main
/// thread.
bool apply_scene_snapshot(const SceneRecorderData& data, core::model::Model& model);

/// Writes "scene.bin" of `model` into the entry's folder. Errors:
/// `FileSystemPermissionDenied` (no folder), `FileWriteFailed` (the folder
/// exists, the file could not be written).
std::expected<void, FileError> write_scene_snapshot(const HistoryEntry& entry, const core::model::Model& model);

/// The undo step of an operation that changes only scene-level properties.
class SceneRecorder final : public EntryRecorder {
 public:
  /// Wraps an entry whose folder holds a "scene.bin".
  explicit SceneRecorder(HistoryEntry entry) : EntryRecorder(std::move(entry)) {}

  /// Captures the scene of `model` into the entry's folder before the
  /// operation changes it. Errors: those of `write_scene_snapshot`; the
  /// entry's folder is then removed and no step results.
  static std::expected<std::unique_ptr<SceneRecorder>, FileError> make(HistoryEntry entry,
                                                                       const core::model::Model& model);

  /// Saves the current scene into `entry` (a failure is ignored), then reads
  /// this step's "scene.bin" and applies it; an unreadable file changes
  /// nothing.
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const override;
};

}  // namespace core::state::history
