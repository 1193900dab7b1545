#pragma once

#include <vector>

#include "core/model/codec/value_decoder.hpp"
#include "core/model/mesh_surface.hpp"

// The readers of the model's surfaces and their meshes. Bulk arrays are
// byte strings of whole elements in the little-endian memory layout ("byte
// length not aligned to element size" otherwise) and become shared arrays.
// A surface's indices must name its positions and its triangle states cover
// its triangles (the other arrays are compared by the surface build). A
// read surface has no derived state (it is built on first use). Any thread
// that owns the decoder.
namespace core::model::document {

/// "struct SurfaceContainer" ("... with 2 elements"): "surfaces" and the
/// optional "active_surface_idx". The unstored UV-plane surface is a new one.
codec::DecodeResult<SurfaceContainer> read_surface_container(codec::ValueDecoder& decoder);

/// "struct MeshSurface" ("... with 8 elements"): "name", "source_mesh",
/// "source_triangle_states" (two bytes per triangle), the optional
/// "normal_map" and "texture_set_idx", "symmetry", "visibility_mute" and
/// "visibility_solo"; the optional ones are nil or left out of a map. A
/// surface with an index at or past its position count fails with "mesh
/// index out of range", one with fewer triangle states than triangles with
/// "fewer triangle states than triangles" (see core/model/surface/mesh_check).
codec::DecodeResult<MeshSurface> read_mesh_surface(codec::ValueDecoder& decoder);

/// A surface's triangle states: a byte string of two bytes (selected,
/// visible) per triangle; an odd length fails with "byte length not aligned
/// to element size". Also the states of the surface snapshot.
codec::DecodeResult<std::vector<TriangleState>> read_triangle_states(codec::ValueDecoder& decoder);

/// "struct TriangleMesh" ("... with 5 elements"): "positions" (12 bytes
/// each), "indices" (4), "uvs" (8), "normals" (12), "tangents" (16).
codec::DecodeResult<TriangleMesh> read_triangle_mesh(codec::ValueDecoder& decoder);

}  // namespace core::model::document
