#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/state/history/history_recorder.hpp"

// The surface snapshot, "surface.bin": the editing state of one surface (its
// triangle states, normal map and symmetry) for the triangle selection and
// partial visibility tools and the surface operations. One MessagePack map,
// uncompressed, without header.
namespace core::state::history {

/// A stored surface state. Absent parts are left as they are by the restore,
/// except an absent normal map, which removes the surface's.
struct SurfaceRecorderData {
  std::size_t surface_idx = 0;
  std::optional<core::model::NormalMapData> normal_map;
  std::optional<core::model::SymmetryConfig> symmetry;
  std::optional<std::vector<core::model::TriangleState>> triangle_states;
};

/// Writes the snapshot value of `surface` at position `surface_idx`: 0x84,
/// "surface_idx", "normal_map" (nil or the normal map record), "symmetry"
/// (the symmetry record) and "triangle_states" (a byte string of two bytes
/// per triangle). Errors: the encoder's first failure.
codec::EncodeStatus write_surface_recorder_data(codec::ValueEncoder& encoder, const core::model::MeshSurface& surface,
                                                std::size_t surface_idx);

/// Decodes the bytes of a "surface.bin" ("struct SurfaceRecorderData", "...
/// with 4 elements"): `surface_idx` and `triangle_states` required (nil
/// triangle states mean none stored), `normal_map` and `symmetry` absent when
/// missing or nil; triangle states and pixels must fill whole elements
/// ("byte length not aligned to element size"). Errors: the codec's decode
/// errors.
codec::DecodeResult<SurfaceRecorderData> decode_surface_snapshot(std::span<const std::uint8_t> bytes);

/// Writes "surface.bin" of `surface` into the entry's folder. Errors:
/// `FileSystemPermissionDenied` (no folder), `FileWriteFailed` (the folder
/// exists, the file could not be written).
std::expected<void, FileError> write_surface_snapshot(const HistoryEntry& entry,
                                                      const core::model::MeshSurface& surface,
                                                      std::size_t surface_idx);

/// Puts the stored state into `surface`: the normal map is replaced (its GPU
/// texture with it), the symmetry when one is stored, the triangle states
/// when stored; then everything the surface derived from its triangle states
/// is marked for rebuilding. Main thread.
void apply_surface_snapshot(SurfaceRecorderData data, core::model::MeshSurface& surface);

class SurfaceRecorder final : public EntryRecorder {
 public:
  /// Wraps an entry whose folder holds a "surface.bin".
  explicit SurfaceRecorder(HistoryEntry entry) : EntryRecorder(std::move(entry)) {}

  /// Captures `surface`, the model's surface at `surface_idx`, into the
  /// entry's folder before an operation changes it. Errors: those of
  /// `write_surface_snapshot`; the entry's folder is then removed and no
  /// step results.
  static std::expected<std::unique_ptr<SurfaceRecorder>, FileError> make(HistoryEntry entry,
                                                                         const core::model::MeshSurface& surface,
                                                                         std::size_t surface_idx);

  /// Reads this step's "surface.bin"; when it decodes and names a surface of
  /// the model, saves that surface's current state into `entry` and, when
  /// that worked, applies the stored state. Anything else changes nothing.
  std::unique_ptr<HistoryRecorder> restore(HistoryEntry entry, HistoryTarget& target) const override;
};

}  // namespace core::state::history
