#pragma once

#include <optional>

#include "core/model/codec/value_encoder.hpp"
#include "core/model/mesh_surface.hpp"

// Writers of the model's "surfaces" entry: the surface container, each
// surface's source mesh, triangle states, normal map and symmetry. Only the
// source data is written; what the surface build derives from it is not.
// Mesh arrays, triangle states and normal-map pixels go to the sink in one
// write each, straight from their memory. Each writer returns success or the
// first failure, after which it writes nothing more. They only read the
// model. The thread that owns the model.
namespace core::model::document {

/// The `SurfaceContainer` record: 0x82, "surfaces" and the list of surface
/// records, "active_surface_idx" and nil or the index. The UV plane is not
/// stored.
codec::EncodeStatus write_surface_container(codec::ValueEncoder& encoder, const SurfaceContainer& surfaces);

/// One `MeshSurface` record of eight entries: "name", "source_mesh" (five
/// byte strings "positions", "indices", "uvs", "normals", "tangents"),
/// "source_triangle_states" (two bytes per triangle), "normal_map",
/// "texture_set_idx", "symmetry", "visibility_mute", "visibility_solo". Each
/// array is written with its own length; their counts are not compared.
codec::EncodeStatus write_surface_record(codec::ValueEncoder& encoder, const MeshSurface& surface);

/// The key "normal_map", then nil or the `NormalMapData` record (0x82,
/// "pixels" as one byte string, "resolution" as two unsigned integers). The
/// surface snapshot writes the same entry.
codec::EncodeStatus write_normal_map_field(codec::ValueEncoder& encoder, const std::optional<NormalMapData>& normal_map);

/// The key "symmetry", then the `SymmetryConfig` record.
codec::EncodeStatus write_symmetry_field(codec::ValueEncoder& encoder, const SymmetryConfig& symmetry);

/// The `SymmetryConfig` record alone, always 177 bytes: 0x84, "local_space"
/// (0xdc 0x00 0x10 and sixteen floats, column by column), "axis" (three
/// booleans), "uv_axis" (two booleans), "uv_local_space" (0x99 and nine
/// floats, column by column). Snapshots that store the record under a key of
/// their own write that key first.
codec::EncodeStatus write_symmetry_config(codec::ValueEncoder& encoder, const SymmetryConfig& symmetry);

}  // namespace core::model::document
