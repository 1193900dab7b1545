/*
 * Tests whether a mesh's arrays fit together before other code indexes them, and returns the first
 * mismatch found as an error. The checks nest: the surface check runs the source mesh check, which
 * starts with the index check, and then compares the triangle states. They read only array sizes
 * and index values, so a failed check leaves the mesh as it was.
 */
#include "core/model/surface/mesh_check.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <limits>

namespace core::model::surface {

std::string_view SurfaceMeshError::message() const {
  switch (kind) {
    case Kind::IndexCountNotTriangles:
      return "face sizes must cover all corners";
    case Kind::IndexOutOfRange:
      return "mesh index out of range";
    case Kind::TooManyVertices:
      return "too many mesh vertices";
    case Kind::TooManyCorners:
      return "too many mesh corners";
    case Kind::MissingUvs:
      return "fewer UVs than mesh corners";
    case Kind::MissingNormals:
      return "fewer normals than mesh corners";
    case Kind::MissingTangents:
      return "fewer tangents than mesh corners";
    case Kind::MissingTriangleStates:
      return "fewer triangle states than triangles";
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return "mesh index out of range";
}

std::expected<void, SurfaceMeshError> check_mesh_indices(const TriangleMesh& mesh) {
  using Kind = SurfaceMeshError::Kind;
  // Counts up to this limit fit 32 bits, so the narrowing of the vertex count below loses nothing.
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::size_t corners = mesh.indices.size();
  if (mesh.positions.size() > kMax) return std::unexpected(SurfaceMeshError{Kind::TooManyVertices});
  if (corners > kMax) return std::unexpected(SurfaceMeshError{Kind::TooManyCorners});
  // A mesh without corners passes even with no positions; going on, the largest index would be 0
  // and fail against a vertex count of 0.
  if (corners == 0) return {};
  const auto vertex_count = static_cast<std::uint32_t>(mesh.positions.size());
  const std::span<const std::uint32_t> indices = mesh.indices.span();
  // One maximum decides for all indices: with 4 vertices a largest index of 3 passes and 4 fails.
  // Starting each range at 0 cannot change a maximum of unsigned values.
  const std::uint32_t largest = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, corners, 1 << 16), std::uint32_t{0},
      [&](const tbb::blocked_range<std::size_t>& r, std::uint32_t m) {
        for (std::size_t c = r.begin(); c != r.end(); ++c) m = std::max(m, indices[c]);
        return m;
      },
      [](std::uint32_t a, std::uint32_t b) { return std::max(a, b); });
  if (largest >= vertex_count) return std::unexpected(SurfaceMeshError{Kind::IndexOutOfRange});
  return {};
}

std::expected<void, SurfaceMeshError> check_source_mesh(const TriangleMesh& mesh) {
  using Kind = SurfaceMeshError::Kind;
  const std::size_t corners = mesh.indices.size();
  if (auto indices = check_mesh_indices(mesh); !indices) return indices;
  // Tested after the indices, so a mesh of 7 corners with a bad index reports the index.
  if (corners % 3 != 0) return std::unexpected(SurfaceMeshError{Kind::IndexCountNotTriangles});
  // Longer arrays pass here and below; only a missing corner entry is an error.
  if (mesh.uvs.size() < corners) return std::unexpected(SurfaceMeshError{Kind::MissingUvs});
  if (mesh.normals.size() < corners) return std::unexpected(SurfaceMeshError{Kind::MissingNormals});
  if (mesh.tangents.size() < corners) return std::unexpected(SurfaceMeshError{Kind::MissingTangents});
  return {};
}

std::expected<void, SurfaceMeshError> check_triangle_states(const MeshSurface& surface) {
  if (surface.source_triangle_states.size() < surface.source_mesh.triangle_count()) {
    return std::unexpected(SurfaceMeshError{SurfaceMeshError::Kind::MissingTriangleStates});
  }
  return {};
}

std::expected<void, SurfaceMeshError> check_surface_mesh(const MeshSurface& surface) {
  if (auto checked = check_source_mesh(surface.source_mesh); !checked) return checked;
  return check_triangle_states(surface);
}

}  // namespace core::model::surface
