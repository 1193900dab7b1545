#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "core/model/mesh_surface.hpp"

namespace core::model::surface {

/// Why a surface's mesh cannot be built or drawn: its arrays do not fit
/// together (a damaged document can hold such a mesh).
struct SurfaceMeshError {
  enum class Kind : std::uint8_t {
    IndexCountNotTriangles,  // "face sizes must cover all corners"
    IndexOutOfRange,         // "mesh index out of range"
    TooManyVertices,         // "too many mesh vertices"
    TooManyCorners,          // "too many mesh corners"
    MissingUvs,              // "fewer UVs than mesh corners"
    MissingNormals,          // "fewer normals than mesh corners"
    MissingTangents,         // "fewer tangents than mesh corners"
    MissingTriangleStates,   // "fewer triangle states than triangles"
  };
  Kind kind;

  std::string_view message() const;
  friend bool operator==(SurfaceMeshError, SurfaceMeshError) = default;
};

/// Checks what everything that walks a mesh relies on: three indices per
/// triangle, each below the position count, vertex and corner counts within
/// 32 bits, and `uvs`, `normals` and `tangents` at least one per corner.
/// Pure; any thread.
std::expected<void, SurfaceMeshError> check_source_mesh(const TriangleMesh& mesh);

/// The part of `check_source_mesh` that keeps position lookups in range:
/// vertex and corner counts within 32 bits and every index below the
/// position count (IndexOutOfRange, TooManyVertices, TooManyCorners). The
/// document readers refuse a stored mesh that fails it. Pure; any thread.
std::expected<void, SurfaceMeshError> check_mesh_indices(const TriangleMesh& mesh);

/// At least one triangle state per triangle of the source mesh
/// (MissingTriangleStates). Pure; any thread.
std::expected<void, SurfaceMeshError> check_triangle_states(const MeshSurface& surface);

/// `check_source_mesh` and `check_triangle_states`.
std::expected<void, SurfaceMeshError> check_surface_mesh(const MeshSurface& surface);

}  // namespace core::model::surface
