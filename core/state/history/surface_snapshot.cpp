/*
 * Stores the editing state of one surface together with its position in the model, and puts it
 * back on undo or redo. SurfaceRecorder::make writes the state before an operation; restore
 * decodes it, uses the stored position to find the surface, saves that surface's present state for
 * the opposite step, and only then applies the old one. Triangle states travel as raw memory, so
 * the file depends on the layout of TriangleState. Applying them also raises the runtime flags
 * that make the next build refresh derived data.
 */
#include "core/state/history/surface_snapshot.hpp"

#include <cstring>

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/document/normal_map_reader.hpp"
#include "core/model/document/surface_writer.hpp"
#include "core/model/document/symmetry_reader.hpp"
#include "core/model/model.hpp"
#include "core/model/surface/runtime.hpp"

namespace core::state::history {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using codec::ValueEncoder;
using core::model::TriangleState;

namespace {

constexpr const char* kFileName = "surface.bin";

// The decoder receives these fields by position, 0 to 3, so the rows must keep step with its
// branches. "triangle_states" must be present as a key, though its value may be nil.
constexpr FieldSpec kFields[] = {{"surface_idx"},
                                 {"normal_map", FieldPresence::Optional},
                                 {"symmetry", FieldPresence::Optional},
                                 {"triangle_states"}};
constexpr RecordShape kShape{"struct SurfaceRecorderData", "struct SurfaceRecorderData with 4 elements", kFields};

// This is a view of the vector's memory and not a copy, so it is valid only while the vector lives
// and keeps its storage. At two bytes per state, 100 triangles give 200 bytes.
std::span<const std::uint8_t> state_bytes(const std::vector<TriangleState>& states) {
  return {reinterpret_cast<const std::uint8_t*>(states.data()), states.size() * sizeof(TriangleState)};
}

}  // namespace

codec::EncodeStatus write_surface_recorder_data(ValueEncoder& e, const core::model::MeshSurface& surface,
                                                std::size_t surface_idx) {
  (void)e.write_map_header(4);
  (void)e.write_key("surface_idx");
  (void)e.write_unsigned(surface_idx);
  (void)core::model::document::write_normal_map_field(e, surface.normal_map);
  (void)core::model::document::write_symmetry_field(e, surface.symmetry);
  (void)e.write_key("triangle_states");
  return e.write_byte_string(state_bytes(surface.source_triangle_states));
}

DecodeResult<SurfaceRecorderData> decode_surface_snapshot(std::span<const std::uint8_t> bytes) {
  codec::MemorySource source(bytes);
  ValueDecoder d(source, {.human_readable = false});
  SurfaceRecorderData data;
  auto read = d.read_record(kShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    // The surface position is handled ahead of the shared nil check because it must be a number.
    // The other three fields may be nil, which leaves their optional empty as it was initialised.
    if (field == 0) {
      auto v = inner.read_usize();
      if (!v) return std::unexpected(std::move(v.error()));
      data.surface_idx = static_cast<std::size_t>(*v);
      return {};
    }
    auto present = inner.read_option_present();
    if (!present) return std::unexpected(std::move(present.error()));
    if (!*present) return {};
    switch (field) {
      case 1: {
        auto v = core::model::document::read_normal_map_data(inner);
        if (!v) return std::unexpected(std::move(v.error()));
        data.normal_map = std::move(*v);
        return {};
      }
      case 2: {
        auto v = core::model::document::read_symmetry_config(inner);
        if (!v) return std::unexpected(std::move(v.error()));
        data.symmetry = *v;
        return {};
      }
      default: {
        auto v = core::model::document::read_plain_bytes(inner, sizeof(TriangleState));
        if (!v) return std::unexpected(std::move(v.error()));
        // The byte count is divided by the element size: 6 bytes at two per state make 3 states.
        // An empty vector may have a null data pointer, so the copy is skipped for it.
        std::vector<TriangleState> states(v->size() / sizeof(TriangleState));
        if (!states.empty()) std::memcpy(states.data(), v->data(), v->size());
        data.triangle_states = std::move(states);
        return {};
      }
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return data;
}

std::expected<void, FileError> write_surface_snapshot(const HistoryEntry& entry,
                                                      const core::model::MeshSurface& surface,
                                                      std::size_t surface_idx) {
  return write_snapshot_value(entry, kFileName,
                              [&](ValueEncoder& e) { return write_surface_recorder_data(e, surface, surface_idx); });
}

void apply_surface_snapshot(SurfaceRecorderData data, core::model::MeshSurface& surface) {
  // Replacing the normal map drops its GPU texture; the renderer makes a
  // new one from the new pixels when it is needed.
  surface.normal_map = std::move(data.normal_map);
  if (data.symmetry) surface.symmetry = *data.symmetry;
  // A stored but empty list counts as stored and replaces the surface's states. Without a stored
  // list the rebuild flags stay as they are, even when the normal map or symmetry changed.
  if (data.triangle_states) {
    surface.source_triangle_states = std::move(*data.triangle_states);
    // Everything the surface build derives from the triangle states (query
    // mesh, state buffers) is rebuilt by the next build.
    auto& runtime = core::model::surface::surface_runtime(surface);
    runtime.needs_source_rebuild = true;
    runtime.needs_query_rebuild = true;
    runtime.needs_gpu_refresh = true;
  }
}

std::expected<std::unique_ptr<SurfaceRecorder>, FileError> SurfaceRecorder::make(
    HistoryEntry entry, const core::model::MeshSurface& surface, std::size_t surface_idx) {
  if (auto written = write_surface_snapshot(entry, surface, surface_idx); !written) {
    discard_entry(entry);
    return std::unexpected(written.error());
  }
  return std::make_unique<SurfaceRecorder>(std::move(entry));
}

// Decoding comes first because only the file tells which surface the inverse has to save. By then
// `entry` has been moved into the inverse, so the write goes through inverse->entry().
std::unique_ptr<HistoryRecorder> SurfaceRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  auto inverse = std::make_unique<SurfaceRecorder>(std::move(entry));
  auto data = decode_surface_snapshot(read_snapshot_file(entry_, kFileName));
  if (!data) return inverse;
  auto& surfaces = target.model.surfaces.surfaces;
  if (data->surface_idx >= surfaces.size()) return inverse;
  auto& surface = surfaces[data->surface_idx];
  // The present state must be on disk before it is overwritten. If that write fails, the surface
  // is left unchanged, so no restore happens that the returned step could not reverse.
  if (!write_surface_snapshot(*inverse->entry(), surface, data->surface_idx)) return inverse;
  apply_surface_snapshot(std::move(*data), surface);
  return inverse;
}

}  // namespace core::state::history
